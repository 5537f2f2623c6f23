/*
 * Decides whether the current profile level allows an action, and keeps the profiles' password
 * entries in step with the registry. Init builds the fixed tables, opens the shared level and its
 * mutex, then loads the entries. CheckIfDatabaseChanged picks the path from there:
 * ReadFromRegistry decodes the stored entries, CreateDefault fills the gaps and WriteToRegistry
 * saves the result. These methods call one another while holding m_csState, which therefore has to
 * be recursive. The shared level is guarded by a named mutex instead, because other programs use
 * it too.
 */
#include "service/access/access_control.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/registry_key.h"
#include "foundation/result_codes.h"
#include "foundation/system_time.h"
#include "foundation/translation/trans_engine.h"
#include "platform/registry/key_file.h"
#include "platform/registry/registry.h"
#include "platform/win32_error.h"
#include "service/global.h"

namespace {

// The names of the default passwords of the profiles that have one; the key file
// holds them.
constexpr std::string_view kDefaultPasswords[] = {
    "AccessControlPassword20",
    "AccessControlPassword30",
    "AccessControlPassword40",
    "AccessControlPassword50",
};

struct sProfileRow {
    sAccessProfile profile;
    const std::string_view* pDefaultPassword;  // none: no default password
};

constexpr sProfileRow kProfiles[] = {
    {{10, 15509, 15516, 20193, false}, nullptr},
    {{20, 15510, 15517, 20195, true}, &kDefaultPasswords[0]},
    {{30, 15511, 15518, 20194, true}, &kDefaultPasswords[1]},
    {{40, 15512, 15519, 20199, true}, &kDefaultPasswords[2]},
    {{50, 15513, 15520, 20198, true}, &kDefaultPasswords[3]},
    {{60, 15514, 15521, 20196, true}, nullptr},
    {{70, 15515, 15522, 20197, true}, nullptr},
};

// The actions and the lowest profile level each needs.
struct sActionRange {
    // Both ends are included: {13, 20, 20} gives the eight actions 13 to 20 the minimum level 20.
    int32_t first, last, minimumLevel;
};
// Each minimum must be a level in kProfiles, since IsActionGranted looks up that profile's name
// for the refusal text and raises when there is none. If ranges overlapped, the later row would
// win in BuildTables.
constexpr sActionRange kActions[] = {
    {10, 11, 20},   {12, 12, 10},   {13, 20, 20},   {100, 100, 20}, {101, 101, 40}, {102, 102, 20},
    {103, 103, 40}, {104, 104, 70}, {200, 200, 40}, {201, 201, 40}, {202, 202, 70}, {203, 203, 40},
};

constexpr uint32_t kTextFailed = 10035;
constexpr uint32_t kTextAccessDenied = 15524;
constexpr uint32_t kTextProfileNeeded = 15525;

std::string DefaultPassword(const sProfileRow& row)
{
    // A row without a key name gives an empty password rather than an error. A name that can't be
    // looked up raises, which stops CreateDefault before it writes to the registry.
    if (row.pDefaultPassword == nullptr) return {};
    platform::KeyLookup key = platform::GetKey(*row.pDefaultPassword);
    if (!key.ok) RaiseError("Default password of profile %ld -> %s", row.profile.lLevel, key.error);
    return std::move(key.value);
}

std::string EntryName(std::size_t index)
{
    // The number is the position in level order, not the level, which is stored inside the entry.
    // Reading and writing must build the same names.
    return platform::Format("Entry%ld", static_cast<long>(index));
}

// The text without the blanks, tabs and line ends around it.
std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool Verbose()
{
    return Global().IsLoggingLevelAtLeast10();
}

}  // namespace

cAccessControl::cAccessControl(platform::Clock& clock) : cAccessControl(clock, GlobalTransEngine()) {}

cAccessControl::cAccessControl(platform::Clock& clock, const cTransEngine& texts)
    : m_clock(clock), m_texts(texts)
{
}

cAccessControl::~cAccessControl() = default;

void cAccessControl::BuildTables()
{
    // The tables change only here, under Init's lock, so the lookups in IsActionGranted and
    // GetEntryDescription take no lock of their own.
    m_Profiles.clear();
    for (const sProfileRow& row : kProfiles) m_Profiles[row.profile.lLevel] = row.profile;
    m_Actions.clear();
    for (const sActionRange& range : kActions)
        for (int32_t action = range.first; action <= range.last; ++action)
            m_Actions[action] = range.minimumLevel;
}

uint32_t cAccessControl::Init()
{
    static constexpr const char* kMethod = "cAccessControl::Init";
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> uint32_t {
        std::lock_guard lock(m_csState);
        if (m_bInitialized) return 0;
        BuildTables();
        LogTrace("%s - Initializing AC objects...", kMethod);
        m_pSharedMemory = platform::NamedSharedMemory::Create(kSharedMemoryName, sizeof(int32_t),
                                                              platform::ObjectAccess::KeltGroup);
        if (!m_pSharedMemory)
            RaiseErrorCode(result, platform::GetLastError(), "Can't access \"%s\"", kSharedMemoryName);
        m_hMutex = platform::NamedRobustMutex::Create(kMutexName, platform::ObjectAccess::KeltGroup);
        if (!m_hMutex) RaiseErrorCode(result, platform::GetLastError(), "Can't access \"%s\"", kMutexName);
        LogTrace("%s - AC objects initialized", kMethod);
        // Set before the check, because ReadFromRegistry and WriteToRegistry, which the check may
        // reach, raise while it is false.
        m_bInitialized = true;
        if (const uint32_t checked = CheckIfDatabaseChanged(); checked != 0)
            RaiseError("CheckIfDatabaseChanged -> 0x%lX (%s)", checked, GetErrorText(checked));
        return 0;
    });
}

int32_t cAccessControl::GetCurrentProfile()
{
    static constexpr const char* kMethod = "cAccessControl::GetCurrentProfile";
    // This is what the caller gets when the body raises, so a level that can't be read counts as
    // the lowest one.
    int32_t level = kLowestLevel;
    return KELT_GUARDED(kMethod, level, [&]() -> int32_t {
        if (!m_bInitialized) RaiseError("Not initialized");
        const uint32_t wait = m_hMutex->Wait(kMutexTimeoutMs, m_clock);
        if (wait == platform::kWaitAbandoned) {
            // This wait owns the mutex now; letting it go keeps the level usable
            // for every program after this refusal.
            m_hMutex->Release();
            RaiseError("Mutex is in abandoned state");
        }
        if (wait != 0) RaiseError("Can' take ownership of mutex: %lu", wait);
        int32_t shared = 0;
        std::memcpy(&shared, m_pSharedMemory->Data(), sizeof(shared));
        // The test and the first write happen under one hold of the mutex, so two programs
        // starting together can't both find 0, nor overwrite a level set in between.
        if (shared == 0) {
            LogTrace("%s - First access to shared memory...", kMethod);
            shared = kFirstAccessLevel;
            LogTrace("%s - User profile=%ld", kMethod, shared);
            std::memcpy(m_pSharedMemory->Data(), &shared, sizeof(shared));
        }
        if (!m_hMutex->Release()) RaiseError("Can't release ownership of mutex");
        return shared;
    });
}

uint32_t cAccessControl::IsActionGranted(int32_t action, std::string& text)
{
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cAccessControl::IsActionGranted", result, [&]() -> uint32_t {
        if (!m_bInitialized) RaiseError("Not initialized");
        // Set first so that a raise or an unknown action leaves a general failure text; the
        // granted and denied paths clear or replace it.
        text = m_texts.GetString(kTextFailed);
        // This refreshes the entries only. The decision below uses m_Actions and the shared level,
        // so the outcome of the check doesn't change it.
        CheckIfDatabaseChanged();
        const auto found = m_Actions.find(action);
        if (found == m_Actions.end()) return ORX_ERROR_NOT_FOUND;
        const int32_t minimumLevel = found->second;
        // A level that couldn't be read counts as 10, which is enough only for action 12. For
        // action 101, level 30 is refused and level 40 is granted.
        if (GetCurrentProfile() >= minimumLevel) {
            text.clear();
            return 0;
        }
        sAccessProfile needed;
        if (GetEntryDescription(minimumLevel, needed) != 0) RaiseError("GetEntryDescription -> failed");
        text = m_texts.GetString(kTextAccessDenied) + "\r\n" +
               platform::Format(m_texts.GetString(kTextProfileNeeded), m_texts.GetString(needed.dwNameId));
        return ORX_ERROR_ACCESS_DENIED;
    });
}

uint32_t cAccessControl::IsActionGrantedNoText(int32_t action)
{
    std::string text;
    return IsActionGranted(action, text);
}

uint32_t cAccessControl::GetEntryDescription(int32_t level, sAccessProfile& profile) const
{
    const auto found = m_Profiles.find(level);
    if (found == m_Profiles.end()) return ORX_ERROR_NOT_FOUND;
    profile = found->second;
    return 0;
}

uint32_t cAccessControl::UpdateEntry(int32_t level, bool passwordRequired, std::string_view password)
{
    std::lock_guard lock(m_csState);
    sAccessEntry entry;
    // Starting from the stored entry keeps the one byte that Set doesn't write. A rejected
    // password returns before the map changes.
    if (const auto found = m_Entries.find(level); found != m_Entries.end()) entry = found->second;
    if (!entry.Set(level, passwordRequired, password)) {
        LogError("%s - Password of profile %ld is longer than %ld characters", "cAccessControl::UpdateEntry",
                 level, sAccessEntry::kMaxPasswordChars);
        return ORX_ERROR_BAD_ARGUMENT;
    }
    m_Entries[level] = entry;
    return 0;
}

uint32_t cAccessControl::CheckIfDatabaseChanged()
{
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cAccessControl::CheckIfDatabaseChanged", result, [&]() -> uint32_t {
        std::lock_guard lock(m_csState);
        cRegistryKey key;
        if (const uint32_t opened = key.Open(platform::HKEY_LOCAL_MACHINE, kRegistryPath, platform::KEY_READ);
            opened != 0) {
            LogWarn("key.Open('%s') -> %ld", kRegistryPath, static_cast<long>(opened));
            // A key that can't be opened is not an error here: CreateDefault adds what memory
            // lacks and writes only if it added something.
            return CreateDefault();
        }
        std::string text;
        if (!key.ReadCString("UpdatedOn", text, false)) return 0;
        // An unset time means that no stored time has been taken over yet, so there is nothing to
        // compare with and the entries are read.
        if (!IsSystemTimeSet(m_UpdatedOn)) return ReadFromRegistry();
        platform::SystemTime stored{0, 0, 0, 0, 0, 0, 0, 0};
        ParseSystemTime(text, stored);
        int comparison = 0;
        if (!CompareSystemTimes(stored, m_UpdatedOn, comparison)) RaiseError("CompareSystemTime -> FALSE");
        // Equal times count as unchanged, so this instance's own write doesn't cause a reread. A
        // stored 10:00 against a remembered 09:59 of the same day does.
        return comparison > 0 ? ReadFromRegistry() : 0;
    });
}

uint32_t cAccessControl::ReadFromRegistry()
{
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cAccessControl::ReadFromRegistry", result, [&]() -> uint32_t {
        std::lock_guard lock(m_csState);
        if (!m_bInitialized) RaiseError("Not initialized");
        // Entries deleted by another program must not survive in memory. Until CreateDefault has
        // run the map may lack profiles, so m_csState stays held throughout.
        m_Entries.clear();
        cRegistryKey key;
        if (const uint32_t opened = key.Open(platform::HKEY_LOCAL_MACHINE, kRegistryPath, platform::KEY_READ);
            opened != 0) {
            LogWarn("key.Open('%s') -> %ld", kRegistryPath, static_cast<long>(opened));
            return CreateDefault();
        }
        // The loop ends at the first missing number, so with only Entry0 and Entry2 present,
        // Entry2 is not reached. Other read failures are logged and skipped, and if two texts hold
        // the same level, the later one stays.
        for (std::size_t index = 0;; ++index) {
            std::string text;
            const uint32_t read = key.QueryStringValue(EntryName(index), text);
            if (read == platform::kErrorFileNotFound) break;
            sAccessEntry entry;
            const eAccessEntryText decoded =
                read == 0 ? DecipherAccessEntry(Trimmed(text), entry) : eAccessEntryText::BadLength;
            if (decoded == eAccessEntryText::BadLength)
                LogError("Entry%ld can't be read", static_cast<long>(index));
            else if (decoded == eAccessEntryText::InvalidDigit)
                LogError("Entry%ld - invalid digit", static_cast<long>(index));
            else
                m_Entries[entry.Level()] = entry;
        }
        std::string updatedOn;
        if (key.ReadCString("UpdatedOn", updatedOn, false)) ParseSystemTime(updatedOn, m_UpdatedOn);
        // Fills in the profiles that the loop left without an entry. It may rewrite the entries
        // and set m_UpdatedOn to the time of that write, so it has to follow the parsing of the
        // stored time.
        if (const uint32_t created = CreateDefault(); created != 0)
            RaiseError("CreateDefault -> 0x%lX (%s)", created, GetErrorText(created));
        return 0;
    });
}

uint32_t cAccessControl::CreateDefault()
{
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cAccessControl::CreateDefault", result, [&]() -> uint32_t {
        std::lock_guard lock(m_csState);
        bool created = false;
        for (const sProfileRow& row : kProfiles) {
            const int32_t level = row.profile.lLevel;
            if (m_Entries.contains(level)) continue;
            if (const uint32_t updated =
                    UpdateEntry(level, row.profile.bPasswordRequired, DefaultPassword(row));
                updated != 0)
                RaiseError("UpdateEntry(%ld) -> 0x%lX (%s)", level, updated, GetErrorText(updated));
            created = true;
        }
        // One write after the loop covers all additions. With none, UpdatedOn stays as it is and
        // gives other programs no reason to reread.
        return created ? WriteToRegistry() : 0;
    });
}

uint32_t cAccessControl::WriteToRegistry()
{
    static constexpr const char* kMethod = "cAccessControl::WriteToRegistry";
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> uint32_t {
        std::lock_guard lock(m_csState);
        if (!m_bInitialized) RaiseError("Not initialized");
        if (Verbose()) LogTrace("%s ...", kMethod);
        // Everything that can fail before the registry changes is done first; the
        // values then change in one write that other programs see whole.
        std::vector<std::string> texts;
        // The map is sorted by level, so with just the seven profiles, level 10 becomes Entry0 and
        // level 70 becomes Entry6.
        for (const auto& [level, entry] : m_Entries) texts.push_back(EncipherAccessEntry(entry));
        platform::RegWriteBatch batch;
        cRegistryKey key;
        if (const uint32_t created =
                key.Create(platform::HKEY_LOCAL_MACHINE, kRegistryPath, platform::KEY_WRITE);
            created != 0)
            RaiseError("key.Create('%s') -> %ld", kRegistryPath, static_cast<long>(created));
        for (std::size_t index = 0; index < texts.size(); ++index)
            key.WriteCString(EntryName(index), texts[index], true);
        // Removes what a longer earlier list left behind: with seven texts it tries Entry7, Entry8
        // and so on until a name is missing. Otherwise ReadFromRegistry would run on into stale
        // entries.
        for (std::size_t index = texts.size();; ++index) {
            const std::string name = EntryName(index);
            const uint32_t deleted = key.DeleteValue(name);
            if (deleted == platform::kErrorFileNotFound) break;
            if (deleted != 0) RaiseError("key.DeleteValue('%s') -> %ld", name, static_cast<long>(deleted));
        }
        // One clock reading serves both the stored text and m_UpdatedOn, so the two describe the
        // same moment.
        const platform::SystemTime now = m_clock.LocalTime();
        std::string updatedOn;
        FormatSystemTime(updatedOn, now);
        key.WriteCString("UpdatedOn", updatedOn, true);
        if (const uint32_t committed = batch.Commit(); committed != 0)
            RaiseError("key.Commit('%s') -> %ld", kRegistryPath, static_cast<long>(committed));
        // Assigned only after the commit, so a failed write leaves the remembered time as it was.
        m_UpdatedOn = now;
        if (Verbose()) LogTrace("%s OK", kMethod);
        return 0;
    });
}

cAccessControl& GlobalAccessControl()
{
    // Built on the first call, with concurrent callers waiting for it; Init still has to be called
    // separately.
    static cAccessControl accessControl;
    return accessControl;
}
