/*
 * Runs the mounted scanner's acquisition as a state machine, one cycle per call of Run, under the
 * scanner lock. The scanner mode lasts between calls, while the steps live within one: Start picks
 * the first from the mode, and a negative step ends the cycle. Mover frames taken at triggers go
 * to the scanner's buffer, its stripes are fetched, and Combine joins the two in the mover's live
 * record and signals it; without a stripe the current position is stored instead. Errors raised in
 * a step come back to Run, and HandleError settles the mode that later cycles start from.
 */
#include "movers/scanning/scanner_loop.h"

#include "movers/control_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "monitoring/engine/smart_services.h"
#include "movers/mover_kinematics.h"
#include "movers/pcmm.h"
#include "movers/scanning/scanner_loop_rules.h"
#include "platform/format.h"
#include "platform/packed_field.h"
#include "scanners/scanner.h"
#include "scanners/settings/profile_names.h"
#include "scanners/settings/profile_qzx.h"
#include "scanners/settings/scanning_settings.h"

namespace {

constexpr const char* kLoopScannerMethod = "CPCMM::LoopScanner";

// Results of the mover's scanning operations that are no failure.
constexpr ResultCode kFrameNotSynced = 0x25145E4C;
constexpr ResultCode kNothingNew = ORX_ERROR_NOT_FOUND;
constexpr ResultCode kNoDequeue = ORX_ERROR_NOT_IMPLEMENTED;

// Speaker sounds.
constexpr uint32_t kSoundDefault = 0;
constexpr uint32_t kSoundWithinLimits = 3;
constexpr uint32_t kSoundSuccess = 10;
constexpr uint32_t kSoundProblem = 11;

// Usage indicators of the scanner.
constexpr uint32_t kIndicatorCaptureStarted = 70300;
constexpr uint32_t kIndicatorCaptureSeconds = 70100;
constexpr uint32_t kIndicatorPreviewSeconds = 70200;
constexpr uint32_t kIndicatorFramesDropped = 70500;

// Event-management modes of the mounted probe.
constexpr uint32_t kEventsFromTriggerGenerator = 4;

constexpr const char* kMaintenanceMutex = "Global\\KeltMaintenanceMutex";
constexpr const char* kDataCollectorMutex = "Global\\KeltDataCollectorMutex";

constexpr uint32_t kAutoExposureTimeoutMs = 10000;
// This limit and the next are compared with "greater than", so auto-exposure can end from the
// twentieth frame on and from 2000 ms of idle time.
constexpr uint32_t kSettledFrames = 19;
constexpr uint32_t kSettledIdleMs = 1999;
constexpr uint32_t kMaxWaits = 4;
constexpr uint32_t kMaxFlushLoops = 6;

std::string Text(uint32_t id)
{
    return GlobalTransEngine().GetString(id);
}

// The time since the stopwatch started, which keeps running.
uint32_t Lap(cStopwatch& stopwatch)
{
    stopwatch.Stop();
    return stopwatch.GetElapsed(false);
}

}  // namespace

cScannerLoop::cScannerLoop(CPCMM& mover)
    : m_mover(mover),
      m_swStatistics(mover.m_context.clock),
      m_swError(mover.m_context.clock),
      m_swCapture(mover.m_context.clock),
      m_swPreview(mover.m_context.clock),
      m_swAutoExposure(mover.m_context.clock)
{
}

int32_t cScannerLoop::Level() const
{
    return m_pOptions->lLoggingLevel;
}

uint32_t cScannerLoop::Mode() const
{
    return m_pScanner->GetScannerMode();
}

void cScannerLoop::SetMode(uint32_t mode)
{
    m_pScanner->SetScannerMode(mode);
}

void cScannerLoop::SetFlag(uint32_t flag)
{
    m_mover.m_pLive->Position.dwPositionFlags |= flag;
}

// Position is replaced as well, so flags raised earlier in the cycle are lost: steps call this
// first and use SetFlag afterwards.
void cScannerLoop::ResetLiveRecord()
{
    // Every part but the stripe's points, which a zero line count leaves unused.
    sMachineState& live = *m_mover.m_pLive;
    // Built on the first call and kept; later resets copy the parts without constructing a whole
    // record, stripe points included, again.
    static const std::unique_ptr<const sMachineState> kFresh = [] {
        auto parts = std::make_unique<sMachineState>();
        parts->Reset();
        return std::unique_ptr<const sMachineState>(std::move(parts));
    }();
    const sMachineState& fresh = *kFresh;
    live.ArmInfo = fresh.ArmInfo;
    live.PrivArmInfo = fresh.PrivArmInfo;
    live.ProbeInfo = fresh.ProbeInfo;
    live.PrivProbeInfo = fresh.PrivProbeInfo;
    live.Position = fresh.Position;
    live.ScannerHeader = fresh.ScannerHeader;
}

bool cScannerLoop::CaptureButtonPressed() const
{
    return m_Fresh[1] != 0 || m_Fresh[3] != 0;
}

// An edge needs both capture buttons, 1 and 3, to have been up in the previous cycle. Pressing 3
// while 1 is still held therefore gives no new edge.
bool cScannerLoop::CapturePressEdge() const
{
    return CaptureButtonPressed() && m_Previous[1] == 0 && m_Previous[3] == 0;
}

void cScannerLoop::PushUsage(uint32_t indicator, double value)
{
    if (m_mover.m_bMonitoringEnabled && m_mover.m_context.pSMART != nullptr)
        m_mover.m_context.pSMART->PushIndicator(indicator, value, 1, 0xFFFF, 0xFFFF);
}

void cScannerLoop::Run()
{
    cMoverScanner* options = m_mover.ScanningSettings().GetMoverScanner();
    CScanner* scanner = m_mover.ScannerDriver();
    // Missing settings are reported as an error, whereas a mover without a scanner driver is left
    // quietly. Both members have to be set before Level, Mode and the steps run, since these rely
    // on them.
    if (options == nullptr) {
        bool unused = false;
        KELT_GUARDED(kLoopScannerMethod, unused, [&] { RaiseError("m_pMoverScanner != NULL"); });
        return;
    }
    if (scanner == nullptr) return;
    m_pOptions = options;
    m_pScanner = scanner;
    std::lock_guard scannerLock(scanner->ScannerLock());

    if (Level() > 9) {
        const uint32_t mode = Mode();
        if ((mode == SCANNER_MODE_PREVIEW || mode == SCANNER_MODE_CAPTURE ||
             mode == SCANNER_MODE_AUTO_EXPOSURE) &&
            m_swStatistics.HasElapsed(2000)) {
            LogDebug("%s - Mover: LastTrigNum=%5u, NbFrames=%3lu - Scanner: LasTrigNum=%5u, NbFrames=%3lu",
                     kLoopScannerMethod, scanner->m_dwLastMoverTriggerIndex, scanner->GetNbMoverFrames(),
                     static_cast<uint32_t>(scanner->m_lLastTriggerNumber), scanner->GetNbScannerFrames());
        }
    }
    // Has to come before the steps, which overwrite the live buttons; until then they are those
    // that EndOfCall stored in the cycle before.
    std::memcpy(m_Previous, m_mover.m_pLive->Position.btButtons, sizeof(m_Previous));
    m_dwEntryMode = Mode();

    int32_t end = kEndOfCycle;
    try {
        // Buttons that cannot be read count as released: in capture mode 1 this stops a running
        // capture, and the next good read of a held button looks like a new press.
        if (m_mover.Scanning_GetButtonStates(m_Fresh[0], m_Fresh[1], m_Fresh[2], m_Fresh[3]) != 0)
            std::memset(m_Fresh, 0, sizeof(m_Fresh));
        end = RunSteps();
    } catch (const cRaisedError& e) {
        HandleError(e.what());
    }
    // An error leaves end at kEndOfCycle, so EndOfCall still publishes the mode that HandleError
    // chose. With kLeave it is skipped, and the live record keeps the mode and buttons it had.
    if (end == kLeave) return;
    EndOfCall();
}

// Several steps can follow one another within a cycle. A triggered frame in preview, for example,
// passes Start, ChooseMode, WaitForTrigger, StoreData, GetScannerStripes and Combine.
int32_t cScannerLoop::RunSteps()
{
    int32_t step = STEP_START;
    for (;;) {
        switch (step) {
            case STEP_START:
                step = Start();
                break;
            case STEP_WAIT_FOR_TRIGGER:
                step = WaitForTrigger();
                break;
            case STEP_CAPTURE:
                step = Capture();
                break;
            case STEP_STORE_DATA:
                step = StoreData();
                break;
            case STEP_STORE_UNLATCHED_DATA:
                step = StoreUnlatchedData();
                break;
            case STEP_START_CAPTURE_MODE:
                step = StartCaptureMode();
                break;
            case STEP_STOP_CAPTURE_MODE:
                step = StopCaptureMode();
                break;
            case STEP_START_PREVIEW_MODE:
                step = StartPreviewMode();
                break;
            case STEP_START_LIVE_MODE:
                step = StartLiveMode();
                break;
            case STEP_GET_SCANNER_STRIPES:
                step = GetScannerStripes();
                break;
            case STEP_COMBINE:
                step = Combine();
                break;
            case STEP_WAIT_END_OF_CAPTURE:
                step = WaitEndOfCapture();
                break;
            case STEP_CHOOSE_MODE:
                step = ChooseMode();
                break;
            case STEP_START_IDLE_MODE:
                step = StartIdleMode();
                break;
            case STEP_START_AUTO_EXPOSURE:
                step = StartAutoExposure();
                break;
            case STEP_AUTO_EXPOSURE:
                step = AutoExposure();
                break;
            default:
                return kEndOfCycle;
        }
        if (step < 0) return step;
    }
}

// Maps the mode that the previous call left, or that was set from outside, to a first step.
// Working modes go on at once; a failure mode is reported once and then held for a waiting time.
int32_t cScannerLoop::Start()
{
    // The position still flows while the scanner is not working, with the scanner's part of the
    // record reset.
    if (m_pScanner->GetStatus() != SCS_WORKING) {
        ResetLiveRecord();
        return STEP_STORE_UNLATCHED_DATA;
    }
    if (m_bStartPending) {
        if (Mode() == m_dwStartPendingMode) return FinishPendingStart();
        // Settings applied during the pause changed the mode: it is chosen again.
        LogTrace("%s - Mode changed from %lu to %lu before it started", kLoopScannerMethod,
                 m_dwStartPendingMode, Mode());
        m_bStartPending = false;
    }
    const uint32_t mode = Mode();
    switch (mode) {
        case SCANNER_MODE_NONE:
        case SCANNER_MODE_INITIALISING:
        case SCANNER_MODE_LIVE:
        case SCANNER_MODE_PREVIEW:
        case SCANNER_MODE_CAPTURE:
        case SCANNER_MODE_IDLE:
            m_dwLastErrorMode = mode;
            return STEP_CHOOSE_MODE;
        case SCANNER_MODE_END_OF_CAPTURE:
            m_dwLastErrorMode = mode;
            return STEP_WAIT_END_OF_CAPTURE;
        case SCANNER_MODE_AUTO_EXPOSURE:
            m_dwLastErrorMode = mode;
            return STEP_AUTO_EXPOSURE;
        // While settings are applied the cycle ends, yet EndOfCall still publishes the mode;
        // during a sensor switch kLeave keeps the record untouched.
        case SCANNER_MODE_APPLYING_SETTINGS:
            return kEndOfCycle;
        case SCANNER_MODE_SENSOR_SWITCHING:
        case SCANNER_MODE_SENSOR_SWITCHED:
            return kLeave;
        default:
            break;
    }
    // The error modes 11, 12 and 13.
    if (mode != m_dwLastErrorMode) {
        // Stored before the raise, so the next cycle finds both modes equal and goes on to stop
        // the camera and to wait.
        m_dwLastErrorMode = mode;
        RaiseError("%s", m_pScanner->m_sStatusText);
    }
    if (m_pScanner->m_bCameraStarted) {
        if (Level() > 9) LogTrace("m_pScanner->Stop...");
        m_mover.CheckScannerResult(m_pScanner->StopMode(), "m_pScanner->Stop");
        m_mover.Scanning_DisableTriggering();
        m_mover.SpeakerSound(kSoundWithinLimits, 0);
    }
    const uint32_t elapsed = Lap(m_swError);
    // The time runs from HandleError. A live failure retries by itself after 2000 ms; an ordinary
    // failure needs 4000 ms and then a fresh press of a capture button, so a press at 3000 ms has
    // no effect. Over-temperature gives no retry here: after 4000 ms the cycles just leave.
    const uint32_t wait = mode == SCANNER_MODE_LIVE_FAILURE ? 2000 : 4000;
    if (elapsed < wait) return STEP_STORE_UNLATCHED_DATA;
    if (mode == SCANNER_MODE_LIVE_FAILURE) return STEP_CHOOSE_MODE;
    if (mode == SCANNER_MODE_OVER_TEMPERATURE) return kLeave;
    return CapturePressEdge() ? STEP_CHOOSE_MODE : STEP_STORE_UNLATCHED_DATA;
}

// Does not block but polls once. Without a triggered position the cycle goes on to the stripes, as
// scanner frames may still be due for mover frames stored earlier.
int32_t cScannerLoop::WaitForTrigger()
{
    uint8_t available = 0;
    RaiseOnFailure(m_mover.Scanning_IsTriggeredPosAvailable(available), "Scanning_IsTriggeredPosAvailable");
    return available != 0 ? STEP_STORE_DATA : STEP_GET_SCANNER_STRIPES;
}

// Decides whether a running capture goes on. Mode 0 stops on a second press; the press that
// started the capture is already in m_Previous by the next cycle. Mode 1 stops on release. Mode 2
// stops on a press or at the frame count, so with a parameter of 50 the cycle after the fiftieth
// stripe stops it.
int32_t cScannerLoop::Capture()
{
    ResetLiveRecord();
    bool stop = false;
    switch (m_pOptions->lCaptureMode) {
        case 0:
            stop = CapturePressEdge();
            break;
        case 1:
            stop = !CaptureButtonPressed();
            break;
        case 2:
            stop = CapturePressEdge() || m_pScanner->m_dwNbFramesCaptured >=
                                             static_cast<uint32_t>(m_pOptions->lCaptureModeParameter);
            break;
        default:
            break;
    }
    if (stop) return STEP_STOP_CAPTURE_MODE;
    SetFlag(kCaptureRunningFlag);
    return STEP_WAIT_FOR_TRIGGER;
}

// Numbers the frames of a mover that has no trigger counter, using the time since the frame
// before. If the last index was 10 and the elapsed time covers 3 triggers, the frame becomes 13
// and 2 frames are logged as missing. The first frame, and frames without a known frequency,
// simply count up by one.
void cScannerLoop::ReconstructTriggerIndex(sMoverFrame& frame)
{
    CScanner& scanner = *m_pScanner;
    const double frequency = scanner.GetTriggerFrequency();
    if (scanner.m_dwMoverFrameCounter == 1 || frequency <= 0) {
        ++scanner.m_dwLastMoverTriggerIndex;
    } else {
        const uint32_t elapsed = frame.TimeStamp() - scanner.m_dwLastMoverTimestamp;
        if (elapsed == 0) RaiseError("MoverFrame.dwTimeSinceLastTrigger (%lu) <= 0", elapsed);
        const uint32_t covered = CoveredTriggers(elapsed, frequency, scanner.m_dwMaxMissedTriggers,
                                                 scanner.m_dwTriggerDelayTolerance);
        if (covered > 1)
            LogWarn("%lu mover frames missing (%lu -> %lu)", covered - 1, scanner.m_dwLastMoverTriggerIndex,
                    scanner.m_dwLastMoverTriggerIndex + covered);
        scanner.m_dwLastMoverTriggerIndex += covered;
        frame.TimeSinceLastTrigger = elapsed;
    }
    frame.SetTriggerIndex(scanner.m_dwLastMoverTriggerIndex);
}

int32_t cScannerLoop::StoreData()
{
    CScanner& scanner = *m_pScanner;
    // Counted before the frame is read, so a first frame has the value 1 and skips the gap checks,
    // which need a predecessor.
    ++scanner.m_dwMoverFrameCounter;
    sMoverFrame frame;
    // A frame the arm did not synchronise is stored all the same.
    if (const ResultCode fed = m_mover.Scanning_FeedMoverFrame(1, frame); fed != kFrameNotSynced)
        m_mover.CheckScannerResult(fed, "Scanning_FeedMoverFrame");
    // Kept for StoreUnlatchedData, which reports this value in cycles that bring no new frame.
    m_dwBusBoardCount = frame.ArmInfoWord;

    uint8_t counts = 0;
    m_mover.Scanning_MoverProvidesTriggerCounter(counts);
    if (counts != 0) {
        // The difference is unsigned: from 10 to 13 it is 3, which logs 2 missing frames. The
        // mover's own index is then taken over as it is, gap included.
        const uint32_t index = frame.TriggerIndex();
        if (scanner.m_dwMoverFrameCounter > 1 && index - scanner.m_dwLastMoverTriggerIndex > 1)
            LogWarn("%s - %lu mover frames missing: %lu -> %lu", kLoopScannerMethod,
                    index - scanner.m_dwLastMoverTriggerIndex - 1, scanner.m_dwLastMoverTriggerIndex, index);
        scanner.m_dwLastMoverTriggerIndex = index;
    } else {
        ReconstructTriggerIndex(frame);
    }
    if (Level() > 39) LogTrace("Mover TN=%lu, TS=%lu", frame.TriggerIndex(), frame.TimeStamp());
    if (Level() > 29)
        LogTrace("\t%s\tTriggerIndex\t%lu\tTimeStamp\t%lu\tTimeSinceLastTrigger\t%lu", "PushMover",
                 frame.TriggerIndex(), frame.TimeStamp(), frame.TimeSinceLastTrigger);
    // Has to follow ReconstructTriggerIndex, which still needs the previous frame's time.
    scanner.m_dwLastMoverTimestamp = frame.TimeStamp();

    // A frame that finds no room raises an error, which HandleError turns into a failure mode,
    // instead of being dropped.
    if (scanner.PushMoverFrame(&frame) != 0)
        RaiseError("Mover frame %lu not stored: buffer overflow ! (> %lu)", frame.TriggerIndex(),
                   static_cast<uint32_t>(scanner.m_lMoverFrameLimit));

    uint8_t more = 0;
    // The step repeats until the mover reports no further synced frame, so a backlog is taken in
    // within one cycle. A mover that does not implement the call delivers one frame per cycle.
    const ResultCode dequeued = m_mover.Scanning_DequeueNextSyncedMoverFrame(more);
    if (dequeued == 0) return more != 0 ? STEP_STORE_DATA : STEP_GET_SCANNER_STRIPES;
    if (dequeued == kNoDequeue) return STEP_GET_SCANNER_STRIPES;
    RaiseError("Scanning_DequeueNextMoverFrame -> 0x%lx (%s)", dequeued, ::GetErrorText(dequeued));
}

// Publishes the position without a trigger, as the fallback when no stripe came or the scanner is
// paused or failing. kNothingNew is no error: buttons and board count are still written, and only
// the pose is not renewed.
int32_t cScannerLoop::StoreUnlatchedData()
{
    sMoverFrame frame;
    const ResultCode fed = m_mover.Scanning_FeedMoverFrame(0, frame);
    const bool fresh = fed == 0;
    if (fed != 0 && fed != kNothingNew) m_mover.CheckScannerResult(fed, "Scanning_FeedMoverFrame");
    sPositionRecord& position = m_mover.m_pLive->Position;
    const uint32_t mode = Mode();
    if (mode == SCANNER_MODE_CAPTURE || mode == SCANNER_MODE_LIVE_FAILURE) SetFlag(kCaptureRunningFlag);
    // During a capture it is Combine that signals, with its stripes. A position without a stripe
    // is signalled then just when it carries the started or finished flag, which would otherwise
    // pass unseen.
    if ((position.dwPositionFlags & (kCaptureStartedFlag | kCaptureFinishedFlag)) != 0 ||
        mode == SCANNER_MODE_LIVE || mode == SCANNER_MODE_PREVIEW || mode == SCANNER_MODE_IDLE)
        m_mover.SignalNewData();
    if (fresh) m_dwBusBoardCount = frame.ArmInfoWord;
    m_mover.m_pLive->ArmInfo.dwEncoderBoardCount = m_dwBusBoardCount;
    std::memcpy(position.btButtons, m_Fresh, sizeof(m_Fresh));
    if (!fresh) {
        m_mover.UpdateMovementSpeed(nullptr);
        return kEndOfCycle;
    }

    // The frame's pose, solved with the model the scanner combines with.
    double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    sSolvedPose pose{};
    {
        IScannerKinematics* model = m_pScanner->m_pKinematicModel;
        KELT_RAISE_UNLESS(model != nullptr);
        // A scanner without a model lock gets an empty unique_lock, which locks nothing, so the
        // code below is the same either way.
        std::unique_lock modelLock = m_pScanner->m_pKinematicModelLock != nullptr
                                         ? std::unique_lock(*m_pScanner->m_pKinematicModelLock)
                                         : std::unique_lock<std::recursive_mutex>();
        // A tracker's frame carries the scanner's pose itself; an arm's frame is solved
        // from its angles.
        ResultCode code = 0;
        if (frame.MoverInputType == MOVER_INPUT_POSE) {
            ::sLatchPoseRequest request;
            request.MoverInputType = frame.MoverInputType;
            request.pPose = frame.PoseRotation;  // followed by PoseTranslation
            code = model->SolveV4(request, matrix);
        } else {
            // The block for the solver begins 4 bytes into ArmPosition, while the record below
            // takes its copy from the start of the field.
            code = model->SolveV2(frame.ArmInfoWord, frame.PositionWord, frame.ArmPosition + 4,
                                  pose.btSolverOutput1, pose.btSolverOutput2, matrix);
        }
        if (code != 0) RaiseError("m_pKinetra->SolveV4 -> 0x%lx (%s)", code, ::GetErrorText(code));
    }
    pose.dwSolved = 1;
    std::memcpy(pose.dMatrix, matrix, sizeof(pose.dMatrix));
    // The rotation fills elements 0 to 8 of the exchange form, so the translation starts at 9.
    std::memcpy(pose.dPosition, matrix + 9, sizeof(pose.dPosition));
    pose.dwTimeStamp = frame.TimeStamp();
    position.stCurrentPose = pose;
    std::memcpy(position.btArmSample, frame.ArmPosition, sizeof(position.btArmSample));
    m_mover.UpdateMovementSpeed(&pose);
    return kEndOfCycle;
}

// The mode is set before CommonStart, which reads it for the laser setting and for the pending
// start. EndOfCall later reads m_swCapture for the duration.
int32_t cScannerLoop::StartCaptureMode()
{
    LogInfo("Capture mode !");
    SetMode(SCANNER_MODE_CAPTURE);
    SetFlag(kCaptureStartedFlag);
    PushUsage(kIndicatorCaptureStarted, 1.0);
    m_swCapture.Start();
    return CommonStart();
}

int32_t cScannerLoop::StartPreviewMode()
{
    LogInfo("Preview mode !");
    SetMode(SCANNER_MODE_PREVIEW);
    SetFlag(kPreviewFlag);
    m_swPreview.Start();
    return CommonStart();
}

int32_t cScannerLoop::StartAutoExposure()
{
    LogInfo("Auto-exposure !");
    SetMode(SCANNER_MODE_AUTO_EXPOSURE);
    m_swAutoExposure.Start();
    // AutoExposure waits for an idle time of its own, so what had gathered before is discarded
    // here.
    m_mover.m_Idle.Clear();
    m_mover.SpeakerSound(kSoundDefault, 0);
    SetExposure(1, 0, "m_pScanner->SetExposureTime -> 0x%lx (%s)");
    return CommonStart();
}

int32_t cScannerLoop::CommonStart()
{
    CScanner& scanner = *m_pScanner;
    scanner.m_sStatusText.clear();
    // Starts again at 0 for the new mode: Capture and Combine compare it with the wanted number of
    // frames, AutoExposure with kSettledFrames.
    scanner.m_dwNbFramesCaptured = 0;
    scanner.m_dwNbFramesDropped = 0;
    scanner.m_ReceptionStatistics.Reset();
    scanner.m_CombinationStatistics.Reset();
    // A camera that is already running, as when preview turns into capture, keeps running and just
    // gets another laser setting, 2 for capture and 1 otherwise. A laser failure is logged and the
    // mode goes on. The delay and the trigger set-up below are for a camera that still has to
    // start.
    if (scanner.m_bCameraStarted) {
        const uint32_t laser = Mode() == SCANNER_MODE_CAPTURE ? 2 : 1;
        if (const ResultCode code = scanner.SetLaser(laser, 0); code != 0)
            LogError("m_pScanner->SetLaser -> 0x%lx (%s)", code, ::GetErrorText(code));
        LogTrace("Waiting for trigger...");
        return STEP_WAIT_FOR_TRIGGER;
    }
    RaiseOnFailure(m_mover.Scanning_DisableTriggering(), "Scanning_DisableTriggering");
    // The pause before the mode starts passes between cycles, without the locks.
    m_bStartPending = true;
    m_dwStartPendingMode = Mode();
    m_dwStartPendingSince = m_mover.m_context.clock.TickCount();
    return FinishPendingStart();
}

// Called straight from CommonStart and then by Start in later cycles until the delay is over. With
// a delay of 500 ms begun at tick 1000, cycles up to tick 1499 store the position and the first
// one from 1500 on starts the mode; a delay of 0 starts it in the same cycle.
int32_t cScannerLoop::FinishPendingStart()
{
    const uint32_t waited = m_mover.m_context.clock.TickCount() - m_dwStartPendingSince;
    if (waited < m_pOptions->dwDelayBeforeModeSwitch) return STEP_STORE_UNLATCHED_DATA;
    // Cleared before the calls below, which may raise: a start that fails is then left to the
    // failure handling and not resumed as pending.
    m_bStartPending = false;
    // Flushed before triggering is enabled, so that events from the pause do not reach the new
    // mode.
    RaiseOnFailure(m_mover.Scanning_FlushMoverEvents(), "Scanning_FlushMoverEvents");
    const uint32_t events = m_mover.m_CurrentProbe.ProbeData.Common().EventManagement() & 0x1F;
    if (events == kEventsFromTriggerGenerator) {
        const double frequency = m_pScanner->GetTriggerFrequency();
        if (frequency <= 0) RaiseError("Capture frequency can't be null");
        // Truncated to a whole number: a frequency of 30 gives 33.
        const auto period = static_cast<uint32_t>(1000.0 / frequency);
        RaiseOnFailure(m_mover.Scanning_SetTriggerGenerator(period), "Scanning_SetTriggerGenerator");
    }
    // Event modes 1 and 5 enable triggering before the camera starts; with the others the camera
    // is started first, ahead of the first trigger.
    const bool cameraFirst = events != 1 && events != 5;
    if (Level() > 9)
        LogTrace("%s - Start camera first=%ld", kLoopScannerMethod, static_cast<long>(cameraFirst));
    auto startCamera = [&] {
        LogTrace("m_pScanner->StartMode...");
        m_mover.CheckScannerResult(m_pScanner->StartMode(Mode()), "m_pScanner->StartMode");
    };
    auto enableTriggering = [&] {
        RaiseOnFailure(m_mover.Scanning_EnableTriggering(), "Scanning_EnableTriggering");
    };
    if (cameraFirst) {
        startCamera();
        enableTriggering();
    } else {
        enableTriggering();
        startCamera();
    }
    LogTrace("Waiting for trigger...");
    if (Level() > 9)
        LogDebug("%s - m_dwLastMoverTriggerIndex=%lu, m_dwLastMoverTimestamp=%lu", kLoopScannerMethod,
                 m_pScanner->m_dwLastMoverTriggerIndex, m_pScanner->m_dwLastMoverTimestamp);
    return STEP_WAIT_FOR_TRIGGER;
}

// Sets up the counters for WaitEndOfCapture, which compares its own reading of the frames left
// with the one taken here.
int32_t cScannerLoop::StopCaptureMode()
{
    LogInfo("Stop capture mode !");
    m_dwFramesLeft = m_pScanner->GetNbScannerFrames();
    m_dwWaitCount = 0;
    m_dwFlushLoops = 0;
    return STEP_WAIT_END_OF_CAPTURE;
}

// Live mode works without triggers: triggering is switched off, and ChooseMode sends later cycles
// straight to StoreUnlatchedData as well.
int32_t cScannerLoop::StartLiveMode()
{
    LogInfo("Start live mode !");
    ResetLiveRecord();
    SetMode(SCANNER_MODE_LIVE);
    m_mover.Scanning_DisableTriggering();
    m_mover.CheckScannerResult(m_pScanner->StartMode(SCANNER_MODE_LIVE), "m_pScanner->StartMode");
    return STEP_STORE_UNLATCHED_DATA;
}

int32_t cScannerLoop::GetScannerStripes()
{
    m_mover.CheckScannerResult(m_pScanner->GetScannerStripes(false), "m_pScanner->GetScannerStripes");
    // In automatic exposure the profile's value follows the time the scanner currently uses. A
    // profile of another type casts to null and is left alone.
    if (m_mover.m_CurrentProbe.nProbeType == PROBE_TYPE_QZ_SCANNER) {
        if (auto* profile = dynamic_cast<cScannerQzx*>(m_mover.ScanningSettings().GetScannerOrNull());
            profile != nullptr && profile->dwExposureTimeMode == 1)
            profile->dwExposureTimeValue = m_pScanner->m_dwCurrentExposureTime;
    }
    return STEP_COMBINE;
}

// Gives the speed of the point at the far end of the depth range, solved for the two arm poses of
// a stripe. That point also moves when the probe merely turns, which the probe's origin alone
// could miss.
double cScannerLoop::ProbeSpeed()
{
    const sPositionRecord& position = m_mover.m_pLive->Position;
    // A stripe of one arm block (taken at its trigger) has no speed of its own.
    if (position.stStripePose1.dwSolved == 0 || position.stStripePose2.dwSolved == 0) return 0;
    const double probePoint[3] = {0, 0, m_pScanner->m_dZDepthMax};
    double points[2][3] = {};
    const sSolvedPose* poses[2] = {&position.stStripePose1, &position.stStripePose2};
    {
        std::lock_guard modelLock(m_mover.m_csKinetra);
        KELT_RAISE_UNLESS(m_mover.m_pKinetra != nullptr);
        for (int i = 0; i < 2; ++i) {
            const auto where = KELT_FIELD_COPY(*poses[i], dPosition);
            const auto matrix = KELT_FIELD_COPY(*poses[i], dMatrix);
            if (const ResultCode code =
                    m_mover.m_pKinetra->SolveProbePoint(where.data(), matrix.data(), probePoint, points[i]);
                code != 0)
                RaiseError("m_pKinetra->SolveProbeModel -> 0x%lx (%s)", code, ::GetErrorText(code));
        }
    }
    const double distance =
        std::hypot(points[1][0] - points[0][0], points[1][1] - points[0][1], points[1][2] - points[0][2]);
    // Held as doubles, so a second pose older than the first gives a negative difference for fabs
    // and not an unsigned wrap. A distance of 5 over 20 ms gives 5 / 0.02 = 250 per second; equal
    // times give 0, which passes the speed limit.
    const double t1 = poses[0]->dwTimeStamp;
    const double t2 = poses[1]->dwTimeStamp;
    const double seconds = std::fabs(t2 - t1) / 1000;
    return seconds > 0 ? distance / seconds : 0;
}

void cScannerLoop::PlayDepthSound()
{
    const uint32_t now = m_mover.m_context.clock.TickCount();
    const uint32_t spacing = Mode() == SCANNER_MODE_PREVIEW ? 550 : 350;
    // The first captured frame sounds at once. Later ones need more than 350 ms since the last
    // sound, or more than 550 ms in preview, where Combine leaves the frame count alone.
    if (m_pScanner->m_dwNbFramesCaptured != 1 && now - m_dwDepthSoundTick <= spacing) return;
    m_mover.SpeakerCustomSound(DepthSoundFrequency(m_pScanner->m_dDepthRatio), 30, 40, 0);
    m_dwDepthSoundTick = now;
}

int32_t cScannerLoop::Combine()
{
    CScanner& scanner = *m_pScanner;
    const uint32_t mode = Mode();
    const bool capturing = mode == SCANNER_MODE_CAPTURE || mode == SCANNER_MODE_END_OF_CAPTURE;
    // A capture of fixed length takes no stripes beyond its number: with a parameter of 50, frames
    // that still arrive while the end of capture is awaited stay uncombined.
    if (capturing && m_pOptions->lCaptureMode == 2 &&
        scanner.m_dwNbFramesCaptured >= static_cast<uint32_t>(m_pOptions->lCaptureModeParameter))
        return STEP_STORE_UNLATCHED_DATA;
    sMachineState& live = *m_mover.m_pLive;
    m_mover.ClearScannerDataHeader();
    const int32_t combined = scanner.CombineWithStatistics(
        reinterpret_cast<uint32_t*>(&live.ArmInfo), reinterpret_cast<sScannerPositionRecord*>(&live.Position),
        &live.ScannerHeader, live.ScannerLines);
    // No stripe is an ordinary outcome, and the cycle then delivers the current position instead.
    if (combined != COMBINE_STRIPE) return STEP_STORE_UNLATCHED_DATA;
    // Counted before the speed check, so a stripe dropped for its speed still counts towards a
    // capture of fixed length.
    if (capturing || mode == SCANNER_MODE_AUTO_EXPOSURE) ++scanner.m_dwNbFramesCaptured;

    // Position was handed to the combination to be filled, so the buttons of this cycle have to be
    // put in again.
    std::memcpy(live.Position.btButtons, m_Fresh, sizeof(m_Fresh));
    scanner.m_dDepthRatio =
        DepthRatio(live.ScannerHeader.dFrameValues[2], scanner.m_dZDepthMin, scanner.m_dZDepthMax);
    m_mover.UpdateMovementSpeed(&live.Position.stStripePose1);

    const double speed = ProbeSpeed();
    const double maximum = scanner.GetMaxProbeSpeed();
    // The limit applies while capturing and when the maximum is above 0. A stripe that is too fast
    // has its header cleared, but the record is still signalled below, so the position goes out
    // without it.
    if (capturing && maximum > 0 && speed > maximum) {
        ++scanner.m_dwNbFramesDropped;
        if (Level() > 9) LogWarn("Arm speed overtaken: %.3lf > %.3lf -> ScannerFrameDropped", speed, maximum);
        m_mover.ClearScannerDataHeader();
        m_mover.SpeakerSound(kSoundWithinLimits, 0);
        scanner.m_sStatusText = Text(30086);
    } else {
        scanner.m_sStatusText.clear();
    }
    if (m_pOptions->bDepthSoundEnabled && live.ScannerHeader.dwLineCount > 0) PlayDepthSound();
    m_mover.SignalNewData();
    return kEndOfCycle;
}

// Gives late scanner frames a few cycles to be combined. With the number left unchanged, cycles
// one to four wait and the fifth goes to ChooseMode; this holds even when no frame is left. A
// change to another number above zero starts the waits again, but a sixth cycle ends the sequence
// regardless and adds the frames left to the dropped ones.
int32_t cScannerLoop::WaitEndOfCapture()
{
    ResetLiveRecord();
    SetMode(SCANNER_MODE_END_OF_CAPTURE);
    const uint32_t left = m_pScanner->GetNbScannerFrames();
    if (left > 0) {
        LogWarn("%lu scanner frames left...", left);
        if (left != m_dwFramesLeft) {
            m_dwWaitCount = 0;
            m_dwFramesLeft = left;
        }
    }
    ++m_dwFlushLoops;
    if (m_dwFlushLoops < kMaxFlushLoops) {
        if (m_dwWaitCount >= kMaxWaits) return STEP_CHOOSE_MODE;
        LogWarn("Waiting for remaining scanner frames (%lu/3)...", m_dwWaitCount);
        ++m_dwWaitCount;
        SetFlag(kCaptureRunningFlag);
        return STEP_WAIT_FOR_TRIGGER;
    }
    LogWarn("Flushing is too long (>5 loops) -> aborting sequence");
    m_pScanner->m_dwNbFramesDropped += left;
    return STEP_CHOOSE_MODE;
}

uint32_t cScannerLoop::IdleReason()
{
    // A context without the counting function gives -1, which means no client just as 0 does.
    // Maintenance and the control panel are recognised by the mere existence of their named
    // mutexes.
    const auto& count = m_mover.m_context.countConnectedClients;
    const int32_t clients = count ? count() : -1;
    return ComputeIdleReason({.bMaintenance = NamedMutexExists(kMaintenanceMutex),
                              .bControlPanelOpened = NamedMutexExists(kControlPanelMutex),
                              .bHomePosition = m_mover.m_bHomePosition,
                              .bRemoteMouseOn = m_mover.m_RemoteMouse.IsOn(),
                              .bNoClient = clients <= 0,
                              .dwIdleOption = m_pOptions->dwIdleTime,
                              .dwIdleTime = m_mover.m_Idle.IdleTime,
                              .dwScannerMode = Mode()});
}

// The failure text is a format whose first place takes the code and whose second takes its
// description.
void cScannerLoop::SetExposure(uint32_t mode, uint32_t value, const char* failure)
{
    if (const ResultCode code = m_pScanner->SetExposureTime(mode, static_cast<float>(value)); code != 0)
        RaiseError(failure, code, ::GetErrorText(code));
}

// Reacts to the moment both outer buttons, 0 and 2, are down, even if one of them was pressed
// earlier. It writes next when it has chosen a step, so the caller's -100 remains as the sign for
// no choice. Function 2 does nothing, function 1 toggles the exposure mode on models above 1, and
// otherwise auto-exposure starts.
void cScannerLoop::ChooseWithButtons(int32_t& next)
{
    const bool both = m_Fresh[0] != 0 && m_Fresh[2] != 0;
    const bool bothBefore = m_Previous[0] != 0 && m_Previous[2] != 0;
    auto* profile = dynamic_cast<cScannerQzx*>(m_mover.ScanningSettings().GetScannerOrNull());
    if (m_mover.m_CurrentProbe.nProbeType != PROBE_TYPE_QZ_SCANNER || profile == nullptr || !both ||
        bothBefore || profile->OutsideButtonsFunction == 2)
        return;
    if (profile->OutsideButtonsFunction == 1 && m_mover.m_CurrentProbe.nScannerModel > 1) {
        if (profile->dwExposureTimeMode != 1) {
            LogInfo("Switching to automatic exposure mode");
            profile->dwExposureTimeMode = 1;
        } else {
            LogInfo("Switching to manual exposure mode");
            profile->dwExposureTimeMode = 0;
            // Manual exposure carries on from the time that the automatic mode had reached.
            profile->dwExposureTimeValue = m_pScanner->m_dwCurrentExposureTime;
        }
        m_mover.SaveScannerSettingsToCustomizedProfile();
        SetExposure(profile->dwExposureTimeMode, profile->dwExposureTimeValue,
                    "pSRScanner->SetExposureTime -> 0x%lx (%s)");
        m_mover.SpeakerSound(kSoundSuccess, 0);
        next = STEP_WAIT_FOR_TRIGGER;
        return;
    }
    next = STEP_START_AUTO_EXPOSURE;
}

// The order decides which demand wins: the end of a capture is closed first, an idle reason comes
// before the buttons, and the buttons come before carrying on with the current mode.
int32_t cScannerLoop::ChooseMode()
{
    ResetLiveRecord();
    CScanner& scanner = *m_pScanner;
    uint32_t mode = Mode();
    if (mode == SCANNER_MODE_END_OF_CAPTURE) {
        // Assigned and not added, so the finished flag stands alone, and StoreUnlatchedData
        // signals because of it. If a button starts a new capture in this same cycle, SetFlag adds
        // the started flag to it.
        m_mover.m_pLive->Position.dwPositionFlags = kCaptureFinishedFlag;
        Lap(m_swCapture);
        LogInfo("%s", scanner.m_ReceptionStatistics.Text());
        LogInfo("%s", scanner.m_CombinationStatistics.Text());
        LogInfo("%s", scanner.GetReceptionStatisticsText());
        PushUsage(kIndicatorFramesDropped, scanner.m_dwNbFramesDropped);
    }
    const cScanner* profile = m_mover.ScanningSettings().GetScannerOrNull();
    // A profile with a saved name stays selected as long as the data collector's mutex exists; the
    // selection is renewed here once that is gone.
    if (profile != nullptr && !profile->sSavedProfileName.empty() && !NamedMutexExists(kDataCollectorMutex))
        m_mover.Scanning_SelectProfile("", true);

    const uint32_t reason = IdleReason();
    if (reason != SCIR_UNDETERMINED) {
        if (reason != scanner.GetIdleReason()) LogWarn("Idle reason is %s", GetScannerIdleReasonName(reason));
        scanner.SetIdleReason(reason);
        // A running capture is not cut off: it first passes through the waits of WaitEndOfCapture,
        // and ChooseMode, reached again from there, starts idle mode if the reason persists.
        if (mode == SCANNER_MODE_CAPTURE) return STEP_STOP_CAPTURE_MODE;
        if (mode == SCANNER_MODE_IDLE) return STEP_STORE_UNLATCHED_DATA;
        return STEP_START_IDLE_MODE;
    }
    scanner.SetIdleReason(SCIR_UNDETERMINED);
    // The failure modes skip the buttons, so the press that ends the waiting in Start leads to
    // preview or live mode and not to a capture. For a running capture the buttons are judged by
    // Capture.
    if (mode != SCANNER_MODE_FAILURE && mode != SCANNER_MODE_LIVE_FAILURE &&
        mode != SCANNER_MODE_OVER_TEMPERATURE && mode != SCANNER_MODE_CAPTURE) {
        const int32_t captureMode = m_pOptions->lCaptureMode;
        // Mode 1 accepts a button that is already down; the others need a new press.
        const bool wanted = captureMode == 1 ? CaptureButtonPressed() : CapturePressEdge();
        if (wanted) {
            LogTrace("%s - Capture wanted", kLoopScannerMethod);
            return STEP_START_CAPTURE_MODE;
        }
        int32_t next = -100;
        ChooseWithButtons(next);
        if (next != -100) return next;
    }
    switch (mode) {
        case SCANNER_MODE_LIVE:
            return STEP_STORE_UNLATCHED_DATA;
        case SCANNER_MODE_PREVIEW:
            SetFlag(kPreviewFlag);
            return STEP_WAIT_FOR_TRIGGER;
        case SCANNER_MODE_CAPTURE:
            return STEP_CAPTURE;
        case SCANNER_MODE_END_OF_CAPTURE:
            // This cycle delivers the finished flag. The next one finds SCANNER_MODE_NONE and, if
            // nothing else is wanted, takes the default below.
            SetMode(SCANNER_MODE_NONE);
            return STEP_STORE_UNLATCHED_DATA;
        default:
            return m_pOptions->bPreviewModeAvailable ? STEP_START_PREVIEW_MODE : STEP_START_LIVE_MODE;
    }
}

int32_t cScannerLoop::StartIdleMode()
{
    SetMode(SCANNER_MODE_IDLE);
    LogInfo("Idle mode !");
    // Both buffers are emptied, so that no mover or scanner frame from before the idle time is
    // paired with one taken after it.
    m_pScanner->FlushMoverFrames();
    m_pScanner->FlushScannerFrames();
    m_mover.Scanning_DisableTriggering();
    LogTrace("m_pScanner->Start...");
    m_mover.CheckScannerResult(m_pScanner->StartMode(SCANNER_MODE_IDLE), "m_pScanner->Start");
    return STEP_STORE_UNLATCHED_DATA;
}

int32_t cScannerLoop::AutoExposure()
{
    ResetLiveRecord();
    // While an outer button is still down, neither the timeout nor the settled state is looked at;
    // both are judged from the first cycle after its release.
    if (m_Fresh[0] != 0 || m_Fresh[2] != 0) return STEP_WAIT_FOR_TRIGGER;
    auto* profile = dynamic_cast<cScannerQzx*>(m_mover.ScanningSettings().GetScannerOrNull());
    const uint32_t current = m_pScanner->m_dwCurrentExposureTime;
    // On timeout the exposure is fixed at its current value before the error is raised. The mode
    // is still auto-exposure then, so HandleError makes it SCANNER_MODE_FAILURE.
    if (Lap(m_swAutoExposure) > kAutoExposureTimeoutMs) {
        m_mover.SpeakerSound(kSoundProblem, 0);
        if (profile != nullptr) {
            profile->dwExposureTimeMode = 0;
            profile->dwExposureTimeValue = current;
        }
        SetExposure(0, current, "m_pScanner->SetExposureTime -> 0x%lx (%s)");
        RaiseError("%s", Text(30085));
    }
    if (m_pScanner->m_dwNbFramesCaptured > kSettledFrames && m_mover.m_Idle.IdleTime > kSettledIdleMs) {
        if (profile != nullptr) {
            profile->dwExposureTimeMode = 0;
            profile->dwExposureTimeValue = current;
        }
        LogInfo("New exposure time=%lu", current);
        const cScanner* settings = m_mover.ScanningSettings().GetScannerOrNull();
        // With a calibration profile selected the new time is not saved, though the scanner is set
        // to it below in either case.
        if (settings != nullptr && IsNotCalibrationProfile(settings->sSelectedProfileName))
            m_mover.SaveScannerSettingsToCustomizedProfile();
        SetExposure(0, current, "m_pScanner->SetExposureTime -> 0x%lx (%s)");
        m_mover.SpeakerSound(kSoundSuccess, 0);
        // The mode is still auto-exposure here, so unless an idle reason or a button decides
        // otherwise, ChooseMode takes its default and starts preview or live mode.
        return STEP_CHOOSE_MODE;
    }
    return STEP_WAIT_FOR_TRIGGER;
}

// Chooses the failure mode by where the error arose. Live and preview turn into
// SCANNER_MODE_LIVE_FAILURE, which Start retries by itself, while modes such as capture end in
// SCANNER_MODE_FAILURE, which needs a button press. A scanner already in a failure mode stays in
// it and takes the new text.
void cScannerLoop::HandleError(const std::string& text)
{
    const uint32_t mode = Mode();
    LogError("%s(%d) - scanner_mode=%ld, %s", kLoopScannerMethod, __LINE__, static_cast<long>(mode), text);
    // Begins the waiting time that Start measures; a further error during the wait begins it anew.
    m_swError.Start();
    CScanner& scanner = *m_pScanner;
    switch (mode) {
        case SCANNER_MODE_LIVE:
        case SCANNER_MODE_PREVIEW:
            scanner.m_sStatusText = text;
            m_mover.m_Idle.Clear();
            SetMode(SCANNER_MODE_LIVE_FAILURE);
            break;
        case SCANNER_MODE_FAILURE:
        case SCANNER_MODE_LIVE_FAILURE:
            scanner.m_sStatusText = text;
            break;
        case SCANNER_MODE_OVER_TEMPERATURE:
            m_mover.SpeakerSound(kSoundProblem, 0);
            m_mover.Scanning_DisableTriggering();
            scanner.m_sStatusText = text;
            break;
        default:
            scanner.m_sStatusText = platform::Format("%s. %s", text, Text(30087));
            SetMode(SCANNER_MODE_FAILURE);
            break;
    }
    // Tells Start that this failure has been reported, so the next cycle does not raise it a
    // second time.
    m_dwLastErrorMode = Mode();
}

void cScannerLoop::EndOfCall()
{
    const uint32_t mode = Mode();
    sPositionRecord& position = m_mover.m_pLive->Position;
    position.dwScannerMode = mode;
    // The next call's previous view, also after a cycle that an error ended.
    std::memcpy(position.btButtons, m_Fresh, sizeof(m_Fresh));
    // A duration is pushed by the call that leaves the mode it belongs to, for example 12500 ms of
    // capture as 12.5.
    if (mode == m_dwEntryMode) return;
    if (m_dwEntryMode == SCANNER_MODE_CAPTURE) PushUsage(kIndicatorCaptureSeconds, Lap(m_swCapture) / 1000.0);
    if (m_dwEntryMode == SCANNER_MODE_PREVIEW) PushUsage(kIndicatorPreviewSeconds, Lap(m_swPreview) / 1000.0);
}
