#pragma once
// Folder creations that never follow a symbolic link, for places where someone
// else may have planted one (a folder the server writes on a client's behalf). A
// link where a folder is made is refused, never followed: nothing is written
// through it. Failures return false with the Win32 error in the thread's last
// error: 5 for a link (or another kind of file) where the folder is, else the
// mapped errno of the failed call. Copies that refuse links: no_link_copies.h.

#include <filesystem>

namespace platform {

// Makes `folder` with `mode` (and, like EnsureFolder, the `kelt` group when that
// group exists), with its missing parents; true when it is a real folder after.
// A link at `folder` itself is refused; the parents that already exist are taken
// as they are (a configured base folder), the missing ones are made as real ones.
bool MakeFolderNoLink(const std::filesystem::path& folder, unsigned mode = 0770);

}  // namespace platform
