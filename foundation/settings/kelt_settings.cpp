/*
 * Moves the settings between memory and the registry, area by area. Read and Write hold the lock,
 * walk the area flags in a fixed order and run inside a guard, so an error raised in one area ends
 * the walk and gives false. The helpers for opening, creating and committing turn registry error
 * numbers into raised errors or warnings. LoadKeltSettingsAtStart chooses between reading the
 * store and filling it with the values in memory.
 */
#include "foundation/settings/kelt_settings.h"

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/registry_key.h"

namespace {

// A registry file that cannot be parsed is named once per problem, so the log
// tells why every area fails.
void LogRegistryProblem(uint32_t error)
{
    if (error != platform::kErrorRegistryCorrupt) return;
    // Both statics are shared by all threads, and the mutex covers the comparison and the update
    // together. Only the latest problem is remembered, so problems A, B, A give three entries.
    static std::mutex mutex;
    static std::string lastLogged;
    std::string problem = platform::RegistryFileProblem(platform::HKEY_LOCAL_MACHINE);
    std::lock_guard lock(mutex);
    if (problem.empty() || problem == lastLogged) return;
    lastLogged = problem;
    LogError("Registry file unusable: %s", problem);
}

}  // namespace

// Constructed before main runs, so DefaultFonts and DefaultScripts must not rely on global objects
// of other source files that are initialized at run time.
CKeltSettings KeltSettings;

// "Fonts" gives "Software\Halvik\Kelt\Fonts".
std::string SettingsAreaPath(const char* subKey)
{
    return std::string(kSettingsRootPath) + "\\" + subKey;
}

bool OpenSettingsArea(cRegistryKey& key, const std::string& path, eMissingArea missing)
{
    uint32_t error = key.Open(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ);
    if (error == 0) return true;
    LogRegistryProblem(error);
    // Error 2 is the Win32 number for a key that does not exist. PassOverIfAbsent returns false
    // for it without a warning, while error 5, access denied, goes on to the raise below.
    if (missing == eMissingArea::Warn || (missing == eMissingArea::PassOverIfAbsent && error == 2)) {
        if (missing == eMissingArea::Warn) LogWarn("key.Open('%s') -> %ld", path, error);
        return false;
    }
    RaiseError("key.Open('%s') -> %ld", path, error);
}

void CreateSettingsArea(cRegistryKey& key, const std::string& path)
{
    uint32_t error = key.Create(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ | platform::KEY_WRITE);
    if (error == 0) return;
    LogRegistryProblem(error);
    RaiseError("key.Create('%s') -> %ld", path, error);
}

void CommitSettings(platform::RegWriteBatch& batch, const std::string& path)
{
    uint32_t error = batch.Commit();
    if (error == 0) return;
    LogRegistryProblem(error);
    RaiseError("key.Commit('%s') -> %ld", path, error);
}

CKeltSettings::CKeltSettings() : m_Fonts(DefaultFonts()), m_Scripts(DefaultScripts()) {}

// Takes no lock itself, so the caller must keep both objects from changing meanwhile. A new area
// has to be added here, or its changes go unnoticed.
bool CKeltSettings::SameValues(const CKeltSettings& other) const
{
    return m_Arm == other.m_Arm && m_ArmModel == other.m_ArmModel && m_Directories == other.m_Directories &&
           m_Fonts == other.m_Fonts && m_General == other.m_General && m_Scripts == other.m_Scripts &&
           m_Sounds == other.m_Sounds && m_VideoCapture == other.m_VideoCapture &&
           m_References == other.m_References && m_Tavero == other.m_Tavero && m_SMART == other.m_SMART &&
           m_LaserTracker == other.m_LaserTracker;
}

bool CKeltSettings::Read(uint32_t areas)
{
    std::lock_guard lock(Lock());
    // Cleared first and set only after the last selected area, so an error on the way leaves it
    // false.
    m_bReadOK = false;
    bool result = false;
    return KELT_GUARDED("CKeltSettings::Read", result, [&] {
        // Each bit is tested on its own: 0x5 reads Arm and Directories.
        if (areas & SETTINGS_AREA_ARM) ReadArm();
        if (areas & SETTINGS_AREA_ARM_MODEL) ReadArmModel();
        if (areas & SETTINGS_AREA_DIRECTORIES) ReadDirectories();
        if (areas & SETTINGS_AREA_FONTS) ReadFonts();
        if (areas & SETTINGS_AREA_GENERAL) ReadGeneral();
        if (areas & SETTINGS_AREA_SCRIPTS) ReadScripts();
        if (areas & SETTINGS_AREA_SOUNDS) ReadSounds();
        if (areas & SETTINGS_AREA_REFERENCES) ReadReferences();
        if (areas & SETTINGS_AREA_VIDEO_CAPTURE) ReadVideoCapture();
        if (areas & SETTINGS_AREA_TAVERO) ReadTavero();
        if (areas & SETTINGS_AREA_SMART) ReadSMART();
        if (areas & SETTINGS_AREA_LASER_TRACKER) ReadLaserTracker();
        m_bReadOK = true;
        return true;
    });
}

bool CKeltSettings::Write(uint32_t areas, uint32_t armGroups)
{
    std::lock_guard lock(Lock());
    bool result = false;
    return KELT_GUARDED("CKeltSettings::Write", result, [&] {
        // Areas written before an error stay written: the batch stores them as it ends.
        platform::RegWriteBatch batch;
        if (areas & SETTINGS_AREA_ARM) WriteArm(armGroups);
        if (areas & SETTINGS_AREA_ARM_MODEL) WriteArmModel();
        if (areas & SETTINGS_AREA_DIRECTORIES) WriteDirectories();
        if (areas & SETTINGS_AREA_FONTS) WriteFonts();
        if (areas & SETTINGS_AREA_GENERAL) WriteGeneral();
        if (areas & SETTINGS_AREA_SCRIPTS) WriteScripts();
        if (areas & SETTINGS_AREA_SOUNDS) WriteSounds();
        if (areas & SETTINGS_AREA_REFERENCES) WriteReferences();
        if (areas & SETTINGS_AREA_VIDEO_CAPTURE) WriteVideoCapture();
        if (areas & SETTINGS_AREA_TAVERO) WriteTavero();
        if (areas & SETTINGS_AREA_SMART) WriteSMART();
        if (areas & SETTINGS_AREA_LASER_TRACKER) WriteLaserTracker();
        // An explicit commit is what lets a failed store raise, and so turn the result into false.
        CommitSettings(batch, kSettingsRootPath);
        return true;
    });
}

bool CKeltSettings::IsStored()
{
    // The key is local and no area is touched, so no lock is needed.
    cRegistryKey key;
    std::string path = SettingsAreaPath("Directories");
    uint32_t error = key.Open(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ);
    if (error == 0) return true;
    LogRegistryProblem(error);
    LogWarn("key.Open('%s') -> %ld", path, error);
    return false;
}

bool LoadKeltSettingsAtStart(CKeltSettings& settings, std::string& failure)
{
    if (settings.IsStored()) {
        if (settings.Read(SETTINGS_AREA_ALL)) return true;
        failure = "KeltSettings.Read -> FALSE";
        return false;
    }
    // The flag bits that name no area are ignored. Write does not touch m_bReadOK, which therefore
    // stays false after a first start.
    if (settings.Write(0xFFFFFFFF, ARM_SETTINGS_ALL)) return true;
    failure = "KeltSettings.Write -> FALSE";
    return false;
}
