// The BRX driver's stripe acquisition (latches handed to the kit, stripes queued
// as scanner frames) and its combination of a stripe with the mover frames of its
// latches.
#include <algorithm>
#include <cstring>

#include "scanners/brx/brx.h"
#include "scanners/scanner_frame_trace.h"
#include "scanners/settings/profile_brx.h"
#include "scanners/settings/scanning_settings.h"

namespace {

// Nine rotation values, then three translation values. The identity reads the same transposed or
// not, so this one constant serves both as a latch for the kit and as the starting pose for the
// kinematic model.
constexpr double kIdentityLatch[brxkit::kLatchMatrixSize] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
constexpr std::size_t kSensorItemHead = 12;  // the item's first fields, before its padding

// A pose of the kinematic model (rotation row by row, then translation) as the
// kit takes a latch: the rotation transposed, the translation unchanged.
void ToLatchMatrix(const double* pose, double* latch)
{
    // Entry i names the pose element that goes to latch[i]: latch[1] takes pose[3], so the value
    // at row 1, column 0 moves to row 0, column 1. The diagonal 0, 4, 8 stays in place.
    constexpr int kOrder[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    for (int i = 0; i < 9; ++i) latch[i] = pose[kOrder[i]];
    std::memcpy(latch + 9, pose + 9, 3 * sizeof(double));
}

}  // namespace

// Checks the mode under a guard, then leaves the work to one of two methods that each run their
// own guard and take the settings lock themselves. Whether a stripe image is due is asked once
// here and handed down, so a call draws at most one image.
ResultCode CBRX::GetScannerStripes(bool bEndOfAcquisition)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    bool draw = false;
    const ResultCode checked =
        KELT_GUARDED("CBRX::GetScannerStripes", result, ShowingPolicy(), [&]() -> ResultCode {
            RaiseIfFailed(m_Settings.GetMoverScanner() == nullptr, "m_pMoverScanner != NULL");
            draw = IsStripeImageDue();
            // The range test relies on the three mode values being consecutive. Past it, anything
            // other than continuous is treated as a step mode, so a new mode needs a branch below
            // as well as a wider range.
            if (m_lAcquisitionMode < BRX_ACQUISITION_CONTINUOUS ||
                m_lAcquisitionMode > BRX_ACQUISITION_DOUBLE_STEP)
                RaiseErrorCode(result, ORX_ERROR_UNSUPPORTED_VALUE, "Unsupported acquisition mode");
            return 0;
        });
    if (checked != 0) return checked;
    if (m_lAcquisitionMode == BRX_ACQUISITION_CONTINUOUS)
        return GetScannerStripes_ContinuousMode(bEndOfAcquisition, draw);
    return GetScannerStripes_SingleDoubleStepMode(bEndOfAcquisition, draw);
}

// The first mover frame whose index is not below the latch decides, which relies on the frames
// being queued in ascending trigger order. With frames 5, 6 and 8 queued, latch 7 skips 5 and 6,
// meets 8 and counts as lost. The matrix is written only when a pose was solved, so the caller
// must preset it to identity.
bool CBRX::LatchMatrix(int32_t latch, double* matrix)
{
    ResultCode ignored = 0;
    // Taken while the caller holds the settings lock, the same order as in
    // Combine_No_Interpolation_Method. The kinematic model lock, where there is one, comes last in
    // both.
    std::lock_guard lock(m_csMoverFrames);
    for (const sMoverFrame& frame : m_MoverFrames) {
        const uint32_t index = frame.TriggerIndex();
        if (index < static_cast<uint32_t>(latch)) continue;
        if (index > static_cast<uint32_t>(latch)) {
            if (IsLoggingLevelAtLeast20())
                LogError("Mover frame %ld missing, first available one is %lu -> Give identity matrix", latch,
                         index);
            // True with the matrix untouched: the lost frame will not come any more, so waiting
            // for it would hold up all later latches. The kit gets the caller's identity instead.
            return true;
        }
        if (frame.ArmPosition[0] == 0) {
            if (IsLoggingLevelAtLeast20())
                LogError("Mover frame %ld is not valid -> Give identity matrix", latch);
            return true;
        }
        // An unknown input type is raised rather than replaced by identity, since neither branch
        // below could fill the request for it.
        if (frame.MoverInputType != MOVER_INPUT_POSE && frame.MoverInputType != MOVER_INPUT_ARM)
            RaiseError("Trigger %ld - Bad MoverInputType %ld", latch, frame.MoverInputType);
        KELT_RAISE_UNLESS(m_pKinematicModel != nullptr);
        sLatchPoseRequest request;
        request.MoverInputType = frame.MoverInputType;
        if (frame.MoverInputType == MOVER_INPUT_POSE) {
            request.pPose = frame.PoseRotation;  // followed by PoseTranslation
        } else {
            if (frame.HasExtraPose != 0) request.pExtraPose = frame.ExtraRotation;  // then ExtraTranslation
            request.ArmInfoWord = frame.ArmInfoWord;
            request.PositionWord = frame.PositionWord;
            // The model gets the arm block from its fifth element on; the first element is the
            // validity mark tested above.
            request.pArmBlock = frame.ArmPosition + 4;
        }
        double pose[12];
        std::memcpy(pose, kIdentityLatch, sizeof(pose));
        // Without a lock object modelLock stays empty and its destructor does nothing. Otherwise
        // the model is held from here until the matrix is written.
        std::unique_lock<std::recursive_mutex> modelLock;
        if (m_pKinematicModelLock != nullptr) modelLock = std::unique_lock(*m_pKinematicModelLock);
        if (const ResultCode code = m_pKinematicModel->SolveV4(request, pose); code != 0)
            RaiseErrorCode(ignored, code, "Trigger %ld - m_pKinetra->SolveV4 -> 0x%lx (%s)", latch, code,
                           GetErrorText(code));
        ToLatchMatrix(pose, matrix);
        return true;
    }
    // Reached with an empty queue or when all queued frames are older than the latch. The caller
    // then leaves its loop without counting the latch, so the same one is tried again on the next
    // call.
    if (IsLoggingLevelAtLeast30()) LogTrace("Mover frame %ld missing -> Try next turn", latch);
    return false;
}

// Only the busy code is retried; any other failure ends the loop after one try. A kit that stays
// busy costs 50 tries with 5 ms after each, about 250 ms, during which the caller keeps the
// settings lock.
bool CBRX::AddLatch(int32_t latch, const double* matrix)
{
    for (int attempt = 0; attempt < kLatchTries; ++attempt) {
        const int32_t code = m_pBRXKit->AddLatchPoint(latch, matrix);
        if (code == 0) {
            // Advances only when the kit accepted the latch, so it stays the number of the last
            // one taken. Both acquisition methods resume at this value plus one.
            ++m_lLatchesAdded;
            return true;
        }
        LogError("m_pBRXKit->AddLatchPoint(%lu) -> %lu (%s)", latch, static_cast<uint32_t>(code),
                 GetKitErrorText(code));
        if (code != brxkit::kCodeBusy) break;
        m_Clock.Sleep(kLatchRetryPauseMs);
    }
    return false;
}

// Works from m_PointBuffer, so GetStripeData must have filled it for this stripe first. The point
// array is allocated here and belongs to the caller until PushStripe; a frame passed in must not
// own points already, as it is overwritten without freeing them.
void CBRX::BuildFrame(sScannerFrame& frame, uint32_t triggers)
{
    frame = sScannerFrame{};
    frame.NbPoints = m_dwPointsPerLine;
    frame.pPoints = new sScannerLine[m_dwPointsPerLine]{};
    for (uint32_t i = 0; i < m_dwPointsPerLine; ++i) {
        const BRXSCANPT& point = m_PointBuffer[i];
        sScannerLine& line = frame.pPoints[i];
        // Coordinates enter a frame in single precision.
        line.dXYZ[0] = static_cast<float>(point.x);
        line.dXYZ[1] = static_cast<float>(point.y);
        line.dXYZ[2] = static_cast<float>(point.z);
        // Invalid points are kept in their place, so an index still matches the position in the
        // stripe. Three points with valid flags 1, 0, 1 give NbPoints 3 and NbValidPoints 2.
        line.nValid = point.valid;
        if (point.valid != 0) ++frame.NbValidPoints;
    }
    frame.NbTriggers = triggers;
}

// Called before PushStripe, so a stripe the queue then refuses still counts as received.
void CBRX::CountReceived(const sScannerFrame& frame, bool countEmpty)
{
    m_ReceptionStatistics.NbReceivedPoints += frame.NbPoints;
    m_ReceptionStatistics.NbReceivedScanLines += 1;
    m_ReceptionStatistics.LastScanLineNbPoints = frame.NbPoints;
    if (countEmpty && frame.NbValidPoints == 0) m_ReceptionStatistics.NbEmptyScanLines += 1;
}

// Passes the points on to the queue, so callers must finish drawing and counting before this call
// and not touch frame.pPoints after it. A refusal is logged and shown as a warning but not raised,
// so the acquisition goes on with the next stripe.
void CBRX::PushStripe(sScannerFrame& frame, bool clearWarning)
{
    if (IsLoggingLevelAtLeast30()) TraceScannerFrame("PushScanner", frame, kMaxFrameTriggers);
    ++m_dwFramesOffered;
    const ResultCode code = PushFrame(&frame);
    if (code == 0) {
        // Step modes clear the warning on the next accepted stripe; the continuous mode passes
        // false and leaves it standing.
        if (clearWarning) m_sWarningText.clear();
        return;
    }
    // Refused before queuing: the points are still the driver's.
    if (code == ORX_ERROR_NOTHING_TO_DO) FreeFramePoints(frame);
    LogError("PushFrame(&ScannerFrame) -> 0x%lx (%s)", code, GetErrorText(code));
    m_sWarningText = "Scanner frames buffer overflow";
}

// Each call does one round: new latches go to the kit first, then the stripes the kit has ready
// are fetched and queued. m_lLatchesAdded and m_lStripesRead carry the position from one call to
// the next, so a round cut short resumes where it stopped.
ResultCode CBRX::GetScannerStripes_ContinuousMode(bool bEndOfAcquisition, bool draw)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    return KELT_GUARDED("CBRX::GetScannerStripes_ContinuousMode", result, [&]() -> ResultCode {
        KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
        CbrXKit& kit = *m_pBRXKit;
        const auto check = [&](int32_t code, const char* call) {
            CheckKit(result, KitCodeToResult(code), code, call);
        };
        const cScannerBrx& profile = Profile();
        int32_t latched = 0;
        check(kit.GetNumLatchedPoints(&latched), "GetNumLatchedPoints");
        if (IsLoggingLevelAtLeast30()) LogTrace("nLastAvailableLatch=%ld", latched);
        // With 4 latches added and 7 available, this hands over 5, 6 and 7. If 6 is not taken the
        // counter stays at 5 and the next call begins with 6 again.
        for (int32_t latch = m_lLatchesAdded + 1; latch <= latched; ++latch) {
            double matrix[brxkit::kLatchMatrixSize];
            // Needed on every turn: LatchMatrix leaves the matrix alone for a lost or invalid
            // mover frame, and is not called at all when the profile does not ask for probe
            // matrices.
            std::memcpy(matrix, kIdentityLatch, sizeof(matrix));
            if (IsLoggingLevelAtLeast30()) LogTrace("m_pBRXKit->AddLatchPoint(%d)...", latch);
            if (profile.bGiveProbeMatrixToAddLatchPoint && !LatchMatrix(latch, matrix)) break;
            // A latch the kit does not take waits for the next call: none is skipped.
            if (!AddLatch(latch, matrix)) break;
        }
        if (bEndOfAcquisition) {
            const int32_t code = kit.EndLatchPoint();
            // This code is only logged, so the stripes still waiting in the kit are fetched below.
            // Any other failure raises and ends the round before that.
            if (code == brxkit::kCodeLatchesClosed)
                LogError("m_pBRXKit->EndLatchPoint -> %lu (%s)", static_cast<uint32_t>(code),
                         GetKitErrorText(code));
            else
                check(code, "EndLatchPoint");
        }
        int32_t stripes = 0;
        check(kit.GetNumStripes(&stripes), "GetNumStripes");
        if (IsLoggingLevelAtLeast30()) LogTrace("nLastAvailableStrip=%ld", stripes);
        // At least one, because TriggerNumber[0] is written for each stripe; the upper limit
        // bounds the trigger numbers filled in per frame further down.
        const int32_t latchesPerStripe = m_CalculatedParameters.values[8];
        if (latchesPerStripe < 1 || latchesPerStripe > kMaxLatchesPerStripe)
            RaiseError("Unsupported number of latches per stripe (%ld)", latchesPerStripe);
        // The distance in triggers between the starts of two successive stripes. A line filtering
        // of 1 with a calculated value of 2 gives (1 + 1) * 2 = 4.
        const int32_t step = (profile.iLineFiltering + 1) * m_CalculatedParameters.values[9];
        if (m_dwPointsPerLine > kMaxScannerLines)
            RaiseError("Number of scanning points exceeded: %lu>%lu", m_dwPointsPerLine,
                       static_cast<uint32_t>(kMaxScannerLines));
        for (int32_t stripe = m_lStripesRead + 1; stripe <= stripes; ++stripe) {
            if (IsLoggingLevelAtLeast30()) LogTrace("m_pBRXKit->GetStripeData(%d)...", stripe);
            BRXSCANITEM item{};
            // A failure here raises out of the round. The stripes before it are already queued and
            // counted, and this one is asked for again on the next call.
            check(kit.GetStripeData(stripe, m_PointBuffer.data(), m_dwPointsPerLine, &item), "GetStripeData");
            sScannerFrame frame;
            BuildFrame(frame, static_cast<uint32_t>(latchesPerStripe));
            const auto* itemBytes = reinterpret_cast<const std::byte*>(&item);
            // The frame stores the item packed: the first 12 bytes, then the rest from byte 16 on,
            // leaving out the 4 bytes of padding between them.
            std::memcpy(frame.SensorItem.data(), itemBytes, kSensorItemHead);
            std::memcpy(frame.SensorItem.data() + kSensorItemHead, itemBytes + kSensorItemHead + 4,
                        kSensorItemSize - kSensorItemHead);
            CountReceived(frame, true);
            // Only the first stripe of a call is drawn, and before PushStripe, while the points
            // still belong to this method.
            if (draw) {
                std::lock_guard imageLock(m_csStripeImage);
                DrawStripeImage(frame.NbPoints, frame.pPoints, 1);
                m_bStripeImageFresh = true;
                draw = false;
            }
            // Equals 1 + (stripe - 1) * step. With step 4, stripes 1, 2 and 3 start at triggers 1,
            // 5 and 9; with two latches per stripe, stripe 2 carries 5 and 6. Combine looks for
            // mover frames with exactly these numbers.
            frame.TriggerNumber[0] = stripe + (stripe - 1) * (step - 1);
            for (uint32_t k = 1; k < frame.NbTriggers; ++k)
                frame.TriggerNumber[k] = frame.TriggerNumber[k - 1] + 1;
            if (frame.NbTriggers > 1) m_lLastTriggerNumber = frame.TriggerNumber[frame.NbTriggers - 1];
            PushStripe(frame, false);
            // Counted at once, so that a failure later in the round fetches no stripe twice.
            m_lStripesRead = stripe;
        }
        return 0;
    });
}

// Runs a whole acquisition within one call: start, poll until one or two stripes have come, end.
// The settings lock is held throughout, so other users of the settings may wait for up to about a
// second or more.
ResultCode CBRX::GetScannerStripes_SingleDoubleStepMode(bool bEndOfAcquisition, bool draw)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csSettings);
    const sGuardPolicy policy = ShowingPolicy();
    return KELT_GUARDED("CBRX::GetScannerStripes_SingleDoubleStepMode", result, policy, [&]() -> ResultCode {
        // Nothing to close: a completed step ends its own acquisition below.
        if (bEndOfAcquisition) return 0;
        KELT_RAISE_UNLESS(m_pBRXKit != nullptr);
        CbrXKit& kit = *m_pBRXKit;
        const auto check = [&](int32_t code, const char* call) {
            CheckKit(result, KitCodeToResult(code), code, call);
        };
        if (IsLoggingLevelAtLeast20()) LogTrace("StartAcquisition...");
        check(kit.StartAcquisition(), "StartAcquisition");
        // Latches and stripes are counted from 1 again in each acquisition, so both counters
        // restart. The stripe count is local and m_lStripesRead is not involved.
        m_lLatchesAdded = 0;
        int32_t handled = 0;
        const int32_t wanted = m_lAcquisitionMode == BRX_ACQUISITION_SINGLE_STEP ? 1 : 2;
        const uint32_t start = m_Clock.TickCount();
        for (;;) {
            int32_t latched = 0;
            check(kit.GetNumLatchedPoints(&latched), "GetNumLatchedPoints");
            if (IsLoggingLevelAtLeast30()) LogTrace("nLastAvailableLatch=%ld", latched);
            for (int32_t latch = m_lLatchesAdded + 1; latch <= latched; ++latch) {
                if (IsLoggingLevelAtLeast30()) LogTrace("m_pBRXKit->AddLatchPoint(%d)...", latch);
                // The kit always gets identity here; mover frames are not consulted. The break
                // leaves only the latch loop, so a refused latch is tried again on the next poll.
                if (!AddLatch(latch, kIdentityLatch)) break;
            }
            int32_t stripes = 0;
            check(kit.GetNumStripes(&stripes), "GetNumStripes");
            if (IsLoggingLevelAtLeast30()) LogTrace("nLastAvailableStrip=%ld", stripes);
            for (int32_t stripe = handled + 1; stripe <= stripes; ++stripe) {
                if (IsLoggingLevelAtLeast30()) LogTrace("m_pBRXKit->GetStripeData(%d)...", stripe);
                check(kit.GetStripeData(stripe, m_PointBuffer.data(), m_dwPointsPerLine), "GetStripeData");
                sScannerFrame frame;
                BuildFrame(frame, 1);
                CountReceived(frame, false);
                if (draw) {
                    std::lock_guard imageLock(m_csStripeImage);
                    DrawStripeImage(frame.NbPoints, frame.pPoints, 1);
                    m_bStripeImageFresh = true;
                    draw = false;
                }
                // Numbers run on across acquisitions instead of restarting, one trigger per
                // stripe.
                frame.TriggerNumber[0] = ++m_lLastTriggerNumber;
                PushStripe(frame, true);
            }
            // Keeps the count from going back should the kit report fewer stripes than before,
            // which would queue some of them twice.
            handled = std::max(handled, stripes);
            if (handled >= wanted) {
                if (IsLoggingLevelAtLeast10()) LogTrace("EndAcquisition...");
                check(kit.EndAcquisition(), "EndAcquisition");
                // Leaves a gap of one number between acquisitions. Starting from 10, a double step
                // gives its stripes 11 and 12 and ends at 13, so the next stripe gets 14.
                ++m_lLastTriggerNumber;
                return 0;
            }
            // Measured from the start of the acquisition, not from the last stripe, and tested
            // after the stripes of this poll were handled, so a last stripe arriving just at the
            // limit still completes the step.
            if (m_Clock.TickCount() - start >= kStepTimeOutMs) RaiseError("Time-out");
            // A millisecond between two polls: the sensor is given time, and the
            // time-out runs on any clock.
            m_Clock.Sleep(1);
        }
    });
}

// Reading the selected probe, changing it and initialising its model happen under one hold of the
// model lock, so no other holder sees a probe selected but not yet initialised. An unchanged face
// returns early and spares the initialisation on each stripe.
void CBRX::SelectProbeFace(int32_t face)
{
    KELT_RAISE_UNLESS(m_pKinematicModel != nullptr);
    std::unique_lock<std::recursive_mutex> modelLock;
    if (m_pKinematicModelLock != nullptr) modelLock = std::unique_lock(*m_pKinematicModelLock);
    uint64_t selected = 0;
    if (m_pKinematicModel->GetSelectedProbeID(&selected) != 0) RaiseError("GetSelectedProbeID failed");
    if (static_cast<int64_t>(selected) == face) return;
    if (IsLoggingLevelAtLeast10())
        LogError("m_pKinetra: Face changed: %ld -> %ld", static_cast<int64_t>(selected), face);
    if (m_pKinematicModel->SelectProbeUsingID(static_cast<uint64_t>(face)) != 0)
        RaiseError("SelectProbeUsingID failed");
    if (const ResultCode code = m_pKinematicModel->InitProbeModel(); code != 0)
        RaiseError("m_pKinetra->InitProbeModel -> 0x%lx (%s)", code, GetErrorText(code));
}

sBRXStripeData CBRX::StripeData() const
{
    const cScannerBrx& profile = Profile();
    sBRXStripeData data{};
    data.iScanMode = profile.iScanMode;
    data.iScanSensitivity = profile.iScanSensitivity;
    data.iAcquisitionMode = profile.iAcquisitionMode;
    data.iCalculatedParameters = m_CalculatedParameters;
    // Two filter values are kept in the profile, one per gain: sensitivity 0 takes the normal-gain
    // value, any other the high-gain one.
    data.iQualityFilter =
        profile.iScanSensitivity != 0 ? profile.iQualityFilterIfHighGain : profile.iQualityFilterIfNormalGain;
    return data;
}

// Repeats until a stripe is combined or nothing more can be done now, so the caller never sees
// COMBINE_DROPPED. Each dropped result has removed one scanner frame from the queue, which moves
// the loop forward. There is no guard here: raised errors pass to the caller.
int32_t CBRX::Combine(uint32_t* pArmInfo, sScannerPositionRecord* pPosition, sScannerDataHeader* pHeader,
                      sScannerLine* pLines)
{
    const cScannerBrx& profile = Profile();
    for (;;) {
        // Values 0 and 2 both lead to the same method below.
        if (profile.DataCombinationMethod != 0 && profile.DataCombinationMethod != 2)
            RaiseError("Unsupported data combination method %ld", profile.DataCombinationMethod);
        const int32_t result = Combine_No_Interpolation_Method(pArmInfo, pPosition, pHeader, pLines);
        if (result != COMBINE_DROPPED) return result;
    }
}

// Pairs each trigger of the oldest scanner frame with the mover frame of exactly that number.
// Until all of them are found the scanner frame stays at the front of the queue, so a wait loses
// nothing; only then is it taken out and computed.
int32_t CBRX::Combine_No_Interpolation_Method(uint32_t* pArmInfo, sScannerPositionRecord* pPosition,
                                              sScannerDataHeader* pHeader, sScannerLine* pLines)
{
    constexpr const char* kMethod = "CBRX::Combine_No_Interpolation_Method";
    if (IsLoggingLevelAtLeast30()) LogTrace("%s...", kMethod);
    sScannerFrame frame;
    if (const ResultCode code = GetFirstFrame(&frame); code != 0) {
        if (code == ORX_ERROR_NO_MORE_ELEMENT) return COMBINE_NOTHING;
        RaiseError("GetFirstFrame -> 0x%lx", code);
    }
    if (IsLoggingLevelAtLeast30()) TraceScannerFrame("CombScanner", frame, kMaxFrameTriggers);
    const int32_t first = frame.TriggerNumber[0];
    // The comparisons below are unsigned, where -1 would turn into 4294967295 and match no mover
    // frame.
    if (first < 1) RaiseError("Invalid scanner triggernumber value (%ld)", first);
    const uint32_t triggers = std::min<uint32_t>(frame.NbTriggers, kMaxFrameTriggers);
    // For a frame still in the queue: it is removed there and its points are freed here. Once the
    // frame has been popped, dropTaken must be used instead, or the next frame would be removed
    // too.
    const auto drop = [&] {
        PopFrontFrame();
        FreeFramePoints(frame);
        ++m_CombinationStatistics.NbDroppedScanLines;
        return COMBINE_DROPPED;
    };

    // The settings lock, which the stripe computation needs, comes before the
    // mover-frame lock.
    std::lock_guard settingsLock(m_csSettings);
    std::unique_lock moverLock(m_csMoverFrames);
    auto it = std::find_if(m_MoverFrames.begin(), m_MoverFrames.end(), [&](const sMoverFrame& f) {
        return f.TriggerIndex() >= static_cast<uint32_t>(first);
    });
    if (it == m_MoverFrames.end()) {
        if (IsLoggingLevelAtLeast10()) LogWarn("Mover frame not found -> Deleting useless mover frames...");
        // All mover frames present are older than this stripe's first trigger, so they are of no
        // use to it. The scanner frame itself stays queued for the next turn.
        m_MoverFrames.clear();
        return COMBINE_NOTHING;
    }
    // The mover frame of the first trigger is gone for good. With first 5 and mover frames 3, 4
    // and 7, frames 3 and 4 are erased, the stripe is dropped and 7 stays for later stripes.
    if (it->TriggerIndex() > static_cast<uint32_t>(first)) {
        if (IsLoggingLevelAtLeast10())
            LogError("Scanner trigger %lu unreachable, first mover trigger is %lu -> ScannerFrameDropped",
                     first, it->TriggerIndex());
        m_MoverFrames.erase(m_MoverFrames.begin(), it);
        return drop();
    }
    // Points into m_MoverFrames. This holds because the mover-frame lock is kept until the return
    // and nothing is erased before the pointers were last used.
    std::vector<const sMoverFrame*> used;
    auto last = it;
    for (uint32_t k = 0; k < triggers; ++k, ++last) {
        if (last == m_MoverFrames.end()) {
            if (IsLoggingLevelAtLeast40()) LogTrace("Mover frame missing -> Check next turn");
            return COMBINE_WAIT;
        }
        // A gap inside the stripe cannot fill up later, so the frame is dropped rather than kept
        // waiting: triggers 5, 6, 7 against mover frames 5, 6, 8 fail at 7.
        if (last->TriggerIndex() != static_cast<uint32_t>(frame.TriggerNumber[k])) {
            LogError("%s - A mover frame is missing (%ld)", kMethod, frame.TriggerNumber[k]);
            if (IsLoggingLevelAtLeast30()) LogError("%s -> ScannerFrameDropped TN=%lu", kMethod, first);
            return drop();
        }
        if (IsLoggingLevelAtLeast30())
            LogTrace("\t%s\tTriggerIndex\t%lu\tTimeStamp\t%lu\tTimeSinceLastTrigger\t%lu", "CombMover",
                     last->TriggerIndex(), last->TimeStamp(), last->TimeSinceLastTrigger);
        used.push_back(&*last);
    }
    --last;  // the last mover frame used
    PopFrontFrame();
    // From here the points are in the care of this object, also when something below raises. That
    // is why dropTaken neither pops nor frees.
    const cTakenFramePoints taken(frame);
    const auto dropTaken = [&] {
        ++m_CombinationStatistics.NbDroppedScanLines;
        return COMBINE_DROPPED;
    };
    const sMoverFrame& trigger = *used.front();
    // One probe model serves the whole stripe, so its mover frames must all be valid and share one
    // face.
    for (const sMoverFrame* f : used) {
        if (f->ProbeFaceId != trigger.ProbeFaceId) {
            if (IsLoggingLevelAtLeast10())
                LogError("This scanner frame is associated to different probe faces -> ScannerFrameDropped");
            return dropTaken();
        }
        if (f->ArmPosition[0] == 0) {
            if (IsLoggingLevelAtLeast10())
                LogError("The mover frame %lu is not valid -> ScannerFrameDropped", f->TriggerIndex());
            return dropTaken();
        }
    }
    // A face of 0 or less leaves the model's probe selection alone. The selection must precede
    // ComputeStripe, which works with that model.
    if (trigger.ProbeFaceId > 0) {
        SelectProbeFace(trigger.ProbeFaceId);
        pPosition->ProbeFaceId = trigger.ProbeFaceId;
        std::memcpy(pPosition->FaceData, trigger.FaceData, sizeof(pPosition->FaceData));
    }
    sBRXStripeData data = StripeData();
    pPosition->ArmBlockCount = static_cast<int32_t>(triggers);
    pPosition->PoseCount = static_cast<int32_t>(triggers);
    std::memcpy(pPosition->SensorItem, frame.SensorItem.data(), sizeof(pPosition->SensorItem));
    // Must be filled before the computation: in the solving mode ComputeStripe reads the arm
    // blocks from this record, not from the mover frames.
    for (uint32_t k = 0; k < triggers; ++k)
        std::memcpy(pPosition->ArmBlocks[k], used[k]->ArmPosition, kArmPositionBlockSize);

    pHeader->dwLineCount = std::min<uint32_t>(frame.NbPoints, kMaxScannerLines);
    pHeader->dwValidLineCount = std::min<uint32_t>(frame.NbValidPoints, kMaxScannerLines);
    // A stripe without points skips the computation but still fills the rest of the record and
    // returns COMBINE_STRIPE.
    if (pHeader->dwLineCount != 0) {
        std::copy(frame.pPoints, frame.pPoints + pHeader->dwLineCount, pLines);
        KELT_RAISE_UNLESS(m_pKinematicModel != nullptr);
        std::unique_lock<std::recursive_mutex> modelLock;
        if (m_pKinematicModelLock != nullptr) modelLock = std::unique_lock(*m_pKinematicModelLock);
        COrxScannerCombinaison_BRX& combination = COrxScannerCombinaison_BRX::Instance(m_pSensor);
        combination.Kit();
        sStripeComputation c;
        c.pKinematics = m_pKinematicModel;
        c.pSData = reinterpret_cast<sStripeData*>(&data);
        c.pPoses = pPosition->Poses;
        c.pCurrentPose = &pPosition->CurrentPose;
        c.pProbeFrame = pPosition->ProbeFrame;
        c.dwCount = pHeader->dwLineCount;
        c.dwValidCount = pHeader->dwValidLineCount;
        c.pLines = pLines;
        // Mover input that already is a pose is copied per trigger, and the first trigger's pose
        // becomes the current one. Otherwise the model solves the poses from the arm blocks, with
        // the info word, position word and extra pose of the first trigger standing for the whole
        // stripe.
        if (trigger.MoverInputType == MOVER_INPUT_POSE) {
            for (uint32_t k = 0; k < triggers; ++k) {
                sScannerPose& pose = pPosition->Poses[k];
                pose.Valid = 1;
                std::memcpy(pose.Translation, used[k]->PoseTranslation, sizeof(pose.Translation));
                std::memcpy(pose.Rotation, used[k]->PoseRotation, sizeof(pose.Rotation));
                pose.TimeStamp = used[k]->TimeStamp();
            }
            pPosition->CurrentPose = pPosition->Poses[0];
            c.dwMode = COMPUTE_GIVEN_POSE;
        } else {
            if (trigger.HasExtraPose != 0) {
                sExtraPose& extra = pPosition->ExtraPose;
                extra.bPresent = 1;
                std::memcpy(extra.Translation, trigger.ExtraTranslation, sizeof(extra.Translation));
                std::memcpy(extra.Rotation, trigger.ExtraRotation, sizeof(extra.Rotation));
                c.pExtraPose = trigger.ExtraRotation;  // followed by ExtraTranslation
            }
            c.dwMode = COMPUTE_SOLVE_POSE;
            c.pArmBlocks = pPosition->ArmBlocks;
            c.pArmInfoWord = &trigger.ArmInfoWord;
            c.pPositionWord = &trigger.PositionWord;
        }
        if (const ResultCode code = combination.ComputeStripe(c); code != 0)
            RaiseError("OrxBRXScannerInterpolation.ComputeStripe -> 0x%lx (%s)", code, GetErrorText(code));
        // After ComputeStripe, since the means are to come from the computed lines.
        WriteMeans(*pHeader, pLines);
    }
    pArmInfo[1] = trigger.ArmInfoWord;
    pPosition->Flags |= kPositionHasScannerPose;
    pPosition->PositionWord = trigger.PositionWord;
    // Copied after the computation, so the record also holds whatever ComputeStripe changed in the
    // data.
    std::memcpy(&pPosition->SData, &data, sizeof(data));
    // The last mover frame used is kept, because the next stripe may begin with it: with 3 latches
    // and step 2, stripe 1 uses triggers 1 to 3 and stripe 2 uses 3 to 5.
    m_MoverFrames.erase(m_MoverFrames.begin(), last);
    return COMBINE_STRIPE;
}
