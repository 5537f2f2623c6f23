/*
 * Moves the reference options between m_References and the registry; when the area cannot be
 * opened, the read leaves all five as they were.
 */
#include "foundation/settings/sections/settings_references.h"

#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"

void CKeltSettings::ReadReferences()
{
    cRegistryKey key;
    if (!OpenSettingsArea(key, SettingsAreaPath("References"), eMissingArea::Warn)) return;
    key.ReadBool("MakeSound", m_References.bMakeSound, false);
    key.ReadBool("ShowBestFit", m_References.bShowBestFit, false);
    key.ReadBool("DisplayInSystemTray", m_References.bDisplayInSystemTray, false);
    key.ReadBool("DisableMacros", m_References.bDisableMacros, false);
    key.ReadDouble("MaxBestFit", m_References.dMaxBestFit, false);
}

void CKeltSettings::WriteReferences()
{
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("References"));
    key.WriteBool("MakeSound", m_References.bMakeSound, true);
    key.WriteBool("ShowBestFit", m_References.bShowBestFit, true);
    key.WriteBool("DisplayInSystemTray", m_References.bDisplayInSystemTray, true);
    key.WriteBool("DisableMacros", m_References.bDisableMacros, true);
    // The "%lf" text has six decimals: 0.1 is kept as 0.100000, and digits past the sixth do not
    // survive a write and a read.
    key.WriteDouble("MaxBestFit", m_References.dMaxBestFit, true);
}
