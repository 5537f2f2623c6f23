#pragma once
// Stores the Arm area where a failed write must not stop the caller: the raised
// reason and "KeltSettings.WriteArm -> FALSE" are logged as errors and the caller
// goes on with the values in memory.

#include <cstdint>

class CKeltSettings;

// True when the area was written.
bool WriteArmSettingsLogged(CKeltSettings& settings, uint32_t armGroups);
