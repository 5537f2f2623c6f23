// COrx: the arm's power status and battery warnings, the idle switch-off and the
// temperature compensation of the kinematic model.
#include <array>
#include <cstddef>

#include "arm/mover/orx.h"
#include "foundation/translation/trans_engine.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace {

// Indexes of the power values in the status message.
constexpr std::size_t kBatteryLevelKnown = 0;
constexpr std::size_t kBatteryLevel = 1;
constexpr std::size_t kPowerSource = 2;

// Bits tested in the mother board's byStatusFlags. Several can be set at once: 0x05 means on mains
// with a battery level reported.
constexpr uint8_t kOnMains = 0x01;
constexpr uint8_t kOnSecondSource = 0x02;
constexpr uint8_t kBatteryLevelReported = 0x04;

constexpr uint32_t kMaxLowBatterySounds = 100;
constexpr uint32_t kLowBatterySoundPeriodMs = 120000;
constexpr int32_t kWarningLevel = 10;
constexpr int32_t kCriticalLevel = 7;
constexpr uint32_t kAskAgainAfterMs = 500;
constexpr uint32_t kQuestionFlags = 0x4 | 0x30 | 0x10000;  // yes/no, warning, in front
constexpr int kAnswerNo = 7;

constexpr uint8_t kPowerOffVariable = 3;

}  // namespace

// Turns the mother board's flags and battery level into the power values and warning of
// m_StatusMessage, then sounds or asks if the battery is low. It reads the status already fetched,
// so GetStatus has to come first, as in PreparePCMM.
void COrx::UpdatePowerStatus()
{
    // Handled first, because it may set or clear m_bBatteryQuestionAgain and m_bArmSwitchedOff,
    // which decide below whether to ask.
    ApplyBatteryAnswer();
    sStatusMessage& power = m_StatusMessage;
    if (!m_pMotherboard->IsPowerInfoAvailable()) {
        // Without power information the arm is taken as running on source 1, so no warning is
        // shown.
        power.nValues[kPowerSource] = 1;
        power.bShown = false;
        power.strText.clear();
        power.nValues[kBatteryLevelKnown] = 0;
        power.nValues[kBatteryLevel] = 0;
        return;
    }
    const sBoardInfo* mother = m_pMotherboard->GetMotherBoardData();
    // The message keeps its previous content when there is no mother board data.
    if (mother == nullptr) return;
    const uint8_t flags = mother->mother.byStatusFlags;
    // The second source wins over mains: flags 0x03 give 2, 0x01 gives 1, and neither bit gives 3,
    // which is battery operation for the question below.
    const int32_t source = (flags & kOnSecondSource) != 0 ? 2 : (flags & kOnMains) != 0 ? 1 : 3;
    int32_t level = 0;
    bool known = false;
    if ((flags & kBatteryLevelReported) != 0) {
        level = m_pMotherboard->GetBatteryPercentage();
        // A reported level of 0 counts as unknown.
        known = level > 0;
    }
    power.nValues[kPowerSource] = source;
    power.nValues[kBatteryLevel] = level;
    power.nValues[kBatteryLevelKnown] = known ? 1 : 0;

    // Off mains, only a known level of at least 10 prevents the warning. Flags 0x04 with level 9
    // warn with text 30030, level 10 does not warn, and flags 0x00 warn with text 30031.
    const bool warning = (flags & kOnMains) == 0 && !(known && level >= kWarningLevel);
    power.bShown = warning;
    power.strText = !warning ? std::string() : GlobalTransEngine().GetString(known ? 30030 : 30031);
    if (!warning) {
        // dwKind counts the sounds of the current warning. Clearing it makes the next warning
        // sound at once.
        power.dwKind = 0;
        power.Stopwatch.Reset();
    } else if (power.dwKind < kMaxLowBatterySounds) {
        // The first sound comes at once, later ones after more than 120000 ms, and after 100
        // sounds the warning stays silent. The stopwatch is started only when a sound is played,
        // so the period runs from the last sound.
        power.Stopwatch.Stop();
        if (power.dwKind == 0 || power.Stopwatch.GetElapsed(false) > kLowBatterySoundPeriodMs) {
            SpeakerSound(KELT_LOW_BATTERY_SOUND, 0);
            power.Stopwatch.Start();
            ++power.dwKind;
        }
    }

    if (level < kCriticalLevel && source == 3 && !m_bArmSwitchedOff && !m_bBatteryQuestionAgain)
        m_BatteryQuestion.Ask(m_context.pMessageBox, GlobalTransEngine().GetString(30107), "KeltService",
                              kQuestionFlags);
}

// Acts on an answer once the operator has given one, without waiting for it. Answer 7 switches the
// arm off; another answer sets m_bBatteryQuestionAgain, which holds back the question in
// UpdatePowerStatus for at least 500 ms until the status is checked again here.
void COrx::ApplyBatteryAnswer()
{
    if (const std::optional<int> answer = m_BatteryQuestion.TakeAnswer()) {
        if (*answer == kAnswerNo) {
            LogWarn("User doesn't want to plug-in AC Adapter and shut off the arm");
            LogWarn("Arm has been instructed to shut down immediately -> Power-Off...");
            SwitchArmOff();
            m_context.clock.Sleep(500);
            return;
        }
        LogInfo("User wants to plug-in AC Adapter and continue with current operation");
        m_bBatteryQuestionAgain = true;
        m_swBatteryAnswer.Start();
    }
    if (!m_bBatteryQuestionAgain) return;
    m_swBatteryAnswer.Stop();
    if (m_swBatteryAnswer.GetElapsed(false) < kAskAgainAfterMs) return;
    m_bBatteryQuestionAgain = false;
    // Asked again until the adapter is plugged in (or the status cannot be read).
    const sBoardInfo* mother = m_pMotherboard->GetStatus() ? m_pMotherboard->GetMotherBoardData() : nullptr;
    if (mother == nullptr || (mother->mother.byStatusFlags & kOnMains) != 0) return;
    m_BatteryQuestion.Ask(m_context.pMessageBox, GlobalTransEngine().GetString(30107), "KeltService",
                          kQuestionFlags);
}

// Sets power-off variable 3 on the mother board. m_bArmSwitchedOff is set only after that
// succeeded, as it stops further battery questions.
void COrx::SwitchArmOff()
{
    const uint8_t on[1] = {1};
    if (!m_pMotherboard->SetVariable(kPowerOffVariable, on)) {
        const uint32_t code = m_pMotherboard->GetLastErrorCode();
        RaiseError("m_pMotherboard->SetVariable -> 0x%lX (%s)", code, ::GetErrorText(code));
    }
    m_bArmSwitchedOff = true;
}

// Switches off an idle arm, for the four KX7 models only and only when the setting is enabled with
// a time other than 0.
void COrx::PowerManagement()
{
    bool done = false;
    KELT_GUARDED("COrx::PowerManagement", done, [&] {
        const int32_t model = m_nArmModel;
        if (model != ARM_MODEL_KX7 && model != ARM_MODEL_KX7SI && model != ARM_MODEL_KX7SE &&
            model != ARM_MODEL_KX7SEI)
            return;
        const sArmSettings arm = m_context.settings.Copy(&CKeltSettings::m_Arm);
        if (!arm.bPowerManagement_SwitchOffEnabled || arm.dwPowerManagement_SwitchOffTime == 0) return;
        // IdleTime is in milliseconds and the division drops the rest: 599999 gives 9 minutes, so
        // a limit of 10 is reached at 600000.
        const uint32_t idleMinutes = m_Idle.IdleTime / 60000;
        if (idleMinutes < arm.dwPowerManagement_SwitchOffTime) return;
        LogInfo("Arm has been idle for %lu minutes -> Powering-Off...", idleMinutes);
        SwitchArmOff();
    });
}

// Returns true also when no compensation is wanted; false means that a model is absent or refused
// the temperatures.
bool COrx::ApplyTempComp()
{
    bool result = false;
    return KELT_GUARDED("COrx::ApplyTempComp", result, [&] {
        const sPositionRecord& position = m_pLive->Position;
        if (m_context.settings.Copy(&CKeltSettings::m_Arm).dwTempComp_Enabled == 0) return true;
        // The models are compensated only for a position with button 1 pressed or one of these
        // flag bits set.
        if (position.btButtons[1] == 0 && (position.dwPositionFlags & 0x0A000002) == 0) return true;
        std::array<float, kinematics::kTemperatureCount> temperatures{};
        // The 20 temperature bytes from offset 22512 (mother board, then encoders).
        const auto* bytes = reinterpret_cast<const uint8_t*>(&position) +
                            offsetof(sPositionRecord, btMotherBoardTemperatures);
        // A byte holds half units, so 51 becomes 25.5; 255 is replaced by 0.
        for (std::size_t i = 0; i < temperatures.size(); ++i)
            temperatures[i] = bytes[i] == 255 ? 0.0f : static_cast<float>(bytes[i]) * 0.5f;
        const sArmInfo& arm = m_pLive->ArmInfo;
        const auto model = static_cast<uint32_t>(arm.nArmModel);
        // Held until the return, so that the arm model and the probe model are compensated under
        // one lock.
        std::lock_guard modelLock(m_csKinetra);
        KELT_RAISE_UNLESS(m_pKinetra != nullptr);
        kinematics::cArmModel* armModel = Model().GetCurrentArmModel();
        if (armModel == nullptr) return false;
        if (armModel->TempComp(model, arm.dwVolume, arm.dwEncoderBoardCount, temperatures) != 0) return false;
        kinematics::cProbeModel* probeModel = Model().GetCurrentProbeModel();
        if (probeModel == nullptr) return false;
        return probeModel->TempComp(model, arm.dwVolume, arm.dwEncoderBoardCount, temperatures) == 0;
    });
}
