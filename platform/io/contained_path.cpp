/*
 * Accepts a file only if its canonical path lies below the canonical folder; each refusal sets the
 * thread's last error and leaves `resolved` untouched.
 */
#include "platform/io/contained_path.h"

#include <algorithm>
#include <system_error>

#include "platform/win32_error.h"

namespace platform {

bool ResolveFileInFolder(const std::filesystem::path& folder, const std::filesystem::path& path,
                         std::filesystem::path& resolved)
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::canonical(folder, ec);
    if (ec) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    const std::filesystem::path file =
        std::filesystem::canonical(path.is_absolute() ? path : base / path, ec);
    if (ec) {
        SetLastError(ec == std::errc::no_such_file_or_directory ? kErrorFileNotFound : kErrorAccessDenied);
        return false;
    }
    // Inside: the folder's components are a proper prefix of the file's.
    const auto [folderEnd, fileAt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    // Components are compared, not text, so folder /a/b does not contain /a/bc/f. When the file's
    // path ends together with the folder's, it is the folder itself.
    if (folderEnd != base.end() || fileAt == file.end() || !std::filesystem::is_regular_file(file, ec)) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    resolved = file;
    return true;
}

}  // namespace platform
