#pragma once
// Lays out the documents folders from the data shipped with the programs, so that
// a fresh root has its translations, sounds and firmware: each shipped folder
// ("Translations", "Sounds", "Firmwares") fills the folder the Directories
// settings name for it with the files it lacks. A file that is already there is
// never replaced.

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/settings/sections/settings_directories.h"

struct sShippedDocumentsLayout {
    std::vector<std::string> copied;  // the files copied, as paths
    std::vector<std::string> errors;  // what could not be copied, and why
};

sShippedDocumentsLayout LayOutShippedDocuments(const std::filesystem::path& shipped,
                                               const sDirectorySettings& directories);
