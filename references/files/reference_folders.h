#pragma once
// Where the references keep their files.

#include <filesystem>

struct sDirectorySettings;

// The service's own data folder (common application data + "\Halvik\Kelt"), where
// private temporary files are made.
std::filesystem::path ReferencesDataFolder();
// The References folder of the data folders: the only folder from which a
// reference file named by a client is opened.
std::filesystem::path ReferencesFolder(const sDirectorySettings& directories);
// The macros folder, "Macros" in the program data folder: a reference macro starts
// only a program of this folder, which only an administrator may write. Not a
// setting, so no setting widens what a macro may start.
std::filesystem::path MacrosFolder();
// The temporary references file "KELT_TEMP_REFS.txt" in the Temp folder.
std::filesystem::path TempRefsFilePath(const sDirectorySettings& directories);
// The grid lock picture "GridVAQ.wmf" in the Temp folder.
std::filesystem::path GridLockPicturePath(const sDirectorySettings& directories);
