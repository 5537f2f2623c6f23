#pragma once
// File names as a Windows file system finds them: without regard to case, so
// "Probe.1" and "probe.1" name one file. Each part of a path that does not exist
// as written is looked up among the entries of its folder with ASCII letters
// compared without regard to case; when several entries match, the first in
// name order is taken, so the choice does not depend on the listing order.

#include <filesystem>

namespace platform {

// `path` with each part replaced by the existing entry it names without regard to
// case. Parts from the first one that matches nothing on are kept as written, so
// a file created at the result gets the name the caller gave.
std::filesystem::path FindPathIgnoringCase(const std::filesystem::path& path);

}  // namespace platform
