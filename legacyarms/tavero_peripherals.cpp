/*
 * Plays the arm's sounds, builds its status texts and runs the set-up window. The status text
 * comes from the snapshot record under m_csSnapshot and is refused while m_bCommunicationOK is
 * false. The set-up values are members guarded by m_csSetup: DisplaySetup gives a copy to a window
 * on its own thread, and that thread passes the answer to ApplySetup, which updates the members,
 * then the settings, then the light outputs.
 */
#include <chrono>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_values.h"
#include "platform/text.h"

namespace {
constexpr uint32_t kTextAxesNotReset = 30042;
constexpr uint32_t kTextNoProbe = 30023;
constexpr uint32_t kTextForcedProbe = 30024;
constexpr uint32_t kTextProbeUnknown = 30057;
constexpr uint32_t kStatusMessageCode = 113;
}  // namespace

// The field needs room for units + 1 code units: the text is cut to units and the terminator goes
// after it. With units 100, a text of 120 units keeps the first 100 and the zero lands at index
// 100.
void CTavero::WriteWide(char16_t* field, std::size_t units, const std::string& text)
{
    std::u16string wide = platform::Utf8ToUtf16(text);
    if (wide.size() > units) wide.resize(units);
    std::copy(wide.begin(), wide.end(), field);
    field[wide.size()] = u'\0';
}

ResultCode CTavero::GetAxesResetStatus(std::array<uint32_t, 8>& states)
{
    std::lock_guard armLock(m_csArm);
    // Cleared before the null check and set again only after a full read, so a missing arm or a
    // failed report leaves StatusText returning ORX_ERROR_NOT_INITIALIZED.
    m_bCommunicationOK = false;
    if (m_pArm == nullptr) return ORX_ERROR_NOT_INITIALIZED;
    if (!m_pArm->GetSystemReport(CVelcx::OLD_DATA, 0)) {
        m_pArm->CloseConnection();
        return ORX_ERROR_UNKNOWN;
    }
    for (std::size_t i = 0; i < states.size(); ++i) states[i] = m_pArm->m_Axes[i].dwResetState;
    m_bCommunicationOK = true;
    return 0;
}

ResultCode CTavero::SpeakerCustomSound(uint32_t frequency, uint32_t duration, uint32_t, uint32_t)
{
    {
        // The lock ends with this block, so the sleep below does not keep other threads from the
        // arm.
        std::lock_guard armLock(m_csArm);
        if (m_pArm == nullptr) return ORX_ERROR_NOT_INITIALIZED;
        m_pArm->SpeakerSound(frequency, duration != 0 ? duration : 10);
    }
    // The arm plays the tone while it goes on; the slow arm type needs longer.
    const uint32_t pause = duration != 0 ? duration / 2 : 5;
    // A duration of 100 gives a pause of 50, or 250 on arm type 19; a duration of 0 is played as
    // 10 and gives 5 or 25.
    m_context.clock.Sleep(m_nArmTypeCode == 19 ? pause * 5 : pause);
    return 0;
}

ResultCode CTavero::SpeakerSound(uint32_t id, uint32_t)
{
    const std::optional<sTaveroSound> sound = TaveroSound(id);
    if (!sound) return ORX_ERROR_UNSUPPORTED_VALUE;
    return SpeakerCustomSound(sound->dwFrequency, sound->dwDuration, 100, 0);
}

ResultCode CTavero::GetStatusText(bool& show, std::string& text, uint32_t& iconCode)
{
    std::lock_guard snapshotLock(m_csSnapshot);
    return StatusText(*m_pSnapshot, show, text, iconCode);
}

// The first condition that holds decides the text, so the order of the branches is the priority. A
// mounted probe with a non-negative qualification and no forced id leaves show false, and only the
// shown message gives a nonzero code. When communication is down, the outputs keep the caller's
// values.
ResultCode CTavero::StatusText(const sMachineState& record, bool& show, std::string& text, uint32_t& code)
{
    if (!m_bCommunicationOK) return ORX_ERROR_NOT_INITIALIZED;
    show = false;
    text.clear();
    code = 0;
    const cTransEngine& trans = GlobalTransEngine();
    if (record.ArmInfo.bAllAxesReset == 0) {
        show = true;
        text = trans.GetString(kTextAxesNotReset);
    } else if (m_StatusMessage.bShown) {
        show = true;
        text = m_StatusMessage.strText;
        code = kStatusMessageCode;
    } else if (record.ProbeInfo.qwProbeId == 0) {
        show = true;
        text = trans.GetString(kTextNoProbe);
    } else if (m_bProbeMounted) {
        float qualification = 0;
        // dwProbeWord holds the bits of a float, so they are copied and not converted: 0xBF800000
        // reads as -1.0, which counts as not calibrated.
        std::memcpy(&qualification, &record.ProbeInfo.dwProbeWord, sizeof qualification);
        if (qualification < 0) {
            show = true;
            text = "Probe not calibrated!";
        } else if (m_qwForcedProbeId != 0) {
            show = true;
            text = trans.GetString(kTextForcedProbe);
        }
    } else {
        show = true;
        text = trans.GetString(kTextProbeUnknown);
    }
    return 0;
}

ResultCode CTavero::GetPowerStatusText(std::string& text)
{
    std::lock_guard snapshotLock(m_csSnapshot);
    text = std::to_string(m_pSnapshot->ArmInfo.btPowerCode);
    return 0;
}

ui::sTaveroSetupValues CTavero::SetupValues() const
{
    std::lock_guard lock(m_csSetup);
    return {m_nIgnoreSmartProbes,  m_nForceProbe,      m_nSetupValue,
            m_bAlwaysLoad ? 1 : 0, m_bLightOn ? 1 : 0, m_bOverlimitSound ? 1 : 0};
}

bool CTavero::DisplaySetup()
{
    LogInfo("CTavero::DisplaySetup");
    if (m_Options.pDialogs == nullptr) {
        LogWarn("The arm set-up window cannot be shown: the set-up stays as it is");
        return true;
    }
    std::lock_guard lock(m_csSetup);
    if (m_Setup.valid() && m_Setup.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return true;
    ui::ITaveroDialogs* dialogs = m_Options.pDialogs;
    const ui::sTaveroSetupValues values{m_nIgnoreSmartProbes,  m_nForceProbe,      m_nSetupValue,
                                        m_bAlwaysLoad ? 1 : 0, m_bLightOn ? 1 : 0, m_bOverlimitSound ? 1 : 0};
    // The window is waited for on a thread of its own, so that neither the main
    // loop nor a request waits for the operator.
    m_Setup = std::async(std::launch::async, [this, dialogs, values] {
        if (const std::optional<ui::sTaveroSetupValues> answer = dialogs->RunSetup(values))
            ApplySetup(*answer);
    });
    return true;
}

void CTavero::ApplySetup(const ui::sTaveroSetupValues& values)
{
    {
        std::lock_guard lock(m_csSetup);
        m_nIgnoreSmartProbes = values.nIgnoreSmartProbes;
        m_nForceProbe = values.nForceProbe;
        m_nSetupValue = values.nSetupValue;
        m_bAlwaysLoad = values.nAlwaysLoad != 0;
        m_bLightOn = values.nLightsOn != 0;
        m_bOverlimitSound = values.nOverlimitSound != 0;
    }
    {
        // This lock is taken after m_csSetup is released, and the settings are written after both
        // are free.
        std::lock_guard settingsLock(m_context.settings.Lock());
        m_context.settings.m_Tavero.bAlwaysLoadArmspecs = values.nAlwaysLoad != 0;
        m_context.settings.m_Tavero.bLightOn = values.nLightsOn != 0;
        m_context.settings.m_Tavero.bOverlimitSound = values.nOverlimitSound != 0;
    }
    m_context.settings.Write(SETTINGS_AREA_TAVERO, 0);
    ApplyLightOutputs();
}
