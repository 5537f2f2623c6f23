/*
 * File access and the end-of-archive check behind the profile templates: the text is read whole,
 * parsed elsewhere, and written back as one replacement.
 */
#include "scanners/settings/profile_archive.h"

#include <string_view>

#include "foundation/error_raising.h"
#include "foundation/files/base_file.h"
#include "platform/folders.h"
#include "platform/io/file_replace.h"

bool ClosingTagFollows(const std::string& text, std::istream& in)
{
    constexpr std::string_view kClosingTag = "</boost_serialization>";
    const std::streampos at = in.tellg();
    // A failed stream reports position -1, which counts as no closing tag. The position is an
    // offset into text, so the stream must have been made from that same text.
    if (at < 0 || static_cast<std::size_t>(at) > text.size()) return false;
    const std::size_t tag = text.find_first_not_of(" \t\r\n", static_cast<std::size_t>(at));
    return tag != std::string::npos && text.compare(tag, kClosingTag.size(), kClosingTag) == 0;
}

bool ReadProfileFile(const std::string& path, std::string& text, std::string& problem)
{
    cBaseFile file;
    if (!file.Open(path, true, false) || !file.ReadAll(text)) {
        problem = platform::Format("cannot read the file (%lu)", platform::GetLastError());
        return false;
    }
    return true;
}

void WriteProfileFile(const std::string& path, const std::string& text)
{
    RaiseIfFailed(!platform::ReplaceFileContent(platform::ToNativePath(path), text), "ofs.good()");
}
