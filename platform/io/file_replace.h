#pragma once
// Replacing a file's whole content at once, and renaming a file. The bytes of a
// new content go to a private file (mode 0600) in the target's folder, which is flushed and then renamed over
// the target: a reader sees the old content or the new one, never a part, and a failed write leaves the old
// file as it was. A symbolic link at the target is replaced, never followed.

#include <filesystem>
#include <string_view>

namespace platform {

// False with the Win32 error in the thread's last error (3 when the folder is
// missing, 5 when it may not be written); the target is then unchanged.
bool ReplaceFileContent(const std::filesystem::path& target, std::string_view bytes);

// Gives a file another name in the same file system, replacing a file of that
// name; a symbolic link is renamed itself, never followed. False with the Win32
// error in the thread's last error; nothing changed then.
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
