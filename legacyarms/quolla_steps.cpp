// The step machines that decide, each cycle, what the mover reads of the arm.
// Steps: 0 wait, 17 wait for release, 18 arm, 2 armed, 19 acknowledge. Actions:
// 0 buttons only, 2 the event's latched point, 3 the live point, 4 buttons and
// information only.
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/vector_math.h"
#include "legacyarms/quolla.h"

namespace {

constexpr int32_t kQuollaStepWait = 0;
constexpr int32_t kQuollaStepWaitRelease = 17;
constexpr int32_t kQuollaStepArm = 18;
constexpr int32_t kQuollaStepArmed = 2;
constexpr int32_t kQuollaStepAcknowledge = 19;
constexpr int32_t kQuollaActionButtons = 0;
constexpr int32_t kQuollaActionEventPoint = 2;
constexpr int32_t kQuollaActionLivePoint = 3;
constexpr int32_t kQuollaActionInformation = 4;

// The signed distance of `tip` from the stored point's first beam point, along the
// mean direction of its two beams.
double TubeDistance(const std::array<double, 12>& stored, const double* tip)
{
    // The twelve stored values are two beams of six: a point, then a direction.
    sMathLine beam1, beam2;
    beam1.point = {stored[0], stored[1], stored[2]};
    beam1.direction = {stored[3], stored[4], stored[5]};
    beam2.point = {stored[6], stored[7], stored[8]};
    beam2.direction = {stored[9], stored[10], stored[11]};
    cMath math;
    const sMathLine bisector = math.BisectLines(beam1, beam2);
    // Only the part along the bisector counts. With the stored point at the origin and the
    // direction (0, 0, 1), a tip at (3, 0, 5) gives 5 and one at (3, 0, -5) gives -5.
    const sMathVector offset{tip[0] - stored[0], tip[1] - stored[1], tip[2] - stored[2]};
    return cMath::DotProduct(offset, bisector.direction);
}

}  // namespace

// The machines share m_nStep and return the action for this cycle. They do not all know the same
// steps: step 17, for example, raises in the contact, tube and type 3 machines, so the step must
// suit the new type when the probe changes.
int32_t CQuolla::RunStepMachine(int32_t type)
{
    switch (type) {
        case 1:
            return StepTubeProbe();
        case 3:
            return StepProbeType3();
        case 4:
        case 5:
            return StepProbeTypes4And5();
        case 8:
        case 9:
            return StepVideoProbe();
        default:
            return StepContactProbe();
    }
}

// Answers from kVeskFirstButtonError upwards are error codes and raise; lower ones are the state.
// For button 5 the callers read the state as a set of bits.
int32_t CQuolla::Button(int32_t button, int32_t latched)
{
    const int32_t state = Vesk(m_Vesk.pveskButtonState, button, latched);
    if (state >= kVeskFirstButtonError) RaiseVesk("pveskButtonState", state);
    return state;
}

// Moves to the armed step only on success. A machine that has set step 18 beforehand tries again
// from there in the next cycle, while the tube machine, calling from the wait step, repeats its
// tests first.
void CQuolla::ArmEvents(int32_t readings)
{
    m_dwReadingsPerEvent = static_cast<uint32_t>(readings);
    const int32_t code = Vesk(m_Vesk.pveskSetEvents, readings);
    if (code == kVeskEncoderOverLimit) {
        // Stays at this step until the encoders are back in range.
        m_nLastCode = code;
        return;
    }
    if (code != 0) RaiseVesk("pveskSetEvents", code);
    m_nStep = kQuollaStepArmed;
}

// If the library refuses, the step stays at 19 and the next cycle tries again.
void CQuolla::Acknowledge()
{
    if (const int32_t code = Vesk(m_Vesk.pveskResetEvents); code != 0) RaiseVesk("pveskResetEvents", code);
    m_nStep = kQuollaStepWait;
}

// Overwrites m_Point and m_Extra, with the event's point for `latched` 1 and the current one for
// 0.
void CQuolla::ReadPoint(int32_t latched)
{
    if (const int32_t code = Vesk(m_Vesk.pveskPoint, m_Point.data(), m_Extra.data(), latched); code != 0)
        RaiseVesk("pveskPoint", code);
}

bool CQuolla::PassesQualityTest(const std::array<double, kVeskExtraValues>& extra)
{
    // All limits are exclusive: 100 in extra[1] with 128 in extra[2] and extra[3] passes, while
    // 127 in either of those or 25 in extra[1] fails.
    return extra[2] > 127 && extra[3] > 127 && extra[1] > 25 && extra[1] < 245;
}

int32_t CQuolla::StepContactProbe()
{
    switch (m_nStep) {
        case kQuollaStepWait:
            // Both buttons must be up before arming, so that a button still held from the last
            // point does not start a new one.
            if (Button(1, 0) != 0 || Button(0, 0) != 0) return kQuollaActionButtons;
            m_nStep = kQuollaStepArm;
            [[fallthrough]];
        case kQuollaStepArm:
            // The number of readings is taken from the settings at each arming, so a change
            // applies from the next point on.
            ArmEvents(
                static_cast<int32_t>(m_context.settings.Copy(&CKeltSettings::m_Arm).dwNumberOfReadings));
            return kQuollaActionButtons;
        case kQuollaStepArmed:
            if (Button(1, 1) == 1 || Button(0, 1) == 1) {
                // The event is not reset until the next cycle, which leaves the latched point
                // readable for the action returned here.
                m_nStep = kQuollaStepAcknowledge;
                return kQuollaActionEventPoint;
            }
            return kQuollaActionLivePoint;
        case kQuollaStepAcknowledge:
            Acknowledge();
            return kQuollaActionButtons;
        default:
            RaiseError("Unknown step %d !", m_nStep);
    }
}

int32_t CQuolla::StepProbeType3()
{
    switch (m_nStep) {
        case kQuollaStepWait:
            // No button is tested here: a live point of sufficient quality is what allows arming.
            // Until there is one, each cycle sounds a short tone and stays at this step.
            ReadPoint(0);
            if (!PassesQualityTest(m_Extra)) {
                Vesk(m_Vesk.pveskSound, 400, 2);
                return kQuollaActionLivePoint;
            }
            m_nStep = kQuollaStepArm;
            [[fallthrough]];
        case kQuollaStepArm:
            ArmEvents(1);
            return kQuollaActionLivePoint;
        case kQuollaStepArmed:
            if (Button(1, 1) == 1) {
                // The quality is tested again on the latched point, as it may differ from the live
                // one that allowed arming. A poor point is not delivered, and the wait step must
                // see a good live point before arming again.
                ReadPoint(1);
                if (PassesQualityTest(m_Extra)) {
                    m_nStep = kQuollaStepAcknowledge;
                    return kQuollaActionEventPoint;
                }
                Vesk(m_Vesk.pveskSound, 400, 2);
                m_nStep = kQuollaStepWait;
                return kQuollaActionLivePoint;
            }
            Button(5, 0);  // for its errors only
            return kQuollaActionLivePoint;
        case kQuollaStepAcknowledge:
            Acknowledge();
            return kQuollaActionLivePoint;
        default:
            RaiseError("Unknown step %d !", m_nStep);
    }
}

int32_t CQuolla::StepProbeTypes4And5()
{
    switch (m_nStep) {
        case kQuollaStepWait:
            // Button 1 arms by a full press and release: the press leads to step 17, holding it
            // stays there, and the release sounds the tones and arms in the same call. Button 2
            // then takes the point.
            if (Button(1, 0) == 1) m_nStep = kQuollaStepWaitRelease;
            return kQuollaActionButtons;
        case kQuollaStepWaitRelease:
            if (Button(1, 0) != 0) return kQuollaActionButtons;
            for (int32_t frequency : {200, 250, 200, 250}) Vesk(m_Vesk.pveskSound, frequency, 50);
            // Set before arming, so that a retry with the encoders over their limit does not
            // repeat the four tones.
            m_nStep = kQuollaStepArm;
            [[fallthrough]];
        case kQuollaStepArm:
            ArmEvents(1);
            return kQuollaActionButtons;
        case kQuollaStepArmed:
            if (Button(2, 1) == 1) {
                Vesk(m_Vesk.pveskSound, 250, 50);
                m_nStep = kQuollaStepAcknowledge;
                return kQuollaActionEventPoint;
            }
            return kQuollaActionLivePoint;
        case kQuollaStepAcknowledge:
            Acknowledge();
            return kQuollaActionButtons;
        default:
            RaiseError("Unknown step %d !", m_nStep);
    }
}

int32_t CQuolla::StepTubeProbe()
{
    uint8_t* buttons = m_pLive->Position.btButtons;
    // Bits 0 and 1 change places in the record: bits 6 (binary 110) gives the buttons 1, 0, 1.
    auto setButtons = [buttons](int32_t bits) {
        buttons[0] = (bits >> 1) & 1;
        buttons[1] = bits & 1;
        buttons[2] = (bits >> 2) & 1;
    };
    auto arm = [this] {
        Vesk(m_Vesk.pveskSound, 250, 13);
        m_context.clock.Sleep(8);
        ArmEvents(1);
    };
    switch (m_nStep) {
        case kQuollaStepWait: {
            const int32_t bits = Button(5, 0);
            setButtons(bits);
            ReadPoint(0);
            const double diameter = Vesk(m_Vesk.pveskGetProbeDiameter);
            // Stays 0 without a stored point, where the index dwCount - 1 would be out of range.
            double distance = 0;
            if (m_VProbe.dwCount > 0)
                distance = TubeDistance(m_VProbe.dPoints[m_VProbe.dwCount - 1], m_Point.data());
            Vesk(m_Vesk.pveskSound, 500, 1);
            // No arming while bit 0 or bit 2 is still set, since these two bits together take the
            // point in the armed step.
            if ((bits & 0x5) != 0) return kQuollaActionLivePoint;
            // The first point arms at once. The second needs the tip to have moved more than half
            // a diameter forward from the last one: with diameter 10, a distance of 6 arms and 4
            // does not. After two points, only going back beyond -5 discards them and arms for a
            // new pair.
            bool armNow = m_VProbe.dwCount == 0 || (m_VProbe.dwCount == 1 && distance > diameter / 2);
            if (m_VProbe.dwCount == 2 && distance < -diameter / 2) {
                ResetTubeProbe();
                armNow = true;
            }
            if (armNow) arm();
            return kQuollaActionLivePoint;
        }
        case kQuollaStepArm:
            arm();
            return kQuollaActionButtons;
        case kQuollaStepArmed: {
            const int32_t bits = Button(5, 1);
            // Both bits are needed: 5 or 7 takes the point, while 1 or 4 alone shows all buttons
            // as released and stays armed.
            if ((bits & 0x5) == 0x5) {
                setButtons(bits);
                m_nStep = kQuollaStepAcknowledge;
                return kQuollaActionEventPoint;
            }
            setButtons(0);
            return kQuollaActionLivePoint;
        }
        case kQuollaStepAcknowledge:
            Acknowledge();
            return kQuollaActionButtons;
        default:
            RaiseError("Unknown step %d !", m_nStep);
    }
}

int32_t CQuolla::StepVideoProbe()
{
    // This machine checks the step but never changes it, as it arms no events. The acknowledge
    // step, 19, is refused.
    if (m_nStep != kQuollaStepWait && m_nStep != kQuollaStepArmed && m_nStep != kQuollaStepWaitRelease &&
        m_nStep != kQuollaStepArm)
        RaiseError("Unknown step %d !", m_nStep);
    // An empty buffer means that the video probe is not started yet; it must be filled before its
    // address goes to the library.
    if (m_VideoProbe.Buffer.empty()) StartVideoProbe();
    int32_t count = 0;
    const int32_t code = Vesk(m_Vesk.pveskGetVideoProbePoints, m_VideoProbe.Buffer.data(), &count, 1);
    // Having no new points and having dropped some are normal outcomes of a cycle, so neither
    // raises and the last code is cleared below.
    if (code != 0 && code != kVeskNoNewVideoPoints && code != kVeskVideoPointsDropped)
        RaiseVesk("pveskGetVideoProbePoints", code);
    m_nLastCode = 0;
    m_VideoProbe.nPoints = count;
    if (count > 0) LogInfo("pveskGetVideoProbePoints -> %ld points", count);
    return kQuollaActionInformation;
}
