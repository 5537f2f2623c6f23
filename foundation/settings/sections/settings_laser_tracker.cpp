/*
 * Reads and writes the address and port of the tracker server; when the registry area cannot be
 * opened, the read returns at once and m_LaserTracker keeps what it held.
 */
#include "foundation/settings/sections/settings_laser_tracker.h"

#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"

void CKeltSettings::ReadLaserTracker()
{
    cRegistryKey key;
    if (!OpenSettingsArea(key, SettingsAreaPath("LaserTracker"), eMissingArea::Warn)) return;
    key.ReadCString("IPAddress", m_LaserTracker.sIPAddress, false);
    key.ReadUShort("IPPort", m_LaserTracker.wIPPort, false);  // 0x10000 or more counts as missing
}

void CKeltSettings::WriteLaserTracker()
{
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("LaserTracker"));
    key.WriteCString("IPAddress", m_LaserTracker.sIPAddress, false);
    key.WriteUShort("IPPort", m_LaserTracker.wIPPort, false);
}
