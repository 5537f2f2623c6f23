/*
 * Runs the Arm write under a guard, so that a raised error becomes a log entry and a false result
 * for the caller.
 */
#include "foundation/settings/arm_settings_store.h"

#include "foundation/error_raising.h"
#include "foundation/settings/kelt_settings.h"

bool WriteArmSettingsLogged(CKeltSettings& settings, uint32_t armGroups)
{
    // The raised reason is logged as it stands, without a method.
    class cReasonLog : public IGuardShow {
    public:
        // Logged through "%s", so a percent sign in the reason is not taken as a format.
        void ShowRaised(const std::string& text) override { LogError("%s", text); }
        void ShowUnknown() override {}
    } reasonLog;
    bool written = false;
    written = KELT_GUARDED("WriteArmSettingsLogged", written,
                           sGuardPolicy{.show = &reasonLog, .bLog = false, .bRaisedOnly = true},
                           [&] { return settings.WriteArm(armGroups); });
    if (!written) LogError("KeltSettings.WriteArm -> FALSE");
    return written;
}
