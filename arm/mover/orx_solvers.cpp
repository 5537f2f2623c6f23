// COrx: the position solvers. Each stores the last position set's readings and
// buttons, decides the position flags from the last event's synchronisation and
// source, and solves the sample with the kinematic model into the position record.
#include <array>
#include <cstring>
#include <span>

#include "arm/mover/orx.h"
#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/model/pose_block.h"

namespace {

// Position flag bits.
constexpr uint32_t kTriggeredByEventBoard = 0x2;
constexpr uint32_t kTriggeredExternally = 0x2000000;

// Event sources of a position event.
constexpr uint8_t kSourceExternalTrigger = 1;
constexpr uint8_t kSourceEventBoard = 2;
constexpr uint8_t kSourceProbeBoard = 3;

// The size is the caller's promise: nothing here checks that the field really holds N bytes.
template <std::size_t N>
std::span<std::byte, N> RecordBytes(void* field)
{
    return std::span<std::byte, N>(static_cast<std::byte*>(field), N);
}

}  // namespace

// Picks the solver for the mounted probe. Only the probe-board and external-trigger solvers take
// the new-position flag; the others treat a repeated position like a new one.
void COrx::SolveByProbeType(bool newPosition)
{
    switch (m_CurrentProbe.nProbeType) {
        case PROBE_TYPE_NON_CONTACT:
            SolveProbeBoardProbe(newPosition);
            break;
        case PROBE_TYPE_CONTACT:
            SolveContactProbe();
            break;
        case PROBE_TYPE_CONTACT_2:
            SolveEventBoardProbe();
            break;
        case PROBE_TYPE_EXTERNAL_SCANNER:
            SolveExternalTriggerProbe(newPosition);
            break;
        case PROBE_TYPE_QZ_SCANNER:
        case PROBE_TYPE_BRX_SCANNER:
            // The scanner loop pairs the scanner's frames with the arm's positions.
            LoopScanner();
            break;
        default:
            // An unknown probe type is still solved like a contact probe, so readings, buttons and
            // pose stay current, but the position is then marked as not valid.
            SolveContactProbe();
            m_pLive->Position.dwPositionFlags &= ~kPositionValid;
            break;
    }
}

// Returns whether the raw reading succeeded and carries on if it did not; the callers turn a false
// into a cleared valid bit. Without an event board the four buttons keep their earlier values. A
// data byte of 0x0A gives the buttons 0, 1, 0, 1.
bool COrx::StoreReadingAndButtons()
{
    sPositionRecord& position = m_pLive->Position;
    uint32_t readings = 0;
    const bool good = StoreRawArmPos(readings, RecordBytes<kArmSampleBlockSize>(position.btArmSample)) == 0;
    position.dwAcquisitionWord = readings;
    m_pLive->ArmInfo.dwEncoderBoardCount = m_dwEncoderBoardCount;
    if (const sBoardInfo* event = m_Boards.event) {
        for (int button = 0; button < 4; ++button)
            position.btButtons[button] = static_cast<uint8_t>((event->other.byEventBoardData >> button) & 1);
    }
    return good;
}

// Turns the stored raw sample into the pose in the live record: tracker pose if wanted, kinematic
// model, reference transform, then the output fields. StoreReadingAndButtons must have run before,
// since the sample, the axis count and the readings are taken from the record.
void COrx::SolveSample(bool withLaserTracking)
{
    sPositionRecord& position = m_pLive->Position;
    // Stays null when no tracker pose is to be had; SolveV3 is then called with null and the solve
    // goes on, with the sample marked invalid.
    const kinematics::Frame* extraPose = nullptr;
    kinematics::Frame trackerPose;
    if (withLaserTracking) {
        // The rotation row by row, then the translation; an identity when laser
        // tracking is off.
        std::array<double, 12> transform{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        // On success the twelve values go into both the record and the model's frame. Rotation
        // element (row 1, column 2) is transform[3 * 1 + 2] = transform[5], and the translation is
        // elements 9 to 11.
        if (GetLaserTrackingTransform(transform) == 0) {
            position.bLaserTrackingPose = 1;
            std::memcpy(position.dLaserTrackingRotation, transform.data(), 9 * sizeof(double));
            std::memcpy(position.dLaserTrackingTranslation, transform.data() + 9, 3 * sizeof(double));
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    trackerPose.rotation(row, column) = transform[static_cast<std::size_t>(3 * row + column)];
            trackerPose.translation = Eigen::Vector3d(transform[9], transform[10], transform[11]);
            extraPose = &trackerPose;
        } else {
            // No pose of the tracker: none reaches the clients and the sample is invalid.
            position.bLaserTrackingPose = 0;
            position.dwPositionFlags &= ~kPositionValid;
        }
    }

    kinematics::ArmSample sample;
    // The sample proper starts four bytes into the raw block, hence the offset.
    kinematics::ReadArmSample(RecordBytes<kinematics::kArmSampleBytes>(position.btArmSample + 4), sample);
    kinematics::SolvedPose pose;
    {
        // The lock covers the null check and the solve together, so the model is not used without
        // it. The result goes into a local pose, so the lock can end with this block; a raise
        // releases it too.
        std::lock_guard modelLock(m_csKinetra);
        KELT_RAISE_UNLESS(m_pKinetra != nullptr);
        const uint32_t axes = m_pLive->ArmInfo.dwEncoderBoardCount;
        const uint32_t readings = position.dwAcquisitionWord;
        if (withLaserTracking) {
            if (const ResultCode code = Model().SolveV3(axes, readings, sample, pose, extraPose); code != 0)
                RaiseError("m_pKinetra->SolveV3 -> 0x%lx (%s)", code, ::GetErrorText(code));
        } else if (const ResultCode code = Model().SolveV2(axes, readings, sample, pose); code != 0) {
            RaiseError("m_pKinetra->SolveV2 -> 0x%lx (%s)", code, ::GetErrorText(code));
        }
    }
    // The references may carry the reading into their own frame.
    std::array<double, 12> armFrame = pose.armFrame.ToExchange();
    std::array<double, 12> probeFrame = pose.probeFrame.ToExchange();
    // Both frames pass through plain arrays and are read back into the pose. This has to come
    // before the writes below, or the record would get the pose from before the references were
    // applied.
    ApplyReferenceTransform(armFrame, probeFrame);
    pose.armFrame = kinematics::Frame::FromExchange(armFrame);
    pose.probeFrame = kinematics::Frame::FromExchange(probeFrame);
    kinematics::WriteSolvedPoseBlock(pose, sample.timeStamp,
                                     RecordBytes<kinematics::kSolvedPoseBlockBytes>(&position.stCurrentPose));
    // 24 bytes are the three doubles of the position, 72 bytes the nine doubles of the
    // orientation.
    kinematics::WriteProbePosition(pose.probeFrame, RecordBytes<24>(position.dProbePosition),
                                   RecordBytes<72>(position.dProbeOrientation));
}

// The flags are assigned whole, so they must be set before SolveSample, which may clear the valid
// bit when the tracker gives no pose; in the other order that would be lost. A bad reading removes
// only the valid bit and keeps the trigger bit.
void COrx::SolveWithFlags(bool goodReading, uint32_t flags, bool withLaserTracking)
{
    m_pLive->Position.dwPositionFlags = goodReading ? flags : flags & ~kPositionValid;
    SignalNewData();
    SolveSample(withLaserTracking);
}

// Accepts any event source: a position is valid once all encoders are reset and the last event is
// synced.
void COrx::SolveContactProbe()
{
    const bool good = StoreReadingAndButtons();
    const bool valid = AllEncodersReset() && m_pMotherboard->IsLastEventSynced();
    SolveWithFlags(good, valid ? kPositionValid : 0, true);
}

void COrx::SolveExternalTriggerProbe(bool newPosition)
{
    sPositionRecord& position = m_pLive->Position;
    const bool good = StoreReadingAndButtons();
    const bool synced = m_pMotherboard->IsLastEventSynced();
    if (newPosition && synced) {
        uint32_t trigger = 0;
        // The trigger index lies at a byte offset inside the record, and memcpy reads it whatever
        // its alignment.
        std::memcpy(&trigger, reinterpret_cast<const std::byte*>(&position) + kPositionTriggerIndexOffset,
                    sizeof(trigger));
        // With a last index of 100 and a new one of 103, the warning reports 103 - 100 - 1 = 2
        // missing triggers, 101 -> 102. The check affects the log only; the last index is updated
        // at any logging level.
        if (m_context.dwLoggingLevel > 9 && trigger > m_dwLastTriggerIndex + 1) {
            LogWarn("%ld triggers missing: %lu -> %lu",
                    static_cast<int32_t>(trigger - m_dwLastTriggerIndex - 1), m_dwLastTriggerIndex + 1,
                    trigger - 1);
        }
        m_dwLastTriggerIndex = trigger;
    }
    // The new-position flag plays no part here, so a repeated position keeps its flags as long as
    // its last event is synced and came from the external trigger.
    const bool valid = AllEncodersReset() && synced &&
                       m_pMotherboard->GetLastPositionEventHeader().byEventSource == kSourceExternalTrigger;
    SolveWithFlags(good, valid ? (kTriggeredExternally | kPositionValid) : 0, true);
}

void COrx::SolveEventBoardProbe()
{
    const bool good = StoreReadingAndButtons();
    const bool valid = AllEncodersReset() && m_pMotherboard->IsLastEventSynced() &&
                       m_pMotherboard->GetLastPositionEventHeader().byEventSource == kSourceEventBoard;
    // Solved without laser tracking, so SolveV2 is used and the record's tracker fields are left
    // as they are.
    SolveWithFlags(good, valid ? (kTriggeredByEventBoard | kPositionValid) : 0, false);
}

// Works in two passes: SolveWithFlags solves and signals with flags 0, then the trigger flags are
// set from the probe board's status and signalled again.
void COrx::SolveProbeBoardProbe(bool newPosition)
{
    sPositionRecord& position = m_pLive->Position;
    const bool good = StoreReadingAndButtons();
    const sBoardInfo* probeBoard = m_Boards.probe;
    const uint8_t probeStatus = probeBoard != nullptr ? probeBoard->other.byBoardStatus : 0;
    const sBoardInfo* eventBoard = m_Boards.event;
    const uint8_t eventButtons = eventBoard != nullptr ? eventBoard->other.byEventBoardData : 0;
    // Button 1 counts as pressed if either bit 7 of the probe board's status or bit 1 of the event
    // board's data is set. A new synced event from the probe board narrows this below to the probe
    // board alone.
    position.btButtons[1] = static_cast<uint8_t>(((probeStatus >> 7) & 1) | ((eventButtons >> 1) & 1));

    const bool synced = m_pMotherboard->IsLastEventSynced();
    const bool fromProbeBoard =
        m_pMotherboard->GetLastPositionEventHeader().byEventSource == kSourceProbeBoard;
    // The probe board's trigger: the channel whose bit differs from the bit two
    // places above it, and that bit's level.
    uint8_t status = 0;
    int channel = 0;
    bool level = false;
    if (newPosition && synced && fromProbeBoard) {
        status = probeStatus;
        position.btButtons[1] = static_cast<uint8_t>((status >> 7) & 1);
        // Status 0x20 gives 0x20 ^ 0x08 = 0x28: bit 3 is set, so channel 1 at low level, flags
        // 0x41. Status 0x10 gives 0x10 ^ 0x04 = 0x14: bit 4 is set, so channel 2 at high level,
        // flags 0x201. If both bits differ, channel 1 wins.
        const auto changed = static_cast<uint8_t>(status ^ (status >> 2));
        channel = (changed & 0x08) != 0 ? 1 : (changed & 0x10) != 0 ? 2 : 0;
        level = channel == 1 ? (status & 0x08) != 0 : channel == 2 ? (status & 0x10) != 0 : false;
    }
    SolveWithFlags(good, 0, true);
    if (AllEncodersReset() && synced && fromProbeBoard) {
        position.dwPositionFlags = 0;
        // Channel 0 means that no trigger was found; it must not reach the table, where it would
        // index row -1. The flags then stay 0.
        if (channel != 0 && status != 0) {
            static constexpr uint32_t kFlags[2][2] = {{0x41, 0x21}, {0x401, 0x201}};
            position.dwPositionFlags = kFlags[channel - 1][level ? 1 : 0];
        }
    }
    if (!good) position.dwPositionFlags &= ~kPositionValid;
    SignalNewData();
}
