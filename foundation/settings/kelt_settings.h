#pragma once
// CKeltSettings: the system's persistent settings, one registry sub-key of
// "Software\Halvik\Kelt" per area. The global instance KeltSettings is built with
// every default; the service start then reads it, or writes the defaults on a
// machine where the settings were never stored (LoadKeltSettingsAtStart).
// Afterwards nothing is read back from the registry: requests change areas in
// memory and write the areas they changed.
//
// Threads: the service start fills the object before other threads run. Later,
// requests change areas from their own thread while the main loop, the mover and
// the other threads read them: a thread that changes an area holds Lock(), and a
// thread that reads one takes a copy under it (Copy), never a value in place, so
// no text is read while another thread assigns it. Read, Write, WriteArm,
// WriteSMART, FillRecord and ConvertFrom take the lock themselves.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/settings/sections/settings_arm.h"
#include "foundation/settings/sections/settings_directories.h"
#include "foundation/settings/sections/settings_fonts.h"
#include "foundation/settings/sections/settings_general.h"
#include "foundation/settings/sections/settings_laser_tracker.h"
#include "foundation/settings/sections/settings_references.h"
#include "foundation/settings/sections/settings_scripts.h"
#include "foundation/settings/sections/settings_smart.h"
#include "foundation/settings/sections/settings_sounds.h"
#include "foundation/settings/sections/settings_tavero.h"
#include "foundation/settings/sections/settings_video_capture.h"
#include "platform/registry/registry.h"

class cRegistryKey;
struct sSettingsRecord;

// Area flags of CKeltSettings::Read and CKeltSettings::Write. 0x80 and 0x200 name
// no area and are ignored.
enum eSettingsArea : uint32_t {
    SETTINGS_AREA_ARM = 0x1,
    SETTINGS_AREA_ARM_MODEL = 0x2,
    SETTINGS_AREA_DIRECTORIES = 0x4,
    SETTINGS_AREA_FONTS = 0x8,
    SETTINGS_AREA_GENERAL = 0x10,
    SETTINGS_AREA_SCRIPTS = 0x20,
    SETTINGS_AREA_SOUNDS = 0x40,
    SETTINGS_AREA_VIDEO_CAPTURE = 0x100,
    SETTINGS_AREA_REFERENCES = 0x400,
    SETTINGS_AREA_TAVERO = 0x800,
    SETTINGS_AREA_SMART = 0x1000,
    SETTINGS_AREA_LASER_TRACKER = 0x2000,
    SETTINGS_AREA_ALL = 0x3DFF,
};

// "Software\Halvik\Kelt" and the path of each area under it.
inline constexpr const char* kSettingsRootPath = "Software\\Halvik\\Kelt";
std::string SettingsAreaPath(const char* subKey);

class CKeltSettings {
public:
    CKeltSettings();  // every area with its defaults; not read

    // Reads the selected areas in the order Arm, ArmModel, Directories, Fonts,
    // General, Scripts, Sounds, References, VideoCapture, WinKelt\Tavero, SMART,
    // LaserTracker. A raised error stops at its area, is logged with
    // "CKeltSettings::Read" and gives false; the areas read before keep what was
    // read. A missing Arm or ArmModel key, or a missing mandatory value, fails;
    // a missing Directories key is passed over; another missing area key is
    // logged as a warning. The areas keep their values wherever nothing was read.
    bool Read(uint32_t areas);
    // Writes the selected areas in the same order, the Arm area with `armGroups`
    // (eArmSettingsGroup). A raised error is logged with "CKeltSettings::Write"
    // and gives false; the areas written before stay written.
    bool Write(uint32_t areas, uint32_t armGroups);
    // The Arm area alone, with `armGroups`. Raises its errors to the caller.
    bool WriteArm(uint32_t armGroups);
    // The SMART area alone. Raises its errors to the caller, a failed value write
    // included (after every other value was written).
    bool WriteSMART();
    // True when "Software\Halvik\Kelt\Directories" exists; otherwise logs
    // "key.Open('%s') -> %ld" as a warning and returns false.
    bool IsStored();

    // The flat settings record exchanged with privileged clients.
    // FillRecord: false for a null record.
    bool FillRecord(sSettingsRecord* pRecord);
    // Applies a record a client sent. False for a null record or flag, and for a
    // record refused as a whole (CheckRecord); nothing is changed then. Sets the
    // flag when a setting of the connection to the mover changed. Writes nothing.
    bool ConvertFrom(const sSettingsRecord* pRecord, bool* pbConnectionChanged);
    // Why a record cannot be applied (a mover type or feature pack outside their
    // tables, an address that changed to a text that is neither empty nor an IPv4
    // address, named by its field), or "". Addresses are stored in their plain
    // form (leading zeros dropped).
    std::string CheckRecord(const sSettingsRecord& record);

    std::recursive_mutex& Lock() const { return m_csSettings.mutex; }
    // A copy of one area, taken under the lock: Copy(&CKeltSettings::m_Arm).
    template <class Area>
    Area Copy(Area CKeltSettings::*area) const
    {
        std::lock_guard lock(Lock());
        return this->*area;
    }
    // The areas, without the read-OK flag.
    bool SameValues(const CKeltSettings& other) const;

    bool m_bReadOK = false;
    sArmSettings m_Arm;
    sArmModelSettings m_ArmModel;
    sDirectorySettings m_Directories;
    sFontTable m_Fonts;
    sGeneralSettings m_General;
    std::vector<sScriptSettings> m_Scripts;
    sSoundSettings m_Sounds;
    sVideoCaptureSettings m_VideoCapture;
    sReferenceSettings m_References;
    sTaveroArmSettings m_Tavero;
    sSMARTSettings m_SMART;
    sLaserTrackerSettings m_LaserTracker;

private:
    // A mutex that a copy of the object does not share.
    struct cOwnLock {
        cOwnLock() = default;
        cOwnLock(const cOwnLock&) {}
        cOwnLock& operator=(const cOwnLock&) { return *this; }
        mutable std::recursive_mutex mutex;
    };

    void ReadArm();
    void ReadArmModel();
    void WriteArmModel();
    void ReadDirectories();
    void WriteDirectories();
    void ReadFonts();
    void WriteFonts();
    void ReadGeneral();
    void WriteGeneral();
    void ReadScripts();
    void WriteScripts();
    void ReadSounds();
    void WriteSounds();
    void ReadVideoCapture();
    void WriteVideoCapture();
    void ReadReferences();
    void WriteReferences();
    void ReadTavero();
    void WriteTavero();
    void ReadSMART();
    void ReadLaserTracker();
    void WriteLaserTracker();

    cOwnLock m_csSettings;
};

// How an area reader treats a sub-key that cannot be opened.
enum class eMissingArea {
    Raise,             // raise "key.Open('%s') -> %ld"
    PassOverIfAbsent,  // a key that does not exist is passed over, other failures raise
    Warn,              // log the warning "key.Open('%s') -> %ld"
};
// Opens an area's sub-key for reading; false when the area is to keep its values.
bool OpenSettingsArea(cRegistryKey& key, const std::string& path, eMissingArea missing);
// Creates or opens an area's sub-key for writing; raises "key.Create('%s') -> %ld".
void CreateSettingsArea(cRegistryKey& key, const std::string& path);
// Stores the changes of `batch`; raises "key.Commit('%s') -> %ld" with `path`.
// The writers group their values in a batch, so that an area is stored at once.
void CommitSettings(platform::RegWriteBatch& batch, const std::string& path);

// The start-up rule: read every area when the settings are stored, else write them
// all with the defaults in memory. On failure `failure` holds
// "KeltSettings.Read -> FALSE" or "KeltSettings.Write -> FALSE".
bool LoadKeltSettingsAtStart(CKeltSettings& settings, std::string& failure);

// The global settings.
extern CKeltSettings KeltSettings;
