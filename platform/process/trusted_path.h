#pragma once
// The one rule for what the server runs or loads (macros, arm and tracker
// libraries, companion programs): it runs as root or as the service account, so
// nobody else may be able to change what it runs, nor any folder on the way to it.

#include <filesystem>
#include <string>

namespace platform {

// Empty when `path` is trusted: an absolute path without "." or ".." whose every
// element, from the root folder down to the file or folder itself, is a real file
// or folder (never a symbolic link), owned by root or by the server's user (the
// effective user), that neither its group nor other users may write. Otherwise
// the reason, naming the element at fault.
std::string TrustedPathProblem(const std::filesystem::path& path);

// TrustedPathProblem, but empty for an absolute path where nothing is (no file, no link), so
// that the caller's own start or load reports a missing file as it always has.
std::string TrustedPathProblemUnlessMissing(const std::filesystem::path& path);

}  // namespace platform
