#pragma once
// Folder creations and file copies that never follow a symbolic link, for places
// where someone else may have planted one (a folder the server writes on a
// client's behalf, a backup of files of the arm). A link where a folder or file is
// made or copied is refused, never followed: nothing is written through it.
// Failures return false with the Win32 error in the thread's last error: 5 for a
// link (or another kind of file) where the folder or file is, else the mapped
// errno of the failed call.

#include <filesystem>

namespace platform {

// Makes `folder` with `mode` (and, like EnsureFolder, the `kelt` group when that
// group exists), with its missing parents; true when it is a real folder after.
// A link at `folder` itself is refused; the parents that already exist are taken
// as they are (a configured base folder), the missing ones are made as real ones.
bool MakeFolderNoLink(const std::filesystem::path& folder, unsigned mode = 0770);

// Copies the regular file `from` to `to`. `from` is opened without following a
// link; `to` is written as a new file beside it and renamed over `to`, so a link
// at `to` is replaced, never written through. Without `replace`, an existing `to`
// (of any kind) is refused with 80 (file exists). The copy is private to the
// server's user (mode 0600).
bool CopyFileNoLink(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

}  // namespace platform
