/*
 * Keeps the script list as sub-keys numbered from 0 without a gap. The read opens 0, 1, 2 and so
 * on until one cannot be opened, so the write has to number the entries in list order and then
 * remove the higher numbers left by a longer list.
 */
#include "foundation/settings/sections/settings_scripts.h"

#include "foundation/error_raising.h"
#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "platform/format.h"

namespace {

// The number a sub-key name gives in the form "%lu" (no sign, no leading zero).
bool ScriptNumber(const std::string& name, std::size_t& number)
{
    // Nine digits at most keep the number below 1,000,000,000, so the sum cannot overflow even a
    // 32-bit size_t. "0" is accepted, "01" is refused.
    if (name.empty() || name.size() > 9 || (name.size() > 1 && name[0] == '0')) return false;
    number = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

}  // namespace

std::vector<sScriptSettings> DefaultScripts()
{
    return {{"Certification", "Certification\\ISO 10360 Step Bar.sc"}};
}

void CKeltSettings::ReadScripts()
{
    const std::string path = SettingsAreaPath("Scripts");
    cRegistryKey key;
    if (!OpenSettingsArea(key, path, eMissingArea::Warn)) return;
    for (std::size_t n = 0; n < kMaxScripts; ++n) {
        cRegistryKey script;
        if (script.Open(platform::HKEY_LOCAL_MACHINE, platform::Format("%s\\%ld", path, n),
                        platform::KEY_READ) != 0)
            break;
        // The current list is dropped only once sub-key 0 has been opened; an area without it
        // leaves the list, such as the defaults, in place.
        if (n == 0) m_Scripts.clear();
        sScriptSettings entry;
        script.ReadCString("Description", entry.sDescription, true);
        script.ReadCString("ScriptName", entry.sScriptName, true);
        m_Scripts.push_back(std::move(entry));
    }
}

void CKeltSettings::WriteScripts()
{
    const std::string path = SettingsAreaPath("Scripts");
    cRegistryKey key;
    CreateSettingsArea(key, path);
    for (std::size_t n = 0; n < m_Scripts.size(); ++n) {
        cRegistryKey script;
        uint32_t error = script.Create(platform::HKEY_LOCAL_MACHINE, platform::Format("%s\\%lu", path, n),
                                       platform::KEY_WRITE);
        if (error != 0) RaiseError("key.Create('%s') -> %ld", path, error);
        script.WriteCString("Description", m_Scripts[n].sDescription, true);
        script.WriteCString("ScriptName", m_Scripts[n].sScriptName, true);
    }
    // Numbered sub-keys past the list would come back as scripts at the next read.
    std::vector<std::string> names;
    uint32_t error = key.EnumSubKeys(names);
    if (error != 0) RaiseError("key.EnumSubKeys('%s') -> %ld", path, error);
    for (const std::string& name : names) {
        std::size_t number = 0;
        // With two scripts in the list, sub-keys 2 and 3 are deleted, 0 and 1 stay, and a name
        // that is not a plain number is left alone.
        if (!ScriptNumber(name, number) || number < m_Scripts.size()) continue;
        error = key.DeleteSubKey(name);
        if (error != 0) RaiseError("key.DeleteSubKey('%s\\%s') -> %ld", path, name, error);
    }
}
