// COrx: the checks of each solved sample: the measurement conditions of the
// selected profile and the joints' limits.
#include <array>
#include <cstring>
#include <vector>

#include "arm/mover/orx.h"
#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace {

// Position flags that mark a triggered measurement.
constexpr uint32_t kTriggeredMeasurement = 0x0A000002;
// Set by the joint limit check in place of kPositionValid, when a joint is beyond its limits and
// the settings don't allow measuring there.
constexpr uint32_t kJointOverLimit = 0x800;
constexpr uint32_t kIndicatorJointOverLimit = 10800;
constexpr uint32_t kWithinLimitsColour = 0x0AF00A;
constexpr uint32_t kHomePosition = 1;

}  // namespace

// The guarded body returns true whether the conditions hold or not. What a caller sees of an unmet
// condition is the cleared kPositionValid flag, the display text and the sound, each under its own
// setting.
bool COrx::CheckIfConditionsAreMet()
{
    const sArmSettings settings = m_context.settings.Copy(&CKeltSettings::m_Arm);
    sPositionRecord& position = m_pLive->Position;
    // A press is counted only on the change from 0 to 1, so holding the button down doesn't repeat
    // the check. GetData stores the previous buttons just before it solves the new sample.
    const bool secondButtonPressed = m_PreviousButtons[1] == 0 && position.btButtons[1] == 1;
    if (!settings.bProfileManagement_Enabled ||
        (!secondButtonPressed && (position.dwPositionFlags & kTriggeredMeasurement) == 0))
        return true;
    // A failing check fails every cycle: its reason is logged and shown once; an
    // unknown exception is only logged.
    class cConditionsWarning : public IGuardShow {
    public:
        explicit cConditionsWarning(COrx& mover) : m_mover(mover) {}
        void ShowRaised(const std::string& text) override { m_mover.ShowWarning(text); }
        void ShowUnknown() override {}

    private:
        COrx& m_mover;
    } warning(*this);
    bool result = false;
    return KELT_GUARDED(
        "COrx::CheckIfConditionsAreMet", result,
        sGuardPolicy{.show = &warning, .pLastRaisedText = &m_strLastConditionsError}, [&] {
            // The record starts as zeros and is filled by offset: the axis count at 0, the solved
            // pose at 4, 96 bytes of probe position right after the pose, and the temperature in
            // the last four bytes. Bytes between these stay zero.
            std::array<std::byte, kinematics::kConditionsRecordBytes> record{};
            const uint32_t axes = m_pLive->ArmInfo.dwEncoderBoardCount;
            std::memcpy(record.data(), &axes, sizeof axes);
            std::memcpy(record.data() + 4, &position.stCurrentPose, sizeof(sSolvedPose));
            std::memcpy(record.data() + 4 + sizeof(sSolvedPose), position.dProbePosition, 96);
            const sBoardInfo* mother = m_Boards.mother;
            const uint8_t byte = mother != nullptr ? mother->mother.byExternalTemperature : 255;
            // The byte counts in half units, so 50 becomes 25.0. The value 255, also used when
            // there is no motherboard entry, stands for no reading and becomes 0.0.
            const float temperature = byte == 255 ? 0.0f : static_cast<float>(byte) * 0.5f;
            std::memcpy(record.data() + kinematics::kConditionsRecordBytes - 4, &temperature,
                        sizeof temperature);

            bool met = true;
            std::string message;
            {
                // The lock covers only the work with the model. It is released at the end of this
                // block, before the display and sound calls below.
                std::lock_guard modelLock(m_csKinetra);
                KELT_RAISE_UNLESS(m_pKinetra != NULL);
                kinematics::MeasurementConditions conditions;
                ResultCode code = kinematics::ReadMeasurementConditions(record, conditions);
                if (code == 0) code = Model().CheckMeasurementConditions(conditions, met, message);
                if (code != 0)
                    RaiseError("m_pKinetra->CheckMeasurementConditions (0x%lx, %s)", code,
                               ::GetErrorText(code));
            }
            // The check itself ran, so the remembered failure is dropped. If the same failure
            // comes back later, it is reported as a new one.
            m_strLastConditionsError.clear();
            if (met) return true;
            if (settings.bProfileManagement_DisplayWarningIfConditionsNotMet && m_context.bOSD_Enabled)
                ShowOnDisplay(message, m_context.dwOSD_DefaultColor);
            if (settings.bProfileManagement_InvalidateMeasurementIfConditionsNotMet)
                position.dwPositionFlags &= ~kPositionValid;
            if (settings.bProfileManagement_PlayASoundIfConditionsNotMet)
                SpeakerSound(KELT_CONDITIONS_NOT_MET_SOUND, 0);
            return true;
        });
}

bool COrx::CheckIfEncodersAreOverLimit()
{
    bool result = true;
    return KELT_GUARDED("COrx::CheckIfEncodersAreOverLimit", result, [&] {
        sPositionRecord& position = m_pLive->Position;
        // A specs reload beside the read rewrites the limits under the model lock.
        kinematics::sAssemblyData limits;
        {
            std::lock_guard modelLock(m_csKinetra);
            // Without assembly data there are no limits to compare with, so the flags, the home
            // state and m_bOverLimit keep their values.
            if (!m_bAssemblyDataValid) return true;
            limits = m_AssemblyData;
        }
        // An unsolved pose has no usable angles. Leaving here also keeps the last home state and
        // over-limit state instead of reporting a return within the limits.
        if (position.stCurrentPose.dwSolved == 0) return true;
        const uint32_t axes = std::min<uint32_t>(m_dwEncoderBoardCount, kinematics::kMaxAxes);
        // Angles and limits are both in radians.
        std::vector<uint32_t> over;
        for (uint32_t i = 0; i < axes; ++i) {
            const float upper = limits.fUpperLimits[i];
            const float lower = limits.fLowerLimits[i];
            // A zero on either side means that the axis has no limit pair, and it is then never
            // listed as over its limit.
            if (upper == 0 || lower == 0) continue;
            const double angle = JointAngle(position.stCurrentPose, i);
            if (angle < lower || angle > upper) over.push_back(i);
        }
        // The folded rest position puts exactly axes 2 and 4 beyond their limits.
        m_dwHomePositionState = m_dwEncoderBoardCount <= 5                         ? 0
                                : over.size() == 2 && over[0] == 1 && over[1] == 3 ? kHomePosition
                                                                                   : 2;

        const sArmSettings settings = m_context.settings.Copy(&CKeltSettings::m_Arm);
        if (!settings.bStops_Enabled) {
            // Clearing the state here means that a joint still beyond its limit is announced
            // afresh once the stops are enabled again.
            m_bOverLimit = false;
            return true;
        }
        const bool overLimit = !over.empty();
        // This must come before the comparison below: the flags belong to one sample and are
        // changed for each sample over the limit, while sounds and texts follow only a change of
        // state.
        if (overLimit && !settings.bStops_AllowMeasurement)
            position.dwPositionFlags = (position.dwPositionFlags & ~kPositionValid) | kJointOverLimit;
        if (overLimit == m_bOverLimit) return true;
        m_bOverLimit = overLimit;
        const cTransEngine& trans = GlobalTransEngine();
        if (overLimit) {
            // The folded rest position is not announced. m_bOverLimit is already set at this
            // point, so the following cycles don't count as a change either.
            if (m_dwHomePositionState == kHomePosition) return true;
            // GetData sets m_bStatusSounds at the end of its first cycle with all encoders reset,
            // so a joint found over its limit in that cycle makes no sound.
            if (m_bStatusSounds) SpeakerSound(KELT_OVER_LIMIT_SOUND, 0);
            if (SupportsHapticFeedback() && settings.bHaptic_Enabled) HapticFeedback(250);
            // A single axis is named by its letter, counted from zero: index 2 gives 'C'. Several
            // axes share one general text.
            const std::string text =
                over.size() == 1 ? platform::Format(trans.GetString(30043), static_cast<char>('A' + over[0]))
                                 : trans.GetString(30027);
            if (m_context.bOSD_Enabled) ShowOnDisplay(text, m_context.dwOSD_DefaultColor);
            for (uint32_t axis : over)
                m_Monitoring.PushIndicator(kIndicatorJointOverLimit, 1, 1, static_cast<uint16_t>(axis),
                                           0xFFFF);
            return true;
        }
        // Reached only on the change from over the limits to within them. The empty text is shown
        // in its own colour instead of the default one.
        SpeakerSound(KELT_WITHIN_LIMITS_SOUND, 0);
        if (m_context.bOSD_Enabled) ShowOnDisplay({}, kWithinLimitsColour);
        return true;
    });
}
