#pragma once
// One search of a folder of the older suite ("*.*"): the entry names, in name
// order as the suite's file system lists them, and how the search started and
// ended. "." and ".." are never among the names.

#include <cstdint>
#include <string>
#include <vector>

struct sTaveroFolderSearch {
    bool bStarted = false;
    uint32_t dwStartError = 0;    // Win32 error when the search could not start
    bool bEndedNormally = false;  // the listing ran to its last entry
    std::vector<std::string> names;
};

// `folder` is in the system's text form.
sTaveroFolderSearch SearchTaveroFolder(const std::string& folder);

// Whether a search that could not start found a missing folder or no entry,
// which the probe lists treat as an empty folder.
bool IsMissingFolderError(uint32_t error);
