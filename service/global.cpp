/*
 * Moves the service options between the registry and the one CGlobal. Load reads value by value
 * over the current members, so it can run on defaults or on values already loaded, and it calls
 * Save when the key is missing. Both start from a false result and turn it true only after the key
 * was opened or created; a single value that fails does not change that.
 */
#include "service/global.h"

#include <span>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/registry_key.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace {

// A colour is taken only when the text holds all four numbers.
void ReadColor(cRegistryKey& key, const char* name, sOSDColor& color)
{
    // Read into a temporary because a short list may fill only part of it: with three numbers the
    // count is 3, not 4, and the old colour stays whole.
    sOSDColor read{};
    if (key.ReadByteList(name, read, false) == read.size()) color = read;
}

bool WriteColor(cRegistryKey& key, const char* name, const sOSDColor& color)
{
    const int32_t values[] = {color[0], color[1], color[2], color[3]};
    return key.WriteLongList(name, values, false);
}

}  // namespace

bool CGlobal::Load()
{
    bool result = false;
    return KELT_GUARDED("CGlobal::Load", result, [&] {
        cRegistryKey key;
        if (const uint32_t opened = key.Open(platform::HKEY_LOCAL_MACHINE, kRegistryPath, platform::KEY_READ);
            opened != 0) {
            LogWarn("key.Open('%s') -> %ld", kRegistryPath, static_cast<long>(opened));
            // Only a missing key is created; after another failure, such as denied access, nothing
            // is written. The current values stay in force either way.
            if (opened == platform::kErrorFileNotFound) Save();
            return false;
        }
        key.ReadBool("OSD_Enabled", m_bOSD_Enabled, false);
        ReadColor(key, "OSD_DefaultColor", m_OSD_DefaultColor);
        ReadColor(key, "OSD_WarningColor", m_OSD_WarningColor);
        key.ReadDWord("OSD_Position", m_lOSD_Position, false);
        key.ReadBool("QuickMenu_Enabled", m_bQuickMenu_Enabled, false);
        // The level is kept by the base class, so it goes through the accessors and is set only
        // when a value was read.
        int32_t level = GetLoggingLevel();
        if (key.ReadDWord("LoggingLevel", level, false)) SetLoggingLevel(level);
        key.ReadDWord("Logging_MaxFileSize", m_lLogging_MaxFileSize, false);
        key.ReadBool("API_SendSyncedPositionOnlyIfAcceptableQualification",
                     m_bAPI_SendSyncedPositionOnlyIfAcceptableQualification, false);
        key.ReadDWord("API_LoggingLevel", m_lAPI_LoggingLevel, false);
        key.ReadBool("API_LatencyCheckEnabled", m_bAPI_LatencyCheckEnabled, false);
        key.ReadDWord("API_MaxAcceptedLatencyMs", m_lAPI_MaxAcceptedLatencyMs, false);
        int32_t codePage = 0;
        // The order of the test matters: a missing value ends it before SetAnsiCodePageNumber sees
        // the 0, so only a number that was present and refused is warned of.
        if (key.ReadDWord("AnsiCodePage", codePage, false) &&
            !platform::SetAnsiCodePageNumber(static_cast<uint32_t>(codePage)))
            LogWarn("AnsiCodePage %ld is not supported (65001 or 1252): %s stays",
                    static_cast<long>(codePage), platform::AnsiCodePage());
        return true;
    });
}

bool CGlobal::Save()
{
    bool result = false;
    return KELT_GUARDED("CGlobal::Save", result, [&] {
        cRegistryKey key;
        if (const uint32_t created =
                key.Create(platform::HKEY_LOCAL_MACHINE, kRegistryPath, platform::KEY_WRITE);
            created != 0) {
            LogWarn("key.Create('%s') -> %ld", kRegistryPath, static_cast<long>(created));
            return false;
        }
        key.WriteBool("OSD_Enabled", m_bOSD_Enabled, false);
        WriteColor(key, "OSD_DefaultColor", m_OSD_DefaultColor);
        WriteColor(key, "OSD_WarningColor", m_OSD_WarningColor);
        key.WriteDWord("OSD_Position", static_cast<uint32_t>(m_lOSD_Position), false);
        key.WriteBool("QuickMenu_Enabled", m_bQuickMenu_Enabled, false);
        key.WriteDWord("Logging_MaxFileSize", static_cast<uint32_t>(m_lLogging_MaxFileSize), false);
        return true;
    });
}

CGlobal& Global()
{
    // Built on the first call; C++ runs this construction once even when several threads arrive
    // together.
    static CGlobal global;
    return global;
}
