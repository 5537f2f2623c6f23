/*
 * Converts whole files between CR LF on disk and LF in memory. Reading collects the raw bytes
 * first and splits them into lines afterwards, so a CR LF pair cut by a chunk border needs no
 * special care.
 */
#include "foundation/files/text_file.h"

#include <array>

#include "platform/folders.h"
#include "platform/io/file_handle.h"
#include "platform/io/file_lookup.h"

bool ReadTextFile(std::string_view path, std::string& text)
{
    text.clear();
    platform::FileHandle file;
    if (!file.Open(platform::FindPathIgnoringCase(platform::ToNativePath(path)), platform::FileAccess::Read,
                   platform::FileDisposition::OpenExisting))
        return false;

    std::string content;
    std::array<char, 4096> chunk;
    std::size_t got = 0;
    do {
        if (!file.Read(chunk.data(), chunk.size(), got)) return false;
        content.append(chunk.data(), got);
    } while (got > 0);

    for (std::size_t begin = 0; begin < content.size();) {
        std::size_t end = content.find('\n', begin);
        // A last line without a line feed still gets one: "a\r\nb" becomes "a\nb\n".
        if (end == std::string::npos) end = content.size();
        std::size_t lineEnd = end;
        // The CR goes only when a line feed really follows; the test against `begin` keeps the
        // look back inside this line.
        if (lineEnd > begin && end < content.size() && content[lineEnd - 1] == '\r') --lineEnd;
        text.append(content, begin, lineEnd - begin);
        text += '\n';
        begin = end + 1;
    }
    return !text.empty();
}

bool WriteTextFile(std::string_view path, std::string_view text)
{
    platform::FileHandle file;
    if (!file.Open(platform::FindPathIgnoringCase(platform::ToNativePath(path)),
                   platform::FileAccess::ReadWrite, platform::FileDisposition::CreateAlways))
        return false;
    std::string onDisk;
    onDisk.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // A CR is added even where the text already has one, so callers should pass bare line
        // feeds.
        if (c == '\n') onDisk += '\r';
        onDisk += c;
    }
    return file.Write(onDisk.data(), onDisk.size());
}
