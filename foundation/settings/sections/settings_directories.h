#pragma once
// The Directories area ("Software\Halvik\Kelt\Directories"): the data folders of
// the system. Defaults come from the platform folders: the program folder, the
// common application data folder and the common documents folder. Paths are kept
// in the system's form ("\" separators); platform::ToNativePath turns them into
// native paths.

#include <string>

struct sDirectorySettings {
    sDirectorySettings();  // the defaults

    std::string sKelt;           // companion programs
    std::string sCommonAppData;  // not stored: common application data + "\Halvik\Kelt"
    std::string sArmSpecsFiles;  // read, never written
    std::string sCalibDataFiles;
    std::string sArtefactFiles;
    std::string s3DObjectFiles;
    std::string sScriptFiles;
    std::string sSoundFiles;
    std::string sTransFiles;
    std::string sSkinFiles;
    std::string sPictureFiles;
    std::string sCapturedFrames;
    std::string sFactorySpecs;
    std::string sVault;
    std::string sMaskFiles;
    std::string sLogFiles;
    std::string sTemp;
    std::string sSmdFiles;
    std::string sKeltToolBox;
    std::string sKeltFiles;
    std::string sDocFiles;
    std::string sFirmwareFiles;
    std::string sScanningProfiles;

    bool operator==(const sDirectorySettings&) const = default;
};
