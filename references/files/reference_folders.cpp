/*
 * Builds folder and file paths as backslash text from the directory settings and converts them to
 * native paths; the macros folder alone starts from a platform folder.
 */
#include "references/files/reference_folders.h"

#include "foundation/settings/sections/settings_directories.h"
#include "platform/folders.h"

std::filesystem::path ReferencesDataFolder()
{
    // Uses a newly constructed settings object, so directories held by a caller have no effect
    // here.
    return platform::ToNativePath(sDirectorySettings().sCommonAppData);
}

std::filesystem::path ReferencesFolder(const sDirectorySettings& directories)
{
    return platform::ToNativePath(directories.sKeltFiles + "\\References");
}

std::filesystem::path MacrosFolder()
{
    return platform::CommonAppDataFolder() / "Macros";
}

std::filesystem::path TempRefsFilePath(const sDirectorySettings& directories)
{
    return platform::ToNativePath(directories.sTemp + "\\KELT_TEMP_REFS.txt");
}

std::filesystem::path GridLockPicturePath(const sDirectorySettings& directories)
{
    return platform::ToNativePath(directories.sTemp + "\\GridVAQ.wmf");
}
