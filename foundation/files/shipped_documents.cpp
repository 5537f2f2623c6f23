/*
 * Walks a fixed table that pairs shipped folders with directory settings, has the missing files of
 * each copied, and merges the results into one layout. Errors in one folder are collected and do
 * not stop the next.
 */
#include "foundation/files/shipped_documents.h"

#include "platform/folders.h"
#include "platform/shipped_data.h"

namespace {

// The target is a pointer to a member, so the constant table needs no settings object;
// LayOutShippedDocuments applies it to the one it is given.
struct sShippedFolder {
    const char* pszName;  // in the shipped data
    std::string sDirectorySettings::*pMember;
};

constexpr sShippedFolder kShippedFolders[] = {
    {"Translations", &sDirectorySettings::sTransFiles},
    {"Sounds", &sDirectorySettings::sSoundFiles},
    {"Firmwares", &sDirectorySettings::sFirmwareFiles},
};

}  // namespace

sShippedDocumentsLayout LayOutShippedDocuments(const std::filesystem::path& shipped,
                                               const sDirectorySettings& directories)
{
    sShippedDocumentsLayout layout;
    for (const sShippedFolder& folder : kShippedFolders) {
        platform::CopiedFiles result = platform::CopyMissingFiles(
            shipped / folder.pszName, platform::ToNativePath(directories.*folder.pMember));
        for (const std::filesystem::path& file : result.copied) layout.copied.push_back(file.string());
        layout.errors.insert(layout.errors.end(), result.errors.begin(), result.errors.end());
    }
    return layout;
}
