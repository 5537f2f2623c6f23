#pragma once
// cScanner: the profile settings of one scanner model, shared by both families.
// The registry branch of the model (the mover-level branch followed by the
// model's sub-key) names the selected, the default and the last saved profile;
// each profile is one XML archive "<profiles folder>\<profile name>.xml".
// Profile names reach a file path only when IsSafeProfileName holds; any other
// name is refused with 0x25145E01 and nothing is read or written.
// Public methods return 0 or their preset code (0x25145E00) after logging the
// raised text.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/result_codes.h"

class cMoverScanner;

class cScanner {
public:
    cScanner(cMoverScanner* owner, int32_t subType);
    // Deleted through this class by the scanning settings.
    virtual ~cScanner();
    cScanner(const cScanner&) = delete;
    cScanner& operator=(const cScanner&) = delete;

    // The model's registry branch and profiles folder; raise "Unsupported case".
    virtual std::string GetRegistryBranch() const = 0;
    virtual std::string GetProfilesFolder() const = 0;
    // Reads the archive at `path` into the object; an unreadable file is
    // replaced by the defaults of the selected profile (a user's file is first
    // renamed to "<path>.bad").
    virtual ResultCode LoadProfile(const std::string& path) = 0;
    virtual ResultCode SaveProfile(const std::string& path) = 0;
    // iSubType := subType, the three names emptied, every member at its default
    // for the model and the built-in profile index.
    virtual void SetDefaults(int32_t subType, int32_t builtInIndex) = 0;
    virtual void Dump() const = 0;

    // ReadRegistry, then with `bReadFile` ReadProfile. A missing branch or name
    // gets the default profile of the probe kind, written to the registry.
    ResultCode Read(bool bReadFile);
    // 0, or 0x25145E03 when the branch is missing or a name is empty.
    ResultCode ReadRegistry();
    ResultCode WriteRegistry();
    // Loads the selected profile; a missing file is created with the defaults of
    // iProfileIndex.
    ResultCode ReadProfile();
    // Saves the object as the selected profile, creating the folders.
    ResultCode WriteProfile();
    // The profile names of the folder (without ".xml"), only the users' ones with
    // `bCustomOnly`.
    ResultCode GetProfiles(std::vector<std::string>& names, bool bCustomOnly);

    cMoverScanner* GetOwner() const { return m_pOwner; }

    int32_t iSubType = 0;
    std::string sSelectedProfileName;
    int32_t iProfileIndex = 0;
    std::string sDefaultProfileName;
    std::string sSavedProfileName;
    int32_t iInterpolationUpScaling = 0;
    double dInterpolationTolerance0 = 0;
    double dInterpolationTolerance1 = 0;
    double dInterpolationTolerance2 = 0;
    double dMaxProbeSpeed = 0;

protected:
    // Common defaults: no up-scaling, tolerances 0.1, 300 mm/s, names empty.
    void SetCommonDefaults(int32_t subType);
    // The mover-level folder followed by `modelFolder`.
    std::string ModelFolder(const char* modelFolder) const;
    // The mover-level branch followed by `modelFolder`.
    std::string ModelBranch(const char* modelFolder) const;
    // After an unreadable file: a user's file is renamed aside, then the
    // defaults of the selected profile are written. `problem` is the archive's text.
    ResultCode RecreateUnreadable(const std::string& path, const std::string& problem);
    void DumpCommon() const;

private:
    cMoverScanner* m_pOwner;
};
