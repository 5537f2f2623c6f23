/*
 * Supplies default folders and moves them between the registry and m_Directories. The constructor
 * builds the defaults from the platform's folders, and ReadDirectories then replaces them with
 * stored values. One table of names and member pointers drives both reading and writing, so a new
 * folder needs a row there and, if it has a default, a line in the constructor.
 */
#include "foundation/settings/sections/settings_directories.h"

#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "platform/folders.h"

namespace {

struct sFolderValue {
    const char* pszName;
    // Points to a member of the class, not of an object; it yields a string only when applied to
    // m_Directories with the .* operator.
    std::string sDirectorySettings::*pMember;
    // False makes a folder read-only for this program: ReadDirectories loads it but
    // WriteDirectories passes it over, as with ArmSpecsFiles.
    bool bWritten;
};

// In the order the area is read and written.
constexpr sFolderValue kFolderValues[] = {
    {"Kelt", &sDirectorySettings::sKelt, true},
    {"ArmSpecsFiles", &sDirectorySettings::sArmSpecsFiles, false},
    {"CalibDataFiles", &sDirectorySettings::sCalibDataFiles, true},
    {"ArtefactFiles", &sDirectorySettings::sArtefactFiles, true},
    {"3DObjectFiles", &sDirectorySettings::s3DObjectFiles, true},
    {"ScriptFiles", &sDirectorySettings::sScriptFiles, true},
    {"SoundFiles", &sDirectorySettings::sSoundFiles, true},
    {"TransFiles", &sDirectorySettings::sTransFiles, true},
    {"SkinFiles", &sDirectorySettings::sSkinFiles, true},
    {"PictureFiles", &sDirectorySettings::sPictureFiles, true},
    {"CapturedFrames", &sDirectorySettings::sCapturedFrames, true},
    {"FactorySpecs", &sDirectorySettings::sFactorySpecs, true},
    {"MaskFiles", &sDirectorySettings::sMaskFiles, true},
    {"LogFiles", &sDirectorySettings::sLogFiles, true},
    {"Temp", &sDirectorySettings::sTemp, true},
    {"SmdFiles", &sDirectorySettings::sSmdFiles, true},
    {"KeltToolBox", &sDirectorySettings::sKeltToolBox, true},
    {"Vault", &sDirectorySettings::sVault, true},
    {"KeltFiles", &sDirectorySettings::sKeltFiles, true},
    {"DocFiles", &sDirectorySettings::sDocFiles, true},
    {"FirmwareFiles", &sDirectorySettings::sFirmwareFiles, true},
    {"ScanningProfiles", &sDirectorySettings::sScanningProfiles, true},
};

}  // namespace

sDirectorySettings::sDirectorySettings()
{
    // The program folder is where the companion programs are installed, the
    // program files folder + "\Kelt" of a Windows installation.
    sKelt = platform::FromNativePath(platform::ProgramFolder());
    // Has no row in kFolderValues, so it is neither read nor stored and keeps coming from the
    // platform.
    sCommonAppData = platform::FromNativePath(platform::CommonAppDataFolder()) + "\\Halvik\\Kelt";
    // Ends without a separator, so each folder below brings its own. With "D:\Docs" as the common
    // documents folder, sTemp becomes "D:\Docs\Halvik\Kelt\Temp".
    const std::string documents =
        platform::FromNativePath(platform::CommonDocumentsFolder()) + "\\Halvik\\Kelt";
    sCalibDataFiles = documents + "\\CalibData";
    sArtefactFiles = documents + "\\Artefacts";
    s3DObjectFiles = documents + "\\3DObjects";
    sScriptFiles = documents + "\\Scripts";
    sSoundFiles = documents + "\\Sounds";
    sTransFiles = documents + "\\Translations";
    sSkinFiles = documents + "\\Skins";
    sPictureFiles = documents + "\\Pictures";
    sCapturedFrames = documents + "\\CapturedFrames";
    sFactorySpecs = documents + "\\FactorySpecs";
    sVault = documents + "\\Vault";
    sMaskFiles = documents + "\\Masks";
    sLogFiles = documents + "\\LogFiles";
    sTemp = documents + "\\Temp";
    sSmdFiles = documents + "\\Smd";
    sKeltToolBox = documents + "\\KeltToolBox";
    // The common root itself, without a subfolder of its own.
    sKeltFiles = documents;
    sDocFiles = documents + "\\Docs";
    sFirmwareFiles = documents + "\\Firmwares";
    sScanningProfiles = documents + "\\ScanningProfiles";
}

// A missing area is no error here, unlike the Arm area: the method returns early and m_Directories
// keeps what it held.
void CKeltSettings::ReadDirectories()
{
    cRegistryKey key;
    if (!OpenSettingsArea(key, SettingsAreaPath("Directories"), eMissingArea::PassOverIfAbsent)) return;
    for (const sFolderValue& value : kFolderValues)
        key.ReadCString(value.pszName, m_Directories.*value.pMember, false);
}

// Stores the current paths, including defaults that were never changed, so later reads find them
// as stored values.
void CKeltSettings::WriteDirectories()
{
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("Directories"));
    for (const sFolderValue& value : kFolderValues)
        if (value.bWritten) key.WriteCString(value.pszName, m_Directories.*value.pMember, true);
}
