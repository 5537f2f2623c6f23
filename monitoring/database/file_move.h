#pragma once
// Moving a file of the monitoring folders (an export, a set-aside database) to
// another name in the same file system.

#include <cstdint>
#include <filesystem>

// MoveFile without replacing an existing file or copying across file systems:
// 0, or the Win32 error (183 when `to` exists).
uint32_t MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
