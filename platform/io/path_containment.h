#pragma once
// Where a path named from outside really leads. The path is made canonical (".."
// resolved, symbolic links followed) and must then lie inside a root folder (or
// be that folder), itself made canonical the same way. A relative path is taken
// from the root. Both must exist.

#include <filesystem>

namespace platform {

// True with `resolved` set when `candidate` lies inside `root`.
bool ResolveInsideFolder(const std::filesystem::path& root, const std::filesystem::path& candidate,
                         std::filesystem::path& resolved);

// The same rule for a path that need not exist yet: ".." is resolved and the
// symbolic links of the part of `candidate` that exists are followed. True with
// `resolved` set when the path then lies inside `root` (which must exist), or is it.
bool ResolveMaybeMissingInsideFolder(const std::filesystem::path& root,
                                     const std::filesystem::path& candidate, std::filesystem::path& resolved);

}  // namespace platform
