#include "foundation/settings/arm_settings_store.h"

#include "foundation/error_raising.h"
#include "foundation/settings/kelt_settings.h"

bool WriteArmSettingsLogged(CKeltSettings& settings, uint32_t armGroups)
{
    bool written = false;
    try {
        written = settings.WriteArm(armGroups);
    } catch (const cRaisedError& e) {
        LogError("%s", e.what());
    }
    if (!written) LogError("KeltSettings.WriteArm -> FALSE");
    return written;
}
