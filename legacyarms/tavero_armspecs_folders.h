#pragma once
// The folder work of the older arm's armspecs: the three working folders
// ("armdata", "armdata.s6x", "calibrat") below a folder, emptying a folder and
// copying a folder's files. Folders are the system's text form ("C:\suite\");
// entries are told apart by name, never by their place in a listing.

#include <string>
#include <vector>

// The working folders, in the order they are made, copied and packed.
inline constexpr const char* kArmspecsWorkingFolders[] = {"armdata", "armdata.s6x", "calibrat"};

// The name of the entry `name` of `folder` as the file system spells it, found
// without regard to case as on the arm's own systems; `name` itself when there
// is none.
std::string ArmspecsEntryName(const std::string& folder, const std::string& name);

// Makes `folder` (ending with a backslash) and the three working folders in it,
// and empties these. False (logged) when a folder cannot be made.
bool CreateArmspecsDirectories(const std::string& folder);
// Deletes every file of `folder`; false when one cannot be deleted (a sub-folder)
// or the folder cannot be listed.
bool EmptyDirectory(const std::string& folder);
// Copies every file of `source` (sub-folders passed over) into `destination`,
// clearing the read-only state of the copy. A failed copy ends with false unless
// `failIfExists` (then an existing file is kept and the copy goes on).
bool CopyDirectoryFiles(const std::string& source, const std::string& destination, bool failIfExists);
// The plain files of `folder` whose names match the wildcard `pattern` (letters
// without regard to case), sorted by name.
std::vector<std::string> ListArmspecsFiles(const std::string& folder, const char* pattern);
