/*
 * Holds the state of a reminder prompt and turns the operator's choice into a stored keep-silent
 * policy. OnInitDialog loads the texts and selects the warning option; the two option handlers and
 * SelectEntry then change the state in memory only. Both closing buttons go through StoreSettings,
 * which works out the policy, changes the shared settings under their lock and writes them out. If
 * that fails, the button returns 0 and the prompt remains open.
 */
#include "references/calibration_reminder_prompt.h"

#include "foundation/error_raising.h"
#include "foundation/operator/error_box.h"
#include "foundation/settings/arm_settings_store.h"
#include "foundation/system_time.h"
#include "foundation/translation/trans_engine.h"

namespace {

constexpr uint32_t kTextQuestion = 15605;
// The keep-quiet choices, in the order of the list.
constexpr std::array<uint32_t, cOrlantCalibrateDlg::kEntryCount> kTextEntries = {15600, 15601, 15602, 15603,
                                                                                 15604};
constexpr uint32_t kTextChooseEntry = 15606;

}  // namespace

cOrlantCalibrateDlg::cOrlantCalibrateDlg(CKeltSettings& settings, platform::Clock& clock,
                                         ui::IMessageBox* messageBox)
    : m_settings(settings), m_clock(clock), m_pMessageBox(messageBox)
{
}

bool cOrlantCalibrateDlg::OnInitDialog()
{
    bool result = false;
    ui::cErrorBox errorBox(m_pMessageBox);
    return KELT_GUARDED("cOrlantCalibrateDlg::OnInitDialog", result, errorBox.Policy(), [&] {
        const cTransEngine& trans = GlobalTransEngine();
        m_strQuestion = trans.GetString(kTextQuestion);
        // The position in the list is the number that StoreSettings switches on, so texts and
        // cases must keep the same order.
        for (std::size_t i = 0; i < kTextEntries.size(); ++i) m_Entries[i] = trans.GetString(kTextEntries[i]);
        m_bWarnEveryTime = true;
        // The handler also clears the other option and disables the list, so the starting state
        // equals that after a click.
        OnBnClickedWarnEveryTime();
        return true;
    });
}

// The two handlers keep the options mutually exclusive. A selected entry is remembered here, but
// StoreSettings ignores it while this option is set.
void cOrlantCalibrateDlg::OnBnClickedWarnEveryTime()
{
    m_bWarnEveryTime = true;
    m_bKeepQuiet = false;
    m_bEntryListEnabled = false;
}

void cOrlantCalibrateDlg::OnBnClickedKeepQuiet()
{
    m_bKeepQuiet = true;
    m_bWarnEveryTime = false;
    m_bEntryListEnabled = true;
}

void cOrlantCalibrateDlg::SelectEntry(int index)
{
    // An index outside the list, such as 5, becomes -1 and is then treated as no choice.
    m_nSelectedEntry = index >= 0 && index < kEntryCount ? index : -1;
}

int cOrlantCalibrateDlg::OnBnClickedCalibrate()
{
    return StoreSettings() ? kIdCalibrate : 0;
}

int cOrlantCalibrateDlg::OnBnClickedContinue()
{
    return StoreSettings() ? kIdContinue : 0;
}

bool cOrlantCalibrateDlg::StoreSettings()
{
    bool result = false;
    ui::cErrorBox errorBox(m_pMessageBox);
    return KELT_GUARDED("cOrlantCalibrateDlg::StoreSettings", result, errorBox.Policy(), [&] {
        // The result is collected in local variables first, so an error in the choice or the date
        // leaves the settings unchanged.
        eKeepSilentPolicy policy = KEEP_SILENT_NO;
        platform::SystemTime until{};
        bool dated = false;
        if (!m_bWarnEveryTime) {
            switch (m_nSelectedEntry) {
                case 0:
                    policy = KEEP_SILENT_UNTIL_NEW_PROBE;
                    break;
                case 1:
                    policy = KEEP_SILENT_UNTIL_NEW_ARM;
                    break;
                case 2:
                case 3: {
                    const uint32_t unit = m_nSelectedEntry == 2 ? TIME_UNIT_DAY : TIME_UNIT_WEEK;
                    // The period counts from the moment of storing, not from when the prompt
                    // opened. Entry 2 adds one day and entry 3 one week.
                    const bool converted = AddToSystemTime(m_clock.LocalTime(), unit, 1, until);
                    RaiseIfFailed(!converted, "bretcode != FALSE");
                    policy = KEEP_SILENT_UNTIL_DATE;
                    dated = true;
                    break;
                }
                case 4:
                    policy = KEEP_SILENT_INDEFINITELY;
                    break;
                default:
                    // Set before the raise, which leaves the function, so that the prompt can put
                    // the focus on the list.
                    m_bEntryListFocus = true;
                    RaiseError("%s", GlobalTransEngine().GetString(kTextChooseEntry));
            }
        }
        {
            // The inner block makes policy and date change together for other users of the lock,
            // and releases it before the settings are written.
            std::lock_guard lock(m_settings.Lock());
            m_settings.m_Arm.eKeepSilentPolicyValue = policy;
            // Policies without a date leave the stored date as it was, so it has meaning only
            // together with KEEP_SILENT_UNTIL_DATE.
            if (dated) m_settings.m_Arm.stKeepSilentUntil = until;
        }
        WriteArmSettingsLogged(m_settings, ARM_SETTINGS_ALL);
        return true;
    });
}
