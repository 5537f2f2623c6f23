#include "scanners/settings/profile_archive.h"

#include "foundation/error_raising.h"
#include "foundation/files/base_file.h"
#include "platform/folders.h"
#include "platform/io/file_replace.h"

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
