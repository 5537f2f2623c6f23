/*
 * Moves one scanner's settings between memory, the registry and the XML files. Read takes the
 * profile names from the registry, or writes default ones if there are none; ReadProfile loads the
 * selected file or creates it. Derived classes supply the folder, the defaults and the archive
 * work through virtual methods, so control passes back and forth: ReadProfile calls LoadProfile,
 * which may call RecreateUnreadable, which ends in WriteProfile and SaveProfile.
 * sSelectedProfileName names the file throughout, and since SetDefaults empties it, it is saved
 * around that call.
 */
#include "scanners/settings/scanner_profile.h"

#include "foundation/error_raising.h"
#include "foundation/files/file_search.h"
#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "platform/folders.h"
#include "platform/io/contained_path.h"
#include "platform/io/file_replace.h"
#include "scanners/settings/mover_scanner.h"
#include "scanners/settings/profile_names.h"
#include "scanners/settings/registry_branch.h"
#include "scanners/settings/scanner_kinds.h"

namespace {

constexpr std::string_view kProfileExtension = ".xml";

std::string ProfilesRoot()
{
    // The string is copied while the lock is held, so the caller can use it after the lock is
    // released.
    std::lock_guard lock(KeltSettings.Lock());
    return KeltSettings.m_Directories.sScanningProfiles;
}

// Refuses a name that may not become a file name.
void CheckProfileName(ResultCode& result, const std::string& name)
{
    // Raised with a code of its own, so the caller gets ORX_ERROR_BAD_ARGUMENT instead of the
    // preset one.
    if (!IsSafeProfileName(name))
        RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "Invalid profile name '%s'", name);
}

}  // namespace

cScanner::cScanner(cMoverScanner* owner, int32_t subType) : iSubType(subType), m_pOwner(owner) {}

cScanner::~cScanner() = default;

void cScanner::SetCommonDefaults(int32_t subType)
{
    // iProfileIndex isn't touched here; it stays as the caller set it.
    iSubType = subType;
    sSelectedProfileName.clear();
    sDefaultProfileName.clear();
    sSavedProfileName.clear();
    iInterpolationUpScaling = 0;
    dInterpolationTolerance0 = 0.1;
    dInterpolationTolerance1 = 0.1;
    dInterpolationTolerance2 = 0.1;
    dMaxProbeSpeed = 300.0;
}

std::string cScanner::ModelFolder(const char* modelFolder) const
{
    KELT_RAISE_UNLESS(m_pOwner != nullptr);
    return m_pOwner->GetProfilesBranch(ProfilesRoot()) + "\\" + modelFolder;
}

std::string cScanner::ModelBranch(const char* modelFolder) const
{
    KELT_RAISE_UNLESS(m_pOwner != nullptr);
    return m_pOwner->GetRegistryBranch() + "\\" + modelFolder;
}

ResultCode cScanner::Read(bool bReadFile)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScanner::Read", result, [&]() -> ResultCode {
        const ResultCode code = ReadRegistry();
        if (code == 0) {
            if (bReadFile) {
                if (const ResultCode read = ReadProfile(); read != 0)
                    RaiseError("ReadProfile -> 0x%lx (%s)", read, GetErrorText(read));
            }
            return 0;
        }
        // A missing branch or name can be repaired, but only for the three known kinds; a missing
        // owner counts as kind 0 and so raises.
        const int32_t kind = m_pOwner != nullptr ? m_pOwner->GetProbeKind() : 0;
        if (code != ORX_ERROR_NOT_FOUND ||
            (kind != SCANNER_KIND_QZ_ON_ARM && kind != SCANNER_KIND_BRX_ON_ARM &&
             kind != SCANNER_KIND_WVN_ON_TRACKER))
            RaiseError("ReadRegistry -> 0x%lx (%s)", code, GetErrorText(code));
        sDefaultProfileName = GetBuiltInProfileName(kind == SCANNER_KIND_QZ_ON_ARM ? BUILTIN_PROFILE_DEFAULT
                                                                                   : BUILTIN_PROFILE_SURFACE);
        // Both names are set before WriteRegistry, as ReadRegistry reports a branch with either of
        // them empty as not found.
        sSelectedProfileName = sDefaultProfileName;
        sSavedProfileName.clear();
        return WriteRegistry();
    });
}

ResultCode cScanner::ReadRegistry()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScanner::ReadRegistry", result, [&]() -> ResultCode {
        const std::string branch = GetRegistryBranch();
        cRegistryKey key;
        if (const uint32_t error = key.Open(platform::HKEY_LOCAL_MACHINE, branch, platform::KEY_READ);
            error != 0) {
            if (error != platform::kErrorFileNotFound) RaiseError("key.Open('%s') -> %ld", branch, error);
            LogWarn("Registry branch '%s' doesn't exist", branch);
            return ORX_ERROR_NOT_FOUND;
        }
        key.ReadCString("SelectedProfileName", sSelectedProfileName, false);
        key.ReadCString("DefaultProfileName", sDefaultProfileName, false);
        key.ReadCString("SavedProfileName", sSavedProfileName, false);
        // The saved name may be empty. An empty selected or default name gives the same code as a
        // missing branch, so Read handles both cases in the same way.
        if (sSelectedProfileName.empty() || sDefaultProfileName.empty())
            RaiseErrorCode(result, ORX_ERROR_NOT_FOUND, "Selected/default profile name is empty");
        return 0;
    });
}

ResultCode cScanner::WriteRegistry()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScanner::WriteRegistry", result, [&]() -> ResultCode {
        WriteRegistryBranch(GetRegistryBranch(), [&](cRegistryKey& key) {
            key.WriteCString("SelectedProfileName", sSelectedProfileName, true);
            key.WriteCString("DefaultProfileName", sDefaultProfileName, true);
            key.WriteCString("SavedProfileName", sSavedProfileName, true);
        });
        return 0;
    });
}

ResultCode cScanner::ReadProfile()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScanner::ReadProfile", result, [&]() -> ResultCode {
        // The name comes from the registry or from a caller and becomes part of a path, so it is
        // checked before any folder access.
        CheckProfileName(result, sSelectedProfileName);
        const std::string folder = GetProfilesFolder();
        const std::string file = sSelectedProfileName + std::string(kProfileExtension);
        std::filesystem::path resolved;
        if (platform::ResolveFileInFolder(platform::ToNativePath(folder), file, resolved))
            return LoadProfile(platform::FromNativePath(resolved));
        // The error belongs to ResolveFileInFolder, so it is read before another platform call can
        // replace it. Only a missing file or folder leads to creation; an access error, for
        // instance, raises and no file is written.
        const uint32_t error = platform::GetLastError();
        if (error != platform::kErrorFileNotFound && error != platform::kErrorPathNotFound)
            RaiseError("Can't open '%s\\%s' -> %ld", folder, file, error);
        LogTrace("Profile '%s' doesn't exist yet, create it using default values", sSelectedProfileName);
        // WriteProfile builds the file name from the selected name, so it must survive
        // SetDefaults. iProfileIndex must already match that name, because it picks the default
        // values.
        const std::string selected = sSelectedProfileName;
        SetDefaults(iSubType, iProfileIndex);
        sSelectedProfileName = selected;
        sSavedProfileName.clear();
        return WriteProfile();
    });
}

ResultCode cScanner::WriteProfile()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScanner::WriteProfile", result, [&]() -> ResultCode {
        CheckProfileName(result, sSelectedProfileName);
        const std::string folder = GetProfilesFolder();
        // Each level is created on its own; a failure shows when the file is saved.
        platform::EnsureFolder(platform::ToNativePath(ProfilesRoot()));
        // The order runs from the root down, as a folder can't be created before its parent.
        platform::EnsureFolder(platform::ToNativePath(m_pOwner->GetProfilesBranch(ProfilesRoot())));
        platform::EnsureFolder(platform::ToNativePath(folder));
        return SaveProfile(folder + "\\" + sSelectedProfileName + std::string(kProfileExtension));
    });
}

ResultCode cScanner::RecreateUnreadable(const std::string& path, const std::string& problem)
{
    LogError("Can't read '%s': %s. Recreate it...", path, problem);
    const std::string selected = sSelectedProfileName;
    std::string bareName;
    bool bCustom = false;
    SplitProfileName(selected, bareName, bCustom);
    if (bCustom) {
        // The user's file is kept beside the new one.
        const std::string aside = path + ".bad";
        // The rename must come before WriteProfile, which writes to the same file name; if it
        // fails, the raise comes before anything is written. A built-in profile skips this step
        // and is overwritten.
        if (!platform::RenameFile(platform::ToNativePath(path), platform::ToNativePath(aside)))
            RaiseError("Can't rename '%s' to '%s' -> %ld", path, aside, platform::GetLastError());
        LogWarn("Unreadable profile '%s' renamed to '%s'", path, aside);
    }
    // The index is derived from the name here, not taken from iProfileIndex as in ReadProfile.
    SetDefaults(iSubType, GetBuiltInProfileIndex(selected));
    sSelectedProfileName = selected;
    return WriteProfile();
}

ResultCode cScanner::GetProfiles(std::vector<std::string>& names, bool bCustomOnly)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScanner::GetProfiles", result, [&]() -> ResultCode {
        names.clear();
        std::vector<std::string> files;
        if (const ResultCode code = LookForFiles(files, GetProfilesFolder(), "*.xml", false); code != 0)
            RaiseError("LookForFiles -> 0x%lX (%s)", code, GetErrorText(code));
        for (std::string& file : files) {
            // The search pattern provides the ending, so cutting four characters is enough:
            // Part1.xml becomes Part1.
            file.resize(file.size() - kProfileExtension.size());
            std::string bareName;
            bool bCustom = false;
            SplitProfileName(file, bareName, bCustom);
            // The name is moved out only after SplitProfileName has read it.
            if (!bCustomOnly || bCustom) names.push_back(std::move(file));
        }
        return 0;
    });
}

void cScanner::DumpCommon() const
{
    LogTrace("iSubType = %ld", iSubType);
    LogTrace("sSelectedProfileName = %s", sSelectedProfileName);
    LogTrace("sSavedProfileName = %s", sSavedProfileName);
    // Tolerances 0, 1 and 2 appear in the log as X, Y and Z.
    LogTrace(
        "iInterpolationUpScaling = %ld, fInterpolationXTolerance = %f, fInterpolationYTolerance = %f, "
        "fInterpolationZTolerance = %f ",
        iInterpolationUpScaling, dInterpolationTolerance0, dInterpolationTolerance1,
        dInterpolationTolerance2);
}
