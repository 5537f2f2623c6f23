#pragma once
// Keeping a path that comes from outside inside one folder. The path (absolute, or
// relative to the folder) is made canonical: every symbolic link is followed and
// no "." or ".." is left. Only an existing regular file whose canonical path lies
// inside the canonical folder is accepted, so neither "..", nor a link, nor an
// absolute path reaches a file elsewhere.

#include <filesystem>

namespace platform {

// True with `resolved` the canonical path. False with the Win32 error in the
// thread's last error: 2 (3) when the file (the folder) is missing, 5 when the
// file lies outside the folder or is not a regular file.
bool ResolveFileInFolder(const std::filesystem::path& folder, const std::filesystem::path& path,
                         std::filesystem::path& resolved);

}  // namespace platform
