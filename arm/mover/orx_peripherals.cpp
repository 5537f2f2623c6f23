// COrx: the arm's small peripherals: head light, blue LED, USB camera power,
// haptic feedback, speaker sounds, the trigger counter, the remote mouse, the arm
// reset and raw board commands.

#include "arm/mover/orx.h"
#include "arm/mover/remote_mouse_position.h"
#include "foundation/files/sound_file.h"
#include "foundation/operator/error_box.h"
#include "scanners/scanner_services.h"

namespace {

// Motherboard variables.
constexpr uint8_t kVariableUsbCamera = 1;
constexpr uint8_t kVariableHeadLight = 2;
constexpr uint8_t kVariableHaptic = 13;
constexpr uint8_t kVariableBlueLed = 16;

constexpr uint32_t kIndicatorHeadLightOn = 80400;
constexpr uint32_t kIndicatorHeadLightTime = 80300;
constexpr uint32_t kCapturingScannerMode = 4;

}  // namespace

// Converts the percent setting to the 0..255 range of the melody calls. Multiplying first keeps
// the integer division from losing the value: 50 gives 12750 / 100 = 127. The setting must not
// exceed 100, since 101 gives 257, which the cast turns into 1.
uint8_t COrx::PlaybackVolume() const
{
    return static_cast<uint8_t>(m_context.settings.Copy(&CKeltSettings::m_Arm).dwPlaybackVolume * 255 / 100);
}

ResultCode COrx::PowerOnOffHeadLight(bool on)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::PowerOnOffHeadLight", result, [&]() -> ResultCode {
        if (!HasHeadLightAndCamera(m_nArmModel))
            RaiseErrorCode(result, ORX_ERROR_NOT_SUPPORTED_BY_ARM, "Only KX7/Spindrel embeds a head light");
        const uint8_t value[1] = {static_cast<uint8_t>(on ? 1 : 0)};
        // Sent before any member changes, so a refused command leaves the recorded state and the
        // timing as they were.
        if (!m_pMotherboard->SetVariable(kVariableHeadLight, value)) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseError("m_pMotherboard->SetVariable -> 0x%lX (%s)", code, ::GetErrorText(code));
        }
        // Only a real change starts or ends the timing. Switching on a light that is already timed
        // sends the command again but neither restarts the stopwatch nor pushes another indicator.
        if (on && !m_bHeadLightTimed) {
            m_swHeadLight.Start();
            m_bHeadLightTimed = true;
            m_Monitoring.PushIndicator(kIndicatorHeadLightOn, 1, 1, 0xFFFF, 0xFFFF);
        } else if (!on && m_bHeadLightTimed) {
            // The elapsed time has to be read before the stopwatch is reset below.
            m_Monitoring.PushIndicator(kIndicatorHeadLightTime, m_swHeadLight.GetElapsedSeconds(true), 1,
                                       0xFFFF, 0xFFFF);
            m_swHeadLight.Reset();
            m_bHeadLightTimed = false;
        }
        m_bHeadLightOn = on;
        return 0;
    });
}

// Unlike the head light, this has no check of the arm model and keeps no state: a caller learns
// only whether the motherboard took the command.
ResultCode COrx::PowerOnOffBlueLED(bool on)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::PowerOnOffBlueLED", result, [&]() -> ResultCode {
        const uint8_t value[1] = {static_cast<uint8_t>(on ? 1 : 0)};
        if (!m_pMotherboard->SetVariable(kVariableBlueLed, value)) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseError("m_pMotherboard->SetVariable -> 0x%lX (%s)", code, ::GetErrorText(code));
        }
        return 0;
    });
}

ResultCode COrx::PowerOnOffUSBCamera(bool on)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::PowerOnOffUSBCamera", result, [&]() -> ResultCode {
        const eCommType link = m_pMotherboard->GetConnectionType();
        const bool usb = link == ORX_COMM_USB_CYPRESS || link == ORX_COMM_USB_JUNGO;
        // Both conditions are tested before anything is sent: the model must have the camera, and
        // the link must be one of the two USB types.
        if (!HasHeadLightAndCamera(m_nArmModel) || !usb)
            RaiseErrorCode(result, ORX_ERROR_NOT_SUPPORTED_BY_ARM,
                           "USB camera is only supported by KX7/Spindrel using USB connection");
        const uint8_t value[1] = {static_cast<uint8_t>(on ? 1 : 0)};
        if (!m_pMotherboard->SetVariable(kVariableUsbCamera, value)) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseError("m_pMotherboard->SetVariable -> 0x%lX (%s)", code, ::GetErrorText(code));
        }
        return 0;
    });
}

bool COrx::SupportsHapticFeedback()
{
    const sBoardInfo* event = m_pMotherboard->GetEventBoardData(0);
    // Decided from the first event board alone; without an entry for it, the arm counts as having
    // no haptic feedback.
    return event != nullptr && (event->dwSubType == 3 || event->dwSubType == 4);
}

ResultCode COrx::HapticFeedback(uint32_t value)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::HapticFeedback", result, [&]() -> ResultCode {
        // A missing feature is a success here, not an error, so callers may ask for feedback
        // without testing for it first.
        if (!SupportsHapticFeedback()) return 0;
        // Only the low byte is sent: the 250 of the joint limit check fits, while 256 would arrive
        // as 0.
        const uint8_t bytes[1] = {static_cast<uint8_t>(value)};
        if (!m_pMotherboard->SetVariable(kVariableHaptic, bytes)) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseError("m_pMotherboard->SetVariable -> 0x%lX (%s)", code, ::GetErrorText(code));
        }
        return 0;
    });
}

// Reports failures by its return code and a log entry instead of raising, so a caller for whom the
// sound matters has to test the result, as CountNewlyResetAxes does.
ResultCode COrx::SpeakerSound(uint32_t sound, uint32_t flag)
{
    if (!m_bSoundsReady) return ORX_ERROR_NOT_READY;
    // Without melody support, the default sound file is played instead; the sound number and the
    // flag then have no effect.
    if (!m_bMelodySupported) {
        const sSoundSettings sounds = m_context.settings.Copy(&CKeltSettings::m_Sounds);
        const bool played = PlaySoundFile(sounds.sDefault,
                                          m_context.settings.Copy(&CKeltSettings::m_Directories).sSoundFiles);
        return played ? ResultCode{0} : ResultCode{ORX_ERROR_FILE_ACCESS};
    }
    if (m_pMotherboard->PlayStoredMelody(static_cast<uint8_t>(sound), PlaybackVolume(), flag != 0)) return 0;
    const uint32_t code = m_pMotherboard->GetLastErrorCode();
    LogError("m_pMotherboard->PlayStoredMelody -> 0x%lX (%s)", code, ::GetErrorText(code));
    // A refused call may leave no error code. The fallback keeps such a failure from being
    // returned as 0, which callers take for success.
    return code != 0 ? code : ORX_ERROR_UNKNOWN;
}

ResultCode COrx::SpeakerCustomSound(uint32_t frequency, uint32_t second, uint32_t third, uint32_t flag)
{
    // There is no sound file to fall back on for a custom note, so missing melody support is an
    // error here, unlike in SpeakerSound.
    if (!m_bSoundsReady || !m_bMelodySupported) return ORX_ERROR_NOT_READY;
    // One note: the frequency (16 bits), then the second value's low byte and the
    // third value scaled from percent to 0..255.
    const uint32_t note = (frequency & 0xFFFF) | (second & 0xFF) << 16 | ((third * 255 / 100) & 0xFF) << 24;
    // Frequency 1000 (0x03E8), second value 10 (0x0A) and third value 50, scaled to 127 (0x7F),
    // are packed as 0x7F0A03E8.
    const uint32_t notes[1] = {note};
    if (m_pMotherboard->PlayCustomMelody(1, notes, PlaybackVolume(), flag != 0)) return 0;
    const uint32_t code = m_pMotherboard->GetLastErrorCode();
    LogError("m_pMotherboard->PlayCustomMelody -> 0x%lX (%s)", code, ::GetErrorText(code));
    return code != 0 ? code : ORX_ERROR_UNKNOWN;
}

ResultCode COrx::ResetTriggerCounter()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::ResetTriggerCounter", result, [&]() -> ResultCode {
        // Only the low four bits select the trigger kind: 0x21 passes, 0x12 is refused.
        if ((m_CurrentProbe.ProbeData.Common().EventManagement() & 0x0F) != 1)
            RaiseErrorCode(result, ORX_ERROR_NOT_SUPPORTED_BY_ARM,
                           "Trigger counter can only be enabled for external trigger probes");
        if (!m_pMotherboard->IsExternalTriggerCounterSupported())
            RaiseErrorCode(result, ORX_ERROR_NOT_SUPPORTED_BY_ARM,
                           "Motherboard firmware doesn't support external trigger feature");
        // The settings last used are read back and sent again, so that the command which restarts
        // the counter doesn't change the probe's setting, kind, readings or delay.
        const sProbeManagementSettings last = m_pMotherboard->GetProbeManagementSettings();
        if (!m_pMotherboard->ForceProbeManagement(last.byProbeSetting, last.byProbeKind, last.byReadings,
                                                  last.wDelay, 3, false, true)) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseErrorCode(result, code, "m_pMotherboard->ForceProbeManagement -> 0x%lx (%s)", code,
                           ::GetErrorText(code));
        }
        // Follows the counter only after the motherboard accepted the command; after a failure the
        // old index still fits the counter that goes on running.
        m_dwLastTriggerIndex = 0;
        return 0;
    });
}

void COrx::UpdateRemoteMousePosition()
{
    // The joint angles up to index 5 are read below, so at least six encoder boards are needed.
    if (!m_bCommunicationOK || m_dwEncoderBoardCount <= 5) return;
    // Keeps the data cycle from rewriting the pose and the buttons while they are read, so that
    // the pointer position and the buttons belong to the same sample.
    std::lock_guard recordLock(m_csRecord);
    const sPositionRecord& position = m_pLive->Position;
    const sSolvedPose& pose = position.stCurrentPose;
    const sRemoteMousePosition point =
        RemoteMousePosition(JointAngle(pose, 2), JointAngle(pose, 4), JointAngle(pose, 5));
    cRemoteMouse& mouse = RemoteMouse();
    mouse.m_nX = point.x;
    mouse.m_nY = point.y;
    for (std::size_t button = 0; button < 4; ++button)
        mouse.m_bButtons[button] = position.btButtons[button] != 0;
    ProcessRemoteMouse();
}

bool COrx::EnableRemoteMouse(bool on, uint32_t quiet)
{
    if (!m_bPrepared) return false;
    std::lock_guard recordLock(m_csRecord);
    // Only switching on is refused while the scanner captures; switching off goes through in any
    // scanner mode. The scanner lock is taken inside the record lock and released before the base
    // class is called.
    if (on && m_pScanner != nullptr) {
        std::lock_guard scannerLock(m_pScanner->ScannerLock());
        if (m_pScanner->GetScannerMode() == kCapturingScannerMode) return false;
    }
    return CPCMM::EnableRemoteMouse(on, quiet);
}

bool COrx::ResetArm()
{
    bool result = false;
    // Must be declared before the guarded call, which uses its policy to bring a failure to the
    // operator.
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED("COrx::ResetArm", result, errorBox.Policy(), [&] {
        if (!m_pMotherboard->Reset(true, m_nArmModel)) {
            const uint32_t code = m_pMotherboard->GetLastErrorCode();
            RaiseError("m_pMotherboard->Reset -> 0x%lX (%s)", code, ::GetErrorText(code));
        }
        return true;
    });
}

bool COrx::DirectCommand(uint8_t address, std::span<const uint8_t> command, std::span<uint8_t> answer,
                         uint32_t* pAnswerLength)
{
    // Passed straight to the motherboard, without a check of the address or the command and
    // without a guard or log entry: the caller has to deal with a false result.
    return m_pMotherboard->DirectCommand(address, command, answer, pAnswerLength, false);
}

uint32_t COrx::GetProbeModeFlags()
{
    // GetData can reset or replace the current probe under this lock. As it holds the lock for a
    // whole cycle, this call may wait until the cycle ends.
    std::lock_guard recordLock(m_csRecord);
    return probe_bytes::Read<uint32_t>(m_CurrentProbe.ProbeData.bytes, 184);
}

std::shared_ptr<IReferenceHolder> COrx::GetReferenceHolder()
{
    std::lock_guard lock(m_csKinetra);
    // The shared pointer is copied while the lock is held, so the caller's holder stays alive even
    // if the member is replaced afterwards. The lock doesn't cover later use of the holder.
    return m_pReferenceHolder;
}
