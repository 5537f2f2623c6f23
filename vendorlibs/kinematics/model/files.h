#pragma once
// File access of the library. Paths come in the system's form (with "\" or "/")
// and are made native in one place (platform::ToNativePath).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vendorlibs/kinematics/result.h"

namespace kinematics::detail {

// Reads a whole file of at most `maxBytes`; kFileAccess or kInvalidFormat (too
// large) with the reason in `error`.
ResultCode ReadWholeFile(std::string_view path, std::size_t maxBytes, std::string& content,
                         std::string& error);

// "*" and "?" wildcards, letters compared without regard to case.
bool MatchesPattern(std::string_view pattern, std::string_view name);
// The regular files of `folder` whose names match `pattern`, sorted by name;
// kNotFound when the folder cannot be listed.
ResultCode ListMatchingFiles(std::string_view folder, std::string_view pattern,
                             std::vector<std::filesystem::path>& files, std::string& error);

}  // namespace kinematics::detail
