#pragma once
// LookForFiles: the entries of a folder that match a list of wildcard patterns.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/result_codes.h"

// Empties `files`, then appends, for each pattern of the ";"-separated `patterns`
// in order, the entries of `folder` that match it ("*" and "?", without regard to
// case; folders included) in the order the file system lists them: as
// "folder\name" with `bFullPaths`, else the bare name. A pattern that matches
// nothing is skipped. Returns 0; 0x25145E01 for an empty folder or pattern text
// (`files` untouched); the Win32 error when a folder cannot be searched; 0x25145E00
// when a listing breaks off. Failures are logged.
ResultCode LookForFiles(std::vector<std::string>& files, std::string_view folder, std::string_view patterns,
                        bool bFullPaths);
