#pragma once
// Copying and emptying folders without ever following a symbolic link. A link
// met on either side of a copy is refused (the copy fails and says so); a link
// inside a folder being emptied is removed itself, never what it points at.
// Success is true; on failure `error` says why (ELOOP for a link met, EINVAL for
// an entry that is neither a file nor a folder) and the caller decides what to
// undo: a copy that failed may have written some of its files.

#include <filesystem>
#include <system_error>

namespace platform {

// Copies the plain file `from` to `to`, replacing a plain file there. Neither may
// be a link; `to` is opened without following one, so a link planted between the
// check and the write is refused too.
bool CopyFileRefusingLinks(const std::filesystem::path& from, const std::filesystem::path& to,
                           std::error_code& error);

// Copies the folder `from` with all its files and sub-folders into the folder
// `to` (made when missing). With `filesOnly`, the sub-folders of `from` are
// passed over and only its plain files are copied.
bool CopyFolderRefusingLinks(const std::filesystem::path& from, const std::filesystem::path& to,
                             bool filesOnly, std::error_code& error);

// Removes every entry of the folder `folder` except its sub-folders (which stay
// with what they hold). False when `folder` is a link or cannot be listed, or an
// entry cannot be removed; the removal goes on past a failed entry.
bool RemoveFolderFilesRefusingLinks(const std::filesystem::path& folder, std::error_code& error);

}  // namespace platform
