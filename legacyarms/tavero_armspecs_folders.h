#pragma once
// The folder work of the older arm's armspecs: the three working folders
// ("armdata", "armdata.s6x", "calibrat") below a folder, the names and kinds of
// their entries. Folders are the system's text form ("C:\suite\"); entries are
// told apart by name, never by their place in a listing, and links are never
// taken for the files they point at.

#include <filesystem>
#include <string>
#include <vector>

// The working folders, in the order they are made, copied and packed.
inline constexpr const char* kArmspecsWorkingFolders[] = {"armdata", "armdata.s6x", "calibrat"};

// The name of the entry `name` of `folder` as the file system spells it, found
// without regard to case as on the arm's own systems; `name` itself when there
// is none.
std::string ArmspecsEntryName(const std::string& folder, const std::string& name);

// The kind of the entry `path` itself (a link is a link); not_found when it is
// missing or cannot be looked at.
std::filesystem::file_type ArmspecsEntryKind(const std::filesystem::path& path);

// The plain files (not links) of `folder` whose names match the wildcard `pattern` (letters
// without regard to case), sorted by name.
std::vector<std::string> ListArmspecsFiles(const std::string& folder, const char* pattern);
