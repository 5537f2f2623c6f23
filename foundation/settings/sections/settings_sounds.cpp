/*
 * Moves the four sound file names between m_Sounds and the registry; the value names in the read
 * and the write must stay the same, and when the area cannot be opened the read leaves the names
 * as they were.
 */
#include "foundation/settings/sections/settings_sounds.h"

#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"

void CKeltSettings::ReadSounds()
{
    cRegistryKey key;
    if (!OpenSettingsArea(key, SettingsAreaPath("Sounds"), eMissingArea::Warn)) return;
    key.ReadCString("AxisReset", m_Sounds.sAxisReset, false);
    key.ReadCString("ArmReset", m_Sounds.sArmReset, false);
    key.ReadCString("Warning", m_Sounds.sWarning, false);
    key.ReadCString("Default", m_Sounds.sDefault, false);
}

void CKeltSettings::WriteSounds()
{
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("Sounds"));
    key.WriteCString("AxisReset", m_Sounds.sAxisReset, true);
    key.WriteCString("ArmReset", m_Sounds.sArmReset, true);
    key.WriteCString("Warning", m_Sounds.sWarning, true);
    key.WriteCString("Default", m_Sounds.sDefault, true);
}
