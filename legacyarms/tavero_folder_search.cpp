/*
 * Collects a folder's entry names into a sorted list and records how the search went, so that a
 * caller can tell a complete listing from one that failed or broke off.
 */
#include "legacyarms/tavero_folder_search.h"

#include <algorithm>

#include "platform/folders.h"
#include "platform/io/file_finder.h"
#include "platform/win32_error.h"

sTaveroFolderSearch SearchTaveroFolder(const std::string& folder)
{
    sTaveroFolderSearch search;
    platform::FileFinder finder;
    std::string name;
    if (!finder.FindFirst(platform::ToNativePath(folder) / "*.*", name)) {
        search.dwStartError = platform::GetLastError();
        // A search that matches nothing counts as ended normally, although bStarted stays false.
        search.bEndedNormally = search.dwStartError == platform::kErrorFileNotFound;
        return search;
    }
    search.bStarted = true;
    do {
        if (name != "." && name != "..") search.names.push_back(name);
    } while (finder.FindNext(name));
    // FindNext also returns false on an error; the names found so far are kept, but only
    // kErrorNoMoreFiles marks the list as complete.
    search.bEndedNormally = platform::GetLastError() == platform::kErrorNoMoreFiles;
    std::sort(search.names.begin(), search.names.end());
    return search;
}

bool IsMissingFolderError(uint32_t error)
{
    return error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound;
}
