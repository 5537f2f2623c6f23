#pragma once
// The installation's identifier in the registry, with which self-monitoring
// starts (the installer writes it).

#include "foundation/registry_key.h"

namespace testsupport {

inline constexpr const char* kInstallationGUID = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";

// Writes the identifier; false when the registry refused it.
inline bool WriteInstallationGUID()
{
    cRegistryKey general;
    if (general.Create(platform::HKEY_LOCAL_MACHINE, "Software\\Halvik\\Kelt\\General") != 0) return false;
    const bool written = general.WriteCString("Kelt Installation GUID", kInstallationGUID, true);
    general.Close();
    return written;
}

}  // namespace testsupport
