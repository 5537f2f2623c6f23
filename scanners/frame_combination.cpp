// The combination of scanner frames with mover frames by trigger number: the
// oldest fresh scanner frame is paired with the mover frames of its triggers, its
// points are carried into mover coordinates and the stripe, the poses and the
// stripe data are written into the mover's record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/error_raising.h"
#include "scanners/scan_line_upscaling.h"
#include "scanners/scanner.h"
#include "scanners/scanner_frame_trace.h"
#include "scanners/settings/profile_brx.h"
#include "scanners/settings/profile_qzx.h"
#include "scanners/settings/scanning_settings.h"
#include "scanners/stripe_computation.h"

namespace {

// The scan mode of the selected profile; raises "m_pScanner != NULL" without one.
int32_t SelectedScanMode(const cScanningSettings& settings)
{
    const cScanner& profile = settings.GetScanner();
    // The pointer form of dynamic_cast gives null for another type instead of throwing, so the
    // profiles can be tried in turn.
    if (const auto* qz = dynamic_cast<const cScannerQzx*>(&profile)) return qz->iScanMode;
    if (const auto* brx = dynamic_cast<const cScannerBrx*>(&profile)) return brx->iScanMode;
    // A profile of neither type counts as scan mode 0.
    return 0;
}

}  // namespace

// Adds up dXYZ into slots 0 to 2 and dIJK into slots 3 to 5, skipping lines whose nValid is 0.
// When no line counts, all six values become 0.0 without a division.
void WriteMeans(sScannerDataHeader& header, const sScannerLine* lines)
{
    double sums[6] = {};
    uint32_t valid = 0;
    for (uint32_t n = 0; n < header.dwLineCount; ++n) {
        if (lines[n].nValid == 0) continue;
        ++valid;
        for (int a = 0; a < 3; ++a) {
            sums[a] += lines[n].dXYZ[a];
            sums[a + 3] += lines[n].dIJK[a];
        }
    }
    for (int a = 0; a < 6; ++a) header.dFrameValues[a] = valid == 0 ? 0.0 : sums[a] / header.dwValidLineCount;
}

namespace {

// Takes the delays of the frame's first trigger only, even when the frame holds several triggers.
sStripeData StripeData(const sScannerFrame& frame, int32_t scanMode, int32_t kind)
{
    sStripeData data{};
    data.ScanMode = scanMode;
    data.ExposureTime = frame.ExposureTime;
    data.FrameInfo = frame.FrameInfo;
    data.CombinationKind = kind;
    data.DelaySinceLastTrigger = frame.DelaySinceLastTrigger[0];
    data.DelaySinceExposure = frame.DelaySinceExposure[0];
    return data;
}

// What both methods write once the points are in mover coordinates.
void FinishStripe(const sScannerFrame& frame, const sMoverFrame& trigger, const sStripeData& data,
                  uint32_t* pArmInfo, sScannerPositionRecord* pPosition, sScannerDataHeader* pHeader,
                  const sScannerLine* pLines)
{
    WriteMeans(*pHeader, pLines);
    // Only the second word is written, so the caller's array needs at least two elements and
    // element 0 keeps its value.
    pArmInfo[1] = trigger.ArmInfoWord;
    pPosition->Flags |= kPositionHasScannerPose;
    pPosition->PositionWord = trigger.PositionWord;
    pHeader->fExposureTime = frame.ExposureTime;
    pHeader->dwFrameWord = frame.FrameInfo;
    pPosition->SData = data;
}

void TraceMoverFrame(const char* label, const sMoverFrame& frame)
{
    LogTrace("\t%s\tTriggerIndex\t%lu\tTimeStamp\t%lu\tTimeSinceLastTrigger\t%lu", label,
             frame.TriggerIndex(), frame.TimeStamp(), frame.TimeSinceLastTrigger);
}

}  // namespace

// Tries scanner frames one after another until one gives a stripe or there is nothing to pair yet.
// A dropped frame has left the queue before COMBINE_DROPPED comes back, so each round meets a new
// one.
int32_t CScanner::Combine(uint32_t* pArmInfo, sScannerPositionRecord* pPosition, sScannerDataHeader* pHeader,
                          sScannerLine* pLines)
{
    int32_t result = COMBINE_DROPPED;
    while (result == COMBINE_DROPPED) {
        if (m_lTriggerMode == TRIGGER_MODE_SLAVE_ASYNCHRONOUS)
            result = Combine_Interpolation_Method_V2(pArmInfo, pPosition, pHeader, pLines);
        else if (m_lTriggerMode == TRIGGER_MODE_MASTER)
            result = Combine_No_Interpolation_Method(pArmInfo, pPosition, pHeader, pLines);
        else
            RaiseError("Unsupported trigger mode %ld", m_lTriggerMode);
    }
    return result;
}

// Returns COMBINE_DROPPED so that Combine goes on with the next frame. The points are freed
// through the caller's copy, which still refers to them after the queue entry is gone.
int32_t CScanner::DropScannerFrame(sScannerFrame& frame)
{
    PopFrontFrame();
    FreeFramePoints(frame);
    ++m_CombinationStatistics.NbDroppedScanLines;
    return COMBINE_DROPPED;
}

void CScanner::CopyStripe(const sScannerFrame& frame, sScannerDataHeader* pHeader, sScannerLine* pLines)
{
    const auto cap = static_cast<uint32_t>(kMaxScannerLines);
    pHeader->dwLineCount = std::min(frame.NbPoints, cap);
    pHeader->dwValidLineCount = std::min(frame.NbValidPoints, cap);
    // memcpy must not be given a null pointer even for zero bytes, so an empty frame skips the
    // copy.
    if (pHeader->dwLineCount != 0)
        std::memcpy(pLines, frame.pPoints, pHeader->dwLineCount * sizeof(sScannerLine));
}

// Fills pLines and the header's counts in one of two ways: by upscaling straight into pLines or,
// when that succeeds without giving any line, by Interpolate on the frame followed by CopyStripe.
// A failure of either raises with the same text.
void CScanner::InterpolateStripe(sScannerFrame& frame, sScannerDataHeader* pHeader, sScannerLine* pLines)
{
    // A densified line that fits the record is written there at once: a stripe's
    // thousands of lines then go through no buffer of the frame's and are not
    // copied a second time.
    sUpScaledLine line;
    ResultCode code = UpScaleFrameInto(frame, m_Settings, pLines, kMaxScannerLines, line);
    if (code == 0 && line.dwCount > 0) {
        pHeader->dwLineCount = line.dwCount;
        pHeader->dwValidLineCount = line.dwValidCount;
        return;
    }
    if (code == 0) code = Interpolate(&frame);
    if (code != 0) RaiseError("Interpolate -> 0x%lx (%s)", code, GetErrorText(code));
    CopyStripe(frame, pHeader, pLines);
}

// Needs the mover frames before and after the trigger besides the trigger's own. The scanner frame
// is checked by itself first, then against the mover queue. While later mover frames are still to
// come, COMBINE_WAIT leaves both queues as they were and the next call starts again with the same
// scanner frame.
int32_t CScanner::Combine_Interpolation_Method_V2(uint32_t* pArmInfo, sScannerPositionRecord* pPosition,
                                                  sScannerDataHeader* pHeader, sScannerLine* pLines)
{
    const bool trace = m_ServiceLevel.IsLoggingLevelAtLeast30();
    if (trace) LogTrace("%s...", "CScanner::Combine_Interpolation_Method_V2");
    sScannerFrame frame;
    if (const ResultCode code = GetFirstFrame(&frame); code != 0) {
        if (code == ORX_ERROR_NO_MORE_ELEMENT) return COMBINE_NOTHING;
        RaiseError("GetFirstFrame -> 0x%lx", code);
    }
    if (trace)
        TraceScannerFrame("CombSR", frame, std::clamp<uint32_t>(frame.NbTriggers, 1, kMaxFrameTriggers));
    const auto frequency = static_cast<uint32_t>(GetTriggerFrequency());
    if (frequency == 0) RaiseError("Capture frequency can't be null");
    // The expected delay between two triggers, rounded down: a frequency of 60 gives 1000000 / 60
    // = 16666.
    const uint32_t period = 1000000 / frequency;
    const int32_t number = frame.TriggerNumber[0];
    // The comparisons below cast the number to uint32_t, where a negative one would turn into a
    // huge index.
    if (number < 1) RaiseError("Invalid SR triggernumber value (%ld)", number);
    // A count of 0 is treated as one trigger and a larger count is cut to kMaxFrameTriggers, so
    // the loops keep to that bound and last never falls before m.
    const uint32_t triggers = std::clamp<uint32_t>(frame.NbTriggers, 1, kMaxFrameTriggers);
    // Trigger 1 has no predecessor, so its delay is not checked. The tolerance is a percentage of
    // the period: with period 16666 and a tolerance of 10 it is 1666, so a delay of 18000 passes
    // (off by 1334) and 18400 drops the frame (off by 1734).
    if (number > 1) {
        const uint32_t tolerance = period * m_dwTriggerDelayTolerance / 100;
        for (uint32_t j = 0; j < triggers; ++j) {
            const float delay = frame.DelaySinceLastTrigger[j];
            if (std::fabs(delay - static_cast<float>(period)) <= static_cast<float>(tolerance)) continue;
            LogError("Scanner delay between two trig. is outside the scope (%lu instead %lu)",
                     static_cast<uint32_t>(delay), period);
            if (trace) LogTrace("%s -> ScannerFrameDropped TN=%lu", "CScanner::Combine", number);
            return DropScannerFrame(frame);
        }
    }

    // Held until the used frames are copied and erased, because the index m is only valid while
    // the queue does not change.
    std::unique_lock moverLock(m_csMoverFrames);
    std::size_t m = 0;
    while (m < m_MoverFrames.size() && m_MoverFrames[m].TriggerIndex() < static_cast<uint32_t>(number)) ++m;
    // The queue is empty or holds only older frames. The one needed may still come, so nothing is
    // discarded.
    if (m == m_MoverFrames.size()) {
        if (trace) LogWarn("iterMoverFrameLast missing");
        return COMBINE_WAIT;
    }
    // The queue has gone past the trigger number without containing it. With number 7 and a queue
    // of 5, 6, 9, m is 2: frames 5 and 6 are erased and counted, 9 stays, and the scanner frame is
    // dropped.
    if (m_MoverFrames[m].TriggerIndex() > static_cast<uint32_t>(number)) {
        LogWarn("SR TN (%lu) < Arm TN (%lu)", number, m_MoverFrames[m].TriggerIndex());
        if (trace) LogTrace("%s -> ScannerFrameDropped TN=%lu...", "CScanner::Combine", number);
        m_CombinationStatistics.NbDroppedMoverFrames += static_cast<uint32_t>(m);
        m_MoverFrames.erase(m_MoverFrames.begin(), m_MoverFrames.begin() + static_cast<long>(m));
        return DropScannerFrame(frame);
    }
    if (trace) TraceMoverFrame("CombArm", m_MoverFrames[m]);
    // Further triggers must follow directly in the mover queue. For triggers 10 and 11, a queue of
    // 9, 10, 12 drops the scanner frame, while a queue of 9, 10 makes the method wait.
    for (uint32_t j = 1; j < triggers; ++j) {
        if (m + j >= m_MoverFrames.size()) {
            if (trace) LogTrace("Arm frame missing");
            return COMBINE_WAIT;
        }
        if (m_MoverFrames[m + j].TriggerIndex() != static_cast<uint32_t>(frame.TriggerNumber[j])) {
            LogWarn("An arm frame is missing (%ld)", frame.TriggerNumber[j]);
            if (trace) LogError("%s -> ScannerFrameDropped TN=%lu", "CScanner::Combine", number);
            return DropScannerFrame(frame);
        }
    }
    // The index of the final trigger's mover frame. Asking for one more frame behind it also
    // ensures that m + 1 exists for the copy of the arm blocks.
    const std::size_t last = m + triggers - 1;
    if (last + 1 >= m_MoverFrames.size()) {
        if (trace) LogWarn("iterMoverFrameLast missing");
        return COMBINE_WAIT;
    }
    // Without a mover frame before the trigger the first arm block has no source, and a frame
    // joining the end of the queue cannot fill that place. COMBINE_WAIT makes Combine return
    // instead of trying the next scanner frame.
    if (m == 0) {
        LogError("iterMoverFrameMinus1 missing");
        if (trace) LogTrace("%s - Dropping frame %lu...", "CScanner::Combine", number);
        PopFrontFrame();
        FreeFramePoints(frame);
        return COMBINE_WAIT;
    }
    for (std::size_t b = 0; b < 3; ++b)
        std::memcpy(pPosition->ArmBlocks[b], m_MoverFrames[m - 1 + b].ArmPosition, kArmPositionBlockSize);
    // A copy, since the erase below may remove this element and its words are still needed after
    // the lock is released.
    const sMoverFrame trigger = m_MoverFrames[m];
    // The final trigger's mover frame stays because the next scanner frame needs it as
    // predecessor. With a queue of 4, 5, 6 and trigger 5, only 4 is erased, and trigger 6 later
    // finds 5 in front of it.
    m_MoverFrames.erase(m_MoverFrames.begin(), m_MoverFrames.begin() + static_cast<long>(last));
    // Released before the upscaling and the pose solving, so that other users of the mover queue
    // are not held up by them.
    moverLock.unlock();
    PopFrontFrame();
    const cTakenFramePoints taken(frame);

    sStripeData data = StripeData(frame, SelectedScanMode(m_Settings), 3);
    pPosition->ArmBlockCount = 3;
    pPosition->PoseCount = 2;
    InterpolateStripe(frame, pHeader, pLines);
    {
        KELT_RAISE_UNLESS(m_pKinematicModel != nullptr);
        // A null lock pointer gives a unique_lock without a mutex, which locks nothing. Being
        // declared before the computation object, the lock is released only after that object is
        // destroyed.
        std::unique_lock modelLock = m_pKinematicModelLock != nullptr
                                         ? std::unique_lock(*m_pKinematicModelLock)
                                         : std::unique_lock<std::recursive_mutex>();
        sStripeComputation c{.pKinematics = m_pKinematicModel,
                             .dwMode = COMPUTE_SOLVE_POSE,
                             .pArmBlocks = pPosition->ArmBlocks,
                             .pSData = &data,
                             .pArmInfoWord = &trigger.ArmInfoWord,
                             .pPositionWord = &trigger.PositionWord,
                             .pPoses = pPosition->Poses,
                             .pCurrentPose = &pPosition->CurrentPose,
                             .pProbeFrame = pPosition->ProbeFrame,
                             .dwCount = pHeader->dwLineCount,
                             .dwValidCount = pHeader->dwValidLineCount,
                             .pLines = pLines,
                             .fExposureTime = frame.ExposureTime,
                             .fDelaySinceExposure = frame.DelaySinceExposure[0],
                             .fDelaySinceLastTrigger = frame.DelaySinceLastTrigger[0]};
        COrxScannerCombinaison_AsyncSlave computation;
        if (const ResultCode code = computation.ComputeStripe(c); code != 0)
            RaiseError("Inter.ComputeStripe -> 0x%lx (%s)", code, GetErrorText(code));
    }
    // Has to follow ComputeStripe, because the means are taken from the converted lines and data
    // could be changed through pSData until then.
    FinishStripe(frame, trigger, data, pArmInfo, pPosition, pHeader, pLines);
    if (trace) LogTrace("CRC_FRAMES_COMBINED");
    return COMBINE_STRIPE;
}

// Pairs a scanner frame with a single mover frame and uses no neighbours, so it neither waits for
// a following frame nor checks the delays. Unlike the interpolating method it keeps the mover lock
// during the computation.
int32_t CScanner::Combine_No_Interpolation_Method(uint32_t* pArmInfo, sScannerPositionRecord* pPosition,
                                                  sScannerDataHeader* pHeader, sScannerLine* pLines)
{
    const bool trace = IsLoggingLevelAtLeast30();
    const bool dump = IsLoggingLevelAtLeast20();
    if (trace) LogTrace("%s...", "CScanner::Combine_No_Interpolation_Method");
    sScannerFrame frame;
    if (const ResultCode code = GetFirstFrame(&frame); code != 0) {
        if (code == ORX_ERROR_NO_MORE_ELEMENT) return COMBINE_NOTHING;
        RaiseError("GetFirstFrame -> 0x%lx", code);
    }
    if (dump)
        TraceScannerFrame("CombScanner", frame, std::clamp<uint32_t>(frame.NbTriggers, 1, kMaxFrameTriggers));
    const int32_t number = frame.TriggerNumber[0];
    if (number < 1) RaiseError("Invalid scanner numtrigger value (%ld)", number);
    const uint32_t triggers = std::clamp<uint32_t>(frame.NbTriggers, 1, kMaxFrameTriggers);

    // Held from the matching until the used mover frame is removed; the settings
    // lock, which the stripe computation needs, comes before it.
    std::lock_guard settingsLock(m_csSettings);
    std::lock_guard moverLock(m_csMoverFrames);
    std::size_t m = 0;
    while (m < m_MoverFrames.size() && m_MoverFrames[m].TriggerIndex() < static_cast<uint32_t>(number)) ++m;
    // With number 9 and a queue of 6, 7, 8, m is 3 and all three frames are counted and cleared,
    // while the scanner frame stays queued. The interpolating method keeps them here, as it may
    // need the last one as predecessor.
    if (m == m_MoverFrames.size()) {
        if (dump) LogWarn("Mover frame not found -> Deleting useless mover frames...");
        m_CombinationStatistics.NbDroppedMoverFrames += static_cast<uint32_t>(m_MoverFrames.size());
        m_MoverFrames.clear();
        return COMBINE_NOTHING;
    }
    if (m_MoverFrames[m].TriggerIndex() > static_cast<uint32_t>(number)) {
        if (trace)
            LogError("Scanner TN (%lu) < Mover TN (%lu) -> ScannerFrameDropped", number,
                     m_MoverFrames[m].TriggerIndex());
        m_CombinationStatistics.NbDroppedMoverFrames += static_cast<uint32_t>(m);
        m_MoverFrames.erase(m_MoverFrames.begin(), m_MoverFrames.begin() + static_cast<long>(m));
        return DropScannerFrame(frame);
    }
    if (dump) TraceMoverFrame("CombArm", m_MoverFrames[m]);
    // Runs before frames with several triggers are refused below, so such a frame can still end in
    // COMBINE_WAIT and stay queued.
    for (uint32_t j = 1; j < triggers; ++j) {
        if (m + j >= m_MoverFrames.size()) {
            if (trace) LogTrace("Mover frame missing");
            return COMBINE_WAIT;
        }
        if (dump) TraceMoverFrame("CombMover", m_MoverFrames[m + j]);
        if (m_MoverFrames[m + j].TriggerIndex() != static_cast<uint32_t>(frame.TriggerNumber[j])) {
            LogWarn("A mover frame is missing (%ld)", frame.TriggerNumber[j]);
            if (m_ServiceLevel.IsLoggingLevelAtLeast30())
                LogError("%s -> ScannerFrameDropped TN=%lu...", "CScanner::Combine", number);
            return DropScannerFrame(frame);
        }
    }
    // From here on triggers is 1, which is why one arm block and one pose are enough.
    if (triggers > 1) {
        LogWarn("Several triggers found inside a scanner frame");
        if (trace) LogError("%s -> ScannerFrameDropped TN=%lu", "CScanner::Combine", number);
        return DropScannerFrame(frame);
    }
    const sMoverFrame trigger = m_MoverFrames[m];
    PopFrontFrame();
    const cTakenFramePoints taken(frame);
    sStripeData data = StripeData(frame, SelectedScanMode(m_Settings), 2);
    std::memcpy(pPosition->ArmBlocks[0], trigger.ArmPosition, kArmPositionBlockSize);
    pPosition->ArmBlockCount = 1;
    pPosition->PoseCount = 1;
    InterpolateStripe(frame, pHeader, pLines);
    // An empty stripe skips the computation and so needs no kinematic model; it is still returned,
    // with zeros as its means.
    if (pHeader->dwLineCount >= 1) {
        KELT_RAISE_UNLESS(m_pKinematicModel != nullptr);
        std::unique_lock modelLock = m_pKinematicModelLock != nullptr
                                         ? std::unique_lock(*m_pKinematicModelLock)
                                         : std::unique_lock<std::recursive_mutex>();
        sStripeComputation c{.pKinematics = m_pKinematicModel,
                             .pArmBlocks = pPosition->ArmBlocks,
                             .pSData = &data,
                             .pPoses = pPosition->Poses,
                             .pCurrentPose = &pPosition->CurrentPose,
                             .pProbeFrame = pPosition->ProbeFrame,
                             .dwCount = pHeader->dwLineCount,
                             .dwValidCount = pHeader->dwValidLineCount,
                             .pLines = pLines};
        // Here the mover frame brings a finished pose, which is put into the record for the
        // computation to use. In the other branch the pose is solved from the arm block, so the
        // two solving words are handed over as well.
        if (trigger.MoverInputType == MOVER_INPUT_POSE) {
            for (uint32_t i = 0; i < triggers; ++i) {
                sScannerPose& pose = pPosition->Poses[i];
                pose.Valid = 1;
                std::memcpy(pose.Translation, trigger.PoseTranslation, sizeof(pose.Translation));
                std::memcpy(pose.Rotation, trigger.PoseRotation, sizeof(pose.Rotation));
            }
            pPosition->CurrentPose = pPosition->Poses[0];
            c.dwMode = COMPUTE_GIVEN_POSE;
        } else {
            if (trigger.HasExtraPose != 0) {
                pPosition->ExtraPose.bPresent = 1;
                std::memcpy(pPosition->ExtraPose.Translation, trigger.ExtraTranslation,
                            sizeof(trigger.ExtraTranslation));
                std::memcpy(pPosition->ExtraPose.Rotation, trigger.ExtraRotation,
                            sizeof(trigger.ExtraRotation));
            }
            c.dwMode = COMPUTE_SOLVE_POSE;
            c.pArmInfoWord = &trigger.ArmInfoWord;
            c.pPositionWord = &trigger.PositionWord;
        }
        COrxScannerCombinaison_SyncMaster computation;
        if (const ResultCode code = computation.ComputeStripe(c); code != 0)
            RaiseError("Inter.ComputeStripe -> 0x%lx (%s)", code, GetErrorText(code));
    }
    FinishStripe(frame, trigger, data, pArmInfo, pPosition, pHeader, pLines);
    m_MoverFrames.pop_front();
    if (trace) LogTrace("CRC_FRAMES_COMBINED");
    return COMBINE_STRIPE;
}
