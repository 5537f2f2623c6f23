/*
 * Writes new content to a private file beside the target, flushes it and renames it into place; a
 * plain rename is offered too. The flush comes before the rename so that the new name does not
 * appear before its bytes are stored.
 */
#include "platform/io/file_replace.h"

#include <cerrno>
#include <cstdio>

#include "platform/io/file_handle.h"
#include "platform/win32_error.h"

namespace platform {

bool ReplaceFileContent(const std::filesystem::path& target, std::string_view bytes)
{
    FileHandle file;
    std::filesystem::path staging;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // For "data.xml" the private file is named ".data.xml." and six random characters.
    if (!file.CreatePrivate(folder, "." + target.filename().string() + ".", staging)) return false;
    if (!file.Write(bytes.data(), bytes.size()) || !file.Flush()) {
        const uint32_t error = GetLastError();
        file.Close();
        std::remove(staging.c_str());
        SetLastError(error);
        return false;
    }
    file.Close();
    if (std::rename(staging.c_str(), target.c_str()) != 0) {
        // Kept because the removal may overwrite errno.
        const int err = errno;
        std::remove(staging.c_str());
        SetLastErrorFromErrno(err);
        return false;
    }
    return true;
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

}  // namespace platform
