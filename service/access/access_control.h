#pragma once
// cAccessControl: the access profiles (levels 10 to 70), the actions that need a
// minimum profile level, and the current profile level that the service shares
// with companion programs.
//  - Each profile keeps one entry (its password) in HKEY_LOCAL_MACHINE
//    "Software\Halvik\Kelt\AccessControlV3" as "Entry0", "Entry1"... in level
//    order (access_control_entry.h), with "UpdatedOn", the local time of the last
//    write. A newer "UpdatedOn" (another program changed the entries) makes the
//    next check read them again. A profile without an entry gets one with its
//    default password from the key file.
//  - The current level is the int32 in the named shared memory
//    "KeltACSharedMemoryV2" (0: not chosen yet), guarded by the named robust mutex
//    "KeltACMutexV2" with waits of 500 ms on the injected clock. Both are open to
//    the service's user and the kelt group only.
//  - Every public method catches what its body raises, logs it and returns its
//    failure result: 0x25145E00 for the result codes, level 10 for the level.
//  - Thread-safe once Init has run.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/named/named_robust_mutex.h"
#include "platform/named/named_shared_memory.h"
#include "service/access/access_control_entry.h"

class cTransEngine;

// The definition of a profile; the texts are translation ids.
struct sAccessProfile {
    int32_t lLevel = 0;
    uint32_t dwNameId = 0;
    uint32_t dwDescriptionId = 0;
    uint32_t dwIconId = 0;
    bool bPasswordRequired = false;
};

class cAccessControl {
public:
    static constexpr const char* kRegistryPath = "Software\\Halvik\\Kelt\\AccessControlV3";
    static constexpr const char* kSharedMemoryName = "KeltACSharedMemoryV2";
    static constexpr const char* kMutexName = "KeltACMutexV2";
    static constexpr uint32_t kMutexTimeoutMs = 500;
    static constexpr int32_t kLowestLevel = 10;
    static constexpr int32_t kFirstAccessLevel = 70;

    explicit cAccessControl(platform::Clock& clock = platform::SystemClock());
    // `texts` gives the refusal texts of IsActionGranted.
    cAccessControl(platform::Clock& clock, const cTransEngine& texts);
    ~cAccessControl();
    cAccessControl(const cAccessControl&) = delete;
    cAccessControl& operator=(const cAccessControl&) = delete;

    // Builds the profiles and actions, opens the shared level and its mutex, and
    // reads the entries (writing the defaults where profiles lack one). A second
    // call returns 0 at once.
    uint32_t Init();
    // The current level; the first program to ask since the shared level was
    // created makes it 70. 10 on any failure (a busy or abandoned mutex included).
    int32_t GetCurrentProfile();
    // 0 when the current level reaches the action's minimum (text empty);
    // 0x25145E42 with the refusal text naming the profile needed; 0x25145E03 for
    // an unknown action; else the failure's code.
    uint32_t IsActionGranted(int32_t action, std::string& text);
    uint32_t IsActionGrantedNoText(int32_t action);
    // The definition of a profile level: 0, or 0x25145E03 when there is none.
    uint32_t GetEntryDescription(int32_t level, sAccessProfile& profile) const;
    // Creates or replaces the entry of a level in memory; the password is UTF-8,
    // empty for none, at most 20 UTF-16 units (else 0x25145E01).
    uint32_t UpdateEntry(int32_t level, bool passwordRequired, std::string_view password);

    uint32_t ReadFromRegistry();
    uint32_t WriteToRegistry();
    // Gives every profile without an entry its default one and writes the entries
    // when it did.
    uint32_t CreateDefault();
    // Reads the entries when they were never read or "UpdatedOn" is newer than
    // the time last read or written.
    uint32_t CheckIfDatabaseChanged();

private:
    void BuildTables();

    platform::Clock& m_clock;
    const cTransEngine& m_texts;
    std::recursive_mutex m_csState;  // the entries, the remembered time and the shared objects
    std::atomic<bool> m_bInitialized{false};
    std::map<int32_t, sAccessProfile> m_Profiles;              // by level
    std::map<int32_t, int32_t> m_Actions;                      // action -> minimum level
    std::map<int32_t, sAccessEntry> m_Entries;                 // by level
    platform::SystemTime m_UpdatedOn{0, 0, 0, 0, 0, 0, 0, 0};  // zero until first read
    std::unique_ptr<platform::NamedSharedMemory> m_pSharedMemory;
    std::unique_ptr<platform::NamedRobustMutex> m_hMutex;
};

// The service's one instance, initialised during the start.
cAccessControl& GlobalAccessControl();
