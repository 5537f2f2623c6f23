/*
 * Moves five on/off options between m_Tavero and the registry, in an area nested one level deeper,
 * under WinKelt. The value names, the spelling "IgnorSmartProbe" included, are storage keys:
 * changing one in a single place would cut the read off from what the write stored.
 */
#include "foundation/settings/sections/settings_tavero.h"

#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"

void CKeltSettings::ReadTavero()
{
    cRegistryKey key;
    if (!OpenSettingsArea(key, SettingsAreaPath("WinKelt\\Tavero"), eMissingArea::Warn)) return;
    key.ReadBool("AlwaysLoadArmspecs", m_Tavero.bAlwaysLoadArmspecs, false);
    key.ReadBool("IgnorSmartProbe", m_Tavero.bIgnorSmartProbe, false);
    key.ReadBool("ForceProbe", m_Tavero.bForceProbe, false);
    key.ReadBool("LightOn", m_Tavero.bLightOn, false);
    key.ReadBool("OverlimitSound", m_Tavero.bOverlimitSound, false);
}

void CKeltSettings::WriteTavero()
{
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("WinKelt\\Tavero"));
    key.WriteBool("AlwaysLoadArmspecs", m_Tavero.bAlwaysLoadArmspecs, true);
    key.WriteBool("IgnorSmartProbe", m_Tavero.bIgnorSmartProbe, true);
    key.WriteBool("ForceProbe", m_Tavero.bForceProbe, true);
    key.WriteBool("LightOn", m_Tavero.bLightOn, true);
    key.WriteBool("OverlimitSound", m_Tavero.bOverlimitSound, true);
}
