// The main loop and its connection state machine.
#include "service/main_thread/main_thread.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/result_codes.h"
#include "foundation/translation/trans_engine.h"
#include "movers/laser_tracker_link.h"
#include "movers/probes/current_probe.h"
#include "platform/text.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"
#include "references/reference_holder_access.h"
#include "service/access/tool_access.h"
#include "service/global.h"

using namespace Halvik::KeltService::APIServer;

namespace {

constexpr const char* kRun = "cMainThread::Run";
constexpr uint32_t kPausedSleepMs = 500;
constexpr uint32_t kFailedReadSleepMs = 10;
constexpr uint32_t kStatisticsPeriodMs = 10000;
// The shortest wait between two reads of a device that samples faster.
constexpr std::chrono::microseconds kShortestSamplePeriod{500};
// The wait before each further read of a device whose read found no new sample.
constexpr std::chrono::microseconds kMissedSampleRetry{1000};
constexpr std::size_t kMaxStatusChars = 100;
// Flags that make a scanner sample worth sending although it holds no points.
constexpr uint32_t kScannerEventFlags = 0xD7DFFFFE;

// Translated texts of the notification area and the arm status.
enum : uint32_t {
    TEXT_CONNECTING = 30009,
    TEXT_PAUSED = 30012,
    TEXT_READ_FAILED = 30017,
    TEXT_RESTARTING = 30020,
    TEXT_STOPPING = 30021,
    TEXT_MAINTENANCE = 30105,
    TEXT_IDLE = 30112,
    TEXT_CONNECTED = 30128,
    TEXT_CONNECTION_LOST = 30131,
    TEXT_TOOL_HAS_ARM = 10227,
};

// The scanning widget's view of the loop.
class cLoopScanningSource : public IScanningWidgetSource {
public:
    explicit cLoopScanningSource(cMainThread& loop) : m_Loop(loop) {}
    int32_t GetStep() const override { return m_Loop.GetStep(); }
    // The caller gets shared ownership: a mover it still holds when the loop drops it stays in
    // m_RetiredMovers until the caller lets go.
    std::shared_ptr<CPCMM> TakeMover() override { return m_Loop.TakeMover().pMover; }

private:
    cMainThread& m_Loop;
};

}  // namespace

// The base class takes its clock from the parameter before the move empties it; the members read
// m_Services.clock instead, so m_Services must be declared ahead of them in the class.
cMainThread::cMainThread(sMainThreadServices services)
    : cThread("cMainThread", services.clock),
      m_Services(std::move(services)),
      m_DisconnectStopwatch(m_Services.clock),
      m_PositionStopwatch(m_Services.clock),
      m_MoverContext{.clock = m_Services.clock, .settings = m_Services.settings},
      m_Refusals(m_Services.clock),
      m_CycleStatistics(m_Services.clock),
      m_StatisticsStopwatch(m_Services.clock),
      m_CameraUse(m_Services.clock)
{
    // Defaults for callbacks the caller left empty, because the cycle calls both without testing
    // them.
    if (!m_Services.checkToolAccess) m_Services.checkToolAccess = CheckToolArmAccessRequest;
    if (!m_Services.isPaused) m_Services.isPaused = [] { return false; };
    m_MoverContext.dwLoggingLevel = static_cast<uint32_t>(m_Services.global.GetLoggingLevel());
    m_MoverContext.bOSD_Enabled = m_Services.global.m_bOSD_Enabled;
    m_MoverContext.pPointer = m_Services.pPointer;
    m_MoverContext.pOSD = m_Services.pOSD;
    m_MoverContext.pMessageBox = m_Services.pMessageBox;
    m_MoverContext.pUiThread = m_Services.pUiThread;
    m_MoverContext.pInputBox = m_Services.pInputBox;
    m_MoverContext.pInputBoxes = m_Services.pInputBoxes;
    m_MoverContext.pCalibrationPrompts = m_Services.pCalibrationPrompts;
    m_MoverContext.pScriptRunner = m_Services.pScriptRunner;
    m_MoverContext.makeResetDisplay = m_Services.makeResetDisplay;
    m_MoverContext.pArmspecsDialogs = m_Services.pArmspecsDialogs;
    m_MoverContext.pDesktopWindows = m_Services.pDesktopWindows;
    m_MoverContext.pSMART = m_Services.pSMART;
    // The mover gets the address of a member and raises the flag through it, so no mover may
    // outlive this object.
    m_MoverContext.pNewDataFlag = &m_bNewData;
    m_MoverContext.pScanningSettings = m_Services.pScanning;
    m_MoverContext.pScannerFactory = m_Services.pScannerFactory;
    // The scanner loop idles while no client but tool-box clients is registered.
    m_MoverContext.countConnectedClients = [this] {
        return m_pAPIServer != nullptr ? m_pAPIServer->GetNbConnectedClients(true) : -1;
    };
    m_MoverContext.makeLaserTracker =
        LaserTrackerLinkFactory(m_Services.settings, m_Services.clock, m_Services.pMessageBox);
    // The source is built first and kept as a member because the widget is handed a reference to
    // it.
    if (m_Services.makeScanningWidget) {
        m_pScanningWidgetSource = std::make_unique<cLoopScanningSource>(*this);
        m_pScanningWidget = m_Services.makeScanningWidget(*m_pScanningWidgetSource);
        m_MoverContext.pScanningWidget = m_pScanningWidget.get();
    }
}

cMainThread::~cMainThread()
{
    // Run uses the members of this class: the thread ends before they go.
    Stop(platform::kInfinite, false);
    // The widget reads this loop: it ends before the members go.
    if (m_pScanningWidget) m_pScanningWidget->Close();
}

// Allocates the records and chunks that the cycle uses without null checks; they exist only until
// OnUninitialize. Only m_pPrevious is reset here, since BeginRun resets m_pCurrent.
bool cMainThread::OnInitialize()
{
    m_pPrevious = std::make_unique<sMachineState>();
    m_pCurrent = std::make_unique<sMachineState>();
    m_pPrivatePosition = std::make_unique<sMachineState>();
    m_pChunk = std::make_unique<cChunk>();
    m_pPrivChunk = std::make_unique<cChunk>();
    m_pPrevious->Reset();
    return true;
}

bool cMainThread::OnUninitialize()
{
    VideoCapture_Stop();
    m_pPrevious.reset();
    m_pCurrent.reset();
    m_pPrivatePosition.reset();
    m_pChunk.reset();
    m_pPrivChunk.reset();
    return true;
}

uint32_t cMainThread::Run()
{
    BeginRun();
    for (;;)
        if (const std::optional<uint32_t> result = RunCycle()) return *result;
}

// Puts the state machine back to its start for each run. Clearing m_bToolAccess forces a fresh
// access check in the first cycle, and kNoStep makes that cycle count as entering
// STEP_CREATEOBJECT, so it doesn't wait.
void cMainThread::BeginRun()
{
    LogTrace("%s ...", kRun);
    m_lStep = STEP_CREATEOBJECT;
    m_lPreviousCycleStep = kNoStep;
    m_pCurrent->Reset();
    m_Pacing.Reset();
    m_bToolAccess.reset();
    m_bStopRequested = false;
    m_bStopHandled = false;
}

// One cycle waits, handles stop, restart and pause, runs the current step, sends what changed,
// then serves one client request and the window messages. An empty result means that Run calls it
// again.
std::optional<uint32_t> cMainThread::RunCycle()
{
    // -1: the loop goes on; 0 or 1: Run's result. A memory exception ends the loop
    // with 0 (its code stands in the result until then).
    int64_t result = -1;
    result = KELT_GUARDED(kRun, result, kGuardMemoryCode, [&]() -> int64_t {
        if (m_Services.global.IsLoggingLevelAtLeast10()) m_CycleStatistics.Start();
        KeepPreviousRecord();

        platform::Event* const events[] = {&m_hStopEvent};
        // The only event has index 0, so 0 means stop. A timeout is the normal case and starts the
        // cycle's work; any other value is a failed wait and ends the run.
        const uint32_t woken = m_clock.WaitAnyFor(events, ComputeWait());
        if (woken == 0) {
            if (!m_bStopRequested) LogTrace("%s - Stop event signaled...", GetName());
            m_bStopRequested = true;
        } else if (woken != platform::kWaitTimeout) {
            const uint32_t error = platform::GetLastError();
            LogError("WaitForSingleObject -> 0x%lx (%s)", error, GetErrorText(error));
            return 0;
        }
        m_Refusals.Flush();

        // m_bStopHandled lets the stop change the step only once. Without it each cycle would go
        // back to STEP_DISCONNECT, and STEP_DELETEOBJECT, which ends the run, would never be
        // executed.
        if (m_bStopRequested && !m_bStopHandled) {
            m_bStopHandled = true;
            SetTray(TEXT_STOPPING, TRAY_ICON_NEUTRAL);
            m_lStep = STEP_DISCONNECT;
        } else if (m_bRestartRequested && m_lStep != STEP_DISCONNECT && m_lStep != STEP_DELETEOBJECT) {
            LogWarn("Restarting communication...");
            m_dwNextDelay = m_dwDisconnectDelay;
            m_lStep = STEP_DISCONNECT;
        }

        // A stop wins over a pause: the mover is closed and the thread ends.
        if (m_Services.isPaused() && !m_bStopRequested) {
            SetTray(TEXT_PAUSED, TRAY_ICON_NEUTRAL);
            m_clock.Sleep(kPausedSleepMs);
            return -1;
        }

        // Both answers are taken once per cycle and also hold for the extra sets below.
        const bool toolAccess = ProbeToolAccess();
        const bool moverNeeded = IsMoverNeeded();
        switch (m_lStep) {
            case STEP_CREATEOBJECT:
                StepCreate(toolAccess, moverNeeded);
                break;
            case STEP_CONNECT:
                StepConnect();
                break;
            case STEP_ACQUIRE:
            case STEP_SEND:
                StepAcquire(toolAccess, moverNeeded);
                break;
            case STEP_DISCONNECT:
                StepDisconnect();
                break;
            case STEP_DELETEOBJECT:
                // StepDelete returns false only after a stop, when the mover is gone; 1 is then
                // the result of Run.
                if (!StepDelete()) return 1;
                break;
            case STEP_MAINTENANCE:
                StepWaiting(toolAccess, "Maintenance operation stopped", TEXT_MAINTENANCE, TEXT_TOOL_HAS_ARM);
                break;
            case STEP_IDLE:
                // Idle lasts while no mover is needed, hence the negation; maintenance lasts while
                // a tool has access. Both return to STEP_CREATEOBJECT, which checks the two
                // conditions again.
                StepWaiting(!moverNeeded, "Connection to Mover required", TEXT_IDLE, TEXT_IDLE);
                break;
            default:
                break;
        }
        SendChangedStateMessages();
        // The sets the mover already holds go out in this cycle, each followed by the
        // state messages it changed, so that a backlog does not wait a cycle per set.
        for (uint32_t more = 0; more < kMaxExtraSetsPerCycle && HoldsAnotherSet(); ++more) {
            // Each further set is compared with the one before it. Against the record from the
            // start of the cycle, a probe change in the first set would be sent again with each
            // later set.
            KeepPreviousRecord();
            StepAcquire(toolAccess, moverNeeded);
            SendChangedStateMessages();
        }

        if (m_pPCMM && m_pPCMM->IsConnected()) m_pPCMM->UpdateRemoteMousePosition();
        DeleteRetiredMovers();
        // One request per cycle, so that a long queue can't hold up the reading of the mover.
        ExecuteOnePendingRequest();
        PumpWindowMessages();
        UpdateCycleStatistics();
        return -1;
    });
    if (result == platform::kErrorNotEnoughMemory) return 0;
    if (result < 0) return std::nullopt;
    return static_cast<uint32_t>(result);
}

void cMainThread::KeepPreviousRecord()
{
    std::lock_guard lock(m_csSnapshot);
    // Only the arm and probe records are compared with the previous cycle: the
    // position and the scanner lines (most of the record) stay behind.
    m_pPrevious->ArmInfo = m_pCurrent->ArmInfo;
    m_pPrevious->PrivArmInfo = m_pCurrent->PrivArmInfo;
    m_pPrevious->ProbeInfo = m_pCurrent->ProbeInfo;
    m_pPrevious->PrivProbeInfo = m_pCurrent->PrivProbeInfo;
}

// Compares the current record with the copy from KeepPreviousRecord and raises the send flags. It
// doesn't clear them, so a flag raised by StepConnect or StepAcquire goes out even when the
// records are equal.
void cMainThread::SendChangedStateMessages()
{
    // The type comes from the settings, not from the mover, and is set before the comparison: a
    // changed setting therefore produces an arm message even while no mover exists.
    m_pCurrent->ArmInfo.nMoverType = ConfiguredMoverType();
    if (!m_pCurrent->IsArmInfoEqual(*m_pPrevious) ||
        !m_pCurrent->IsPrivArmInfoEqual(m_pPrevious->PrivArmInfo))
        m_bSendArmInfo = true;
    if (!m_pCurrent->IsProbeInfoEqual(m_pPrevious->ProbeInfo) ||
        !m_pCurrent->IsPrivProbeInfoEqual(m_pPrevious->PrivProbeInfo))
        m_bSendProbeInfo = true;
    SendStateMessages();
}

// StepAcquire ends in STEP_ACQUIRE only after a good read, so a failed read or a requested
// disconnection also ends the loop over the extra sets.
bool cMainThread::HoldsAnotherSet()
{
    return m_lStep == STEP_ACQUIRE && !m_bStopRequested && !m_bRestartRequested && m_pPCMM &&
           m_pPCMM->BoostFrequency();
}

// Remembers the step as a side effect, so it must run exactly once per waiting cycle. For the path
// create, connect, acquire, it returns true in three cycles; the fourth, still in STEP_ACQUIRE,
// gets false and is paced.
bool cMainThread::EntersConnectionStep()
{
    const int32_t step = m_lStep;
    const bool entered = step != m_lPreviousCycleStep;
    m_lPreviousCycleStep = step;
    return entered && (step == STEP_CREATEOBJECT || step == STEP_CONNECT || step == STEP_ACQUIRE);
}

std::chrono::microseconds cMainThread::ComputeWait()
{
    const std::chrono::nanoseconds now = m_clock.Monotonic();
    // Taking the flag clears it, so one missed read influences one wait only.
    const bool missed = std::exchange(m_bMissedSample, false);
    // Nothing is read before the first read of a connection: waiting a paced period
    // for each of its steps would only delay the first position. A step that stays
    // (a failed creation) waits from its second cycle on.
    if (EntersConnectionStep() || (m_pPCMM && m_pPCMM->BoostFrequency())) {
        m_Pacing.Reset();
        return {};
    }
    uint32_t wanted = 0;
    {
        std::lock_guard lock(m_Services.settings.Lock());
        const sArmSettings& arm = m_Services.settings.m_Arm;
        const bool clients = m_pAPIServer != nullptr && m_pAPIServer->GetNbConnectedClients(true) > 0;
        wanted = clients ? arm.dwMaxCaptureFrequency : arm.dwMaxCaptureFrequencyWhenNoClient;
    }
    const std::chrono::microseconds samplePeriod =
        m_pPCMM ? m_pPCMM->GetSamplePeriod() : std::chrono::microseconds{};
    // A device that samples at the wanted rate or faster, read before its sample
    // was due, is read again every kMissedSampleRetry for at most one of its
    // periods: the sample would otherwise wait a whole period and go out together
    // with the next one. The read that finds it starts the paced schedule afresh,
    // so that the next reads fall just after the device's samples; retries that
    // find nothing leave the schedule as it was, and a device that stays silent is
    // read at the paced rate only. A device faster than the retry is read again
    // within its own period anyway.
    if (missed && !m_bRetriesFailed && wanted != 0 && samplePeriod > kMissedSampleRetry &&
        samplePeriod <= std::chrono::microseconds(1'000'000 / wanted)) {
        const std::chrono::nanoseconds retriedAt = m_clock.Monotonic();
        if (!std::exchange(m_bRetryingMiss, true)) m_RetriesSince = retriedAt;
        // With a period of 8,000 microseconds, a retry is granted while less than 7,000 have
        // passed since the first miss. After that m_bRetriesFailed blocks further retries until a
        // read finds a sample.
        if (retriedAt - m_RetriesSince + kMissedSampleRetry < samplePeriod) return kMissedSampleRetry;
        m_bRetriesFailed = true;
    } else if (!missed) {
        // The miss was followed by a successful read: dropping the deadline makes the next period
        // start at this cycle, close to the device's own beat.
        if (m_bRetryingMiss) m_Pacing.Reset();
        m_bRetriesFailed = false;
    }
    m_bRetryingMiss = false;
    bool changed = false;
    const std::chrono::microseconds wait = m_Pacing.NextWait(now, wanted, changed);
    if (changed) LogTrace("New wanted rate = %lu Hz", wanted);
    // A device that samples faster than the wanted rate is read again within one of
    // its own periods, so that its samples do not wait for the paced cycle; one
    // faster than kShortestSamplePeriod is read that often, each read taking
    // every sample it holds.
    if (samplePeriod.count() != 0 && samplePeriod < wait) {
        m_Pacing.Reset();
        return std::max(samplePeriod, kShortestSamplePeriod);
    }
    return wait;
}

bool cMainThread::ProbeToolAccess()
{
    const uint32_t now = m_clock.TickCount();
    // The answer is kept for kToolAccessProbeMs, so the check doesn't run in every cycle. The
    // unsigned difference survives the wrap of the tick count: from 0xFFFFFFFB to 5 it gives 10.
    if (!m_bToolAccess || now - m_dwToolAccessTick >= kToolAccessProbeMs) {
        m_bToolAccess = m_Services.checkToolAccess();
        m_dwToolAccessTick = now;
    }
    return *m_bToolAccess;
}

// Movers other than trackers count as needed even without clients. A tracker needs a server, at
// least one client and a positive answer from the clients; a failed query counts as not needed.
bool cMainThread::IsMoverNeeded()
{
    if (!IsTrackerMoverType(ConfiguredMoverType())) return true;
    if (m_pAPIServer == nullptr || m_pAPIServer->GetNbConnectedClients(false) == 0) return false;
    bool needed = false;
    return m_pAPIServer->IsMoverNeededByClients(needed) == 0 && needed;
}

eMoverType cMainThread::ConfiguredMoverType() const
{
    std::lock_guard lock(m_Services.settings.Lock());
    return m_Services.settings.m_Arm.eType;
}

// Both pointers are copied under one lock, so they belong to the same mover, and the copies keep
// it alive while the caller works. The loop replaces the members only under this lock, in
// StepCreate and StepDelete, and therefore reads them elsewhere without it.
sMoverRef cMainThread::TakeMover()
{
    std::lock_guard lock(m_csMover);
    return {m_pPCMM, m_pOperations};
}

// The reference is valid only as long as the caller keeps its `mover` or, for the fallback, as
// long as this loop lives.
IMoverOperations& cMainThread::Operations(const sMoverRef& mover)
{
    return mover.pOperations ? *mover.pOperations : m_NoOperations;
}

void cMainThread::StepCreate(bool toolAccess, bool moverNeeded)
{
    // Tool access is tested before the need for a mover, so with both conditions present the loop
    // goes to maintenance, not to idle.
    if (toolAccess) {
        m_lStep = STEP_MAINTENANCE;
        return;
    }
    if (!moverNeeded) {
        m_lStep = STEP_IDLE;
        return;
    }
    const eMoverType type = ConfiguredMoverType();
    if (!m_pPCMM) {
        // The object is built outside m_csMover, so threads in TakeMover don't wait for the
        // construction; the lock covers just the handover.
        sMoverObjects objects = m_Services.moverFactory.Create(type, m_MoverContext);
        if (!objects.pMover) RaiseError("Unsupported mover type %lu", static_cast<unsigned long>(type));
        std::lock_guard lock(m_csMover);
        m_pPCMM = std::move(objects.pMover);
        m_pOperations = std::move(objects.pOperations);
    }
    m_pPCMM->SetForcedProbeID(m_Services.settings.Copy(&CKeltSettings::m_Arm).ui64ForcedProbeID);
    // The button bytes and, below, the long press are cleared so that the first sample of this
    // connection isn't compared with buttons held during an earlier one.
    std::memset(m_btLastButtons, 0, sizeof m_btLastButtons);
    SetTray(TEXT_CONNECTING, TRAY_ICON_DISCONNECTED);
    // The new mover object inherits the text of the last failure, unless the attempt counter is a
    // multiple of 100: 0 after a success, then 100, 200 and so on.
    if (m_Services.global.m_lConnectionAttempts % 100 != 0) m_pPCMM->SetLastErrorText(m_sLastErrorText);
    m_pCurrent->Reset();
    m_LongPress.Reset();
    m_lStep = STEP_CONNECT;
}

void cMainThread::StepConnect()
{
    m_bSendArmInfo = true;
    ++m_Services.global.m_lConnectionAttempts;
    // A failure also goes through disconnect and delete, so the next attempt starts with a new
    // mover object after m_dwReconnectDelay. The error text is saved first because it would be
    // lost with the old object.
    if (m_pPCMM->PreparePCMM(m_Services.settings) != 0) {
        SetTray(TEXT_CONNECTING, TRAY_ICON_DISCONNECTED);
        m_pPCMM->GetLastErrorText(m_sLastErrorText);
        m_dwNextDelay = m_dwReconnectDelay;
        m_lStep = STEP_DISCONNECT;
    } else {
        LogInfo("Connected to arm successfully after %ld tries",
                static_cast<long>(m_Services.global.m_lConnectionAttempts));
        // Reset only after the log line, whose number includes the successful attempt.
        m_Services.global.m_lConnectionAttempts = 0;
        m_pPCMM->EnableRemoteMouse(false, 0);
        m_lStep = STEP_ACQUIRE;
        IMoverOperations& operations = m_pOperations ? *m_pOperations : m_NoOperations;
        const sVideoCaptureSettings video = m_Services.settings.Copy(&CKeltSettings::m_VideoCapture);
        if (video.bAvailable && video.bAutoStart && operations.HasCamera()) VideoCapture_Start();
        if (operations.HasHeadLight()) {
            const sArmSettings arm = m_Services.settings.Copy(&CKeltSettings::m_Arm);
            // Called with false as well, so a head light that isn't meant to start with the
            // connection is switched off explicitly.
            HeadLight_OnOff(arm.bHeadLight_Enabled && arm.bHeadLight_AutoStart);
        }
    }
    // Runs after a failure too, so that the state messages sent later in this cycle carry what the
    // mover reports about the attempt.
    m_pPCMM->GetLiveData(m_pCurrent.get());
}

void cMainThread::StepAcquire(bool toolAccess, bool moverNeeded)
{
    if (toolAccess) {
        LogTrace("A Kelt tool requests an exclusive access to the machine -> Disconnect now");
        m_dwNextDelay = m_dwDisconnectDelay;
        m_lStep = STEP_DISCONNECT;
        return;
    }
    if (!moverNeeded) {
        // The first cycle without need only starts the stopwatch; reading goes on until
        // m_dwNoClientDelay has passed. If the mover is needed again before that, the timing is
        // cancelled, and a later loss of need gets the full delay.
        if (!m_bDisconnectTiming) {
            LogTrace("Connection to mover is no more required -> Disconnect after a %lu ms",
                     m_dwNoClientDelay);
            m_DisconnectStopwatch.Start();
            m_bDisconnectTiming = true;
        } else {
            m_DisconnectStopwatch.Stop();
            if (m_DisconnectStopwatch.GetElapsed(false) >= m_dwNoClientDelay) {
                m_bDisconnectTiming = false;
                m_dwNextDelay = m_dwDisconnectDelay;
                m_lStep = STEP_DISCONNECT;
                return;
            }
        }
    } else if (m_bDisconnectTiming) {
        if (m_Services.global.IsLoggingLevelAtLeast10()) LogTrace("Disconnection cancelled");
        m_DisconnectStopwatch.Reset();
        m_bDisconnectTiming = false;
    }

    const bool remoteMouseWasOn = m_pCurrent->ArmInfo.bRemoteMouse != 0;
    // A failed read sets no reconnect delay of its own. The path leads through disconnect and
    // delete to a new mover, and the short sleep keeps repeated failures from following each other
    // too closely.
    if (!m_pPCMM->GetData(m_pCurrent.get())) {
        SetTray(TEXT_READ_FAILED, TRAY_ICON_DISCONNECTED);
        ShowBalloon(TEXT_CONNECTION_LOST);
        m_lStep = STEP_DISCONNECT;
        m_clock.Sleep(kFailedReadSleepMs);
        return;
    }
    // A press begun before the remote mouse came on must not go on counting as a long press,
    // because the buttons drive the pointer from then on.
    if (!remoteMouseWasOn && m_pCurrent->ArmInfo.bRemoteMouse != 0) m_LongPress.Reset();
    // Compared with the ID last sent, not with the previous record, so a probe that hasn't been
    // announced yet keeps the flag raised.
    if (m_pCurrent->ProbeInfo.qwProbeId != m_qwLastProbeId) m_bSendProbeInfo = true;
    // The current arm and the trackers flag their new samples themselves.
    if (const int32_t type = ConfiguredMoverType(); !IsCurrentArmType(type) && !IsTrackerMoverType(type))
        m_bNewData = true;
    // For the mover types handled just above, a successful read always counts as new data, so only
    // the current arm and the trackers can report a miss.
    m_bMissedSample = !m_bNewData;
    m_lStep = STEP_SEND;
    StepSend();
}

void cMainThread::StepSend()
{
    // Read once, so that the button processing and the sending below decide on the same value.
    const bool newData = m_bNewData;
    if (newData && !m_pPCMM->RemoteMouse().IsOn()) {
        const sArmSettings arm = m_Services.settings.Copy(&CKeltSettings::m_Arm);
        CPCMM* mover = m_pPCMM.get();
        // The context refers to the local copy of the settings and its callbacks use the raw mover
        // pointer, so it must not be kept beyond this call.
        const sButtonContext context{
            .arm = arm,
            .lMoverType = ConfiguredMoverType(),
            .dwSoundEventMask = GetSoundEventMask(),
            .dwNow = m_clock.TickCount(),
            .playSound = [mover](uint32_t sound) { mover->SpeakerSound(sound, 0); },
            .captureFrame = [this] { VideoCapture_CaptureFrame(-1, {}); },
        };
        ProcessArmButtons(*m_pCurrent, m_btLastButtons, m_LongPress, context);
    }
    if (newData) {
        const sMachineState& record = *m_pCurrent;
        bool send = true;
        // Scanner samples without lines are limited to one per kScannerPositionPeriodMs, unless an
        // event bit is set. The mask leaves out, among others, the valid and take-data bits: flags
        // 0x200001 alone are held back, while a press of button 0 (0x8000) goes out at once.
        if (IsScannerProbeType(record.ProbeInfo.nProbeType) && record.ScannerHeader.dwValidLineCount == 0 &&
            (record.Position.dwPositionFlags & kScannerEventFlags) == 0) {
            m_PositionStopwatch.Stop();
            send = m_PositionStopwatch.GetElapsed(false) >= kScannerPositionPeriodMs;
        }
        if (send) SendPosition();
        // Cleared for a held-back sample too: it is dropped, not sent later.
        m_bNewData = false;
        // Done after ProcessArmButtons, which needs the older bytes, and also while the remote
        // mouse is on or the sample was held back. Otherwise the next sample would be compared
        // with outdated buttons and report a change that is already over.
        std::memcpy(m_btLastButtons, m_pCurrent->Position.btButtons, sizeof m_btLastButtons);
    }
    m_lStep = STEP_ACQUIRE;

    bool show = false;
    std::string text;
    uint32_t icon = 0;
    // A text from the mover takes precedence over the general connected text; icon 0 stands for no
    // choice and gives the neutral icon.
    if (m_pPCMM->GetStatusText(show, text, icon) == 0 && show)
        SetTrayText(text, icon != 0 ? icon : TRAY_ICON_NEUTRAL);
    else
        SetTray(TEXT_CONNECTED, TRAY_ICON_CONNECTED);
}

void cMainThread::SendPosition()
{
    // Restarted for each position, even without a server, because StepSend measures the limit for
    // empty scanner samples from here.
    m_PositionStopwatch.Start();
    if (m_pAPIServer == nullptr) return;
    cChunk& position = *m_pChunk;
    position.Bind(KELTCI_POSITION, m_pCurrent.get());
    // With the remote mouse on, the buttons drive the pointer: the private position
    // goes out without them.
    const sMachineState* privateRecord = m_pCurrent.get();
    if (m_pPCMM->RemoteMouse().IsOn()) {
        m_pPrivatePosition->Position = m_pCurrent->Position;
        // Clears the first three button bytes in the separate record; the fourth is passed on.
        // m_pCurrent keeps the real bytes, which StepSend still has to copy to m_btLastButtons.
        std::memset(m_pPrivatePosition->Position.btButtons, 0, 3);
        privateRecord = m_pPrivatePosition.get();
    }
    m_pPrivChunk->Bind(KELTCI_PRIV_POSITION, privateRecord);
    // If the position can't be sent, the scanner data belonging to it is not sent either.
    if (m_pAPIServer->SendMessageToAllClients(position, m_pPrivChunk.get(), kSendTimeoutMs) != 0) return;
    if (!IsScannerDataProbeType(m_pCurrent->ProbeInfo.nProbeType)) return;
    cChunk scanner;
    scanner.Bind(KELTCI_SCANNER_DATA, m_pCurrent.get());
    if (!scanner.MakeScannerData()) {
        LogError("KELTCI_SCANNER_DATA chunk error");
        return;
    }
    m_pAPIServer->SendMessageToAllClients(scanner, nullptr, kScannerDataTimeoutMs);
}

void cMainThread::SendStateMessages()
{
    // Returning here leaves the flags set, so pending arm and probe messages go out once a server
    // is present.
    if (m_pAPIServer == nullptr) return;
    const bool verbose = m_Services.global.IsLoggingLevelAtLeast10();
    if (m_bSendArmInfo) {
        if (verbose) LogDebug("m_bSendArmInfo is true");
        m_pChunk->Bind(KELTCI_ARM, m_pCurrent.get());
        m_pPrivChunk->Bind(KELTCI_PRIV_ARM, m_pCurrent.get());
        m_pAPIServer->SendMessageToAllClients(*m_pChunk, m_pPrivChunk.get(), kSendTimeoutMs);
        // Cleared whatever the send returned: a failed message isn't repeated until something
        // raises the flag again.
        m_bSendArmInfo = false;
    }
    if (m_bSendProbeInfo) {
        if (verbose) LogDebug("m_bSendProbeInfo is true");
        m_pChunk->Bind(KELTCI_PROBE, m_pCurrent.get());
        m_pPrivChunk->Bind(KELTCI_PRIV_PROBE, m_pCurrent.get());
        m_pAPIServer->SendMessageToAllClients(*m_pChunk, m_pPrivChunk.get(), kSendTimeoutMs);
        m_bSendProbeInfo = false;
        m_qwLastProbeId = m_pCurrent->ProbeInfo.qwProbeId;
    }
    SendReferenceEvent(verbose);
}

// Sends at most one reference event per call, so several queued events are spread over later
// calls. The server pointer needs no test because SendStateMessages has already returned without
// one.
void cMainThread::SendReferenceEvent(bool verbose)
{
    const std::shared_ptr<IReferenceHolder> holder = m_pPCMM ? m_pPCMM->GetReferenceHolder() : nullptr;
    if (holder == nullptr || !holder->HasReferenceEvents()) return;
    if (verbose) LogDebug("m_bSendReferenceInfo is true");
    sReferenceEvent event{};
    if (const ResultCode code = holder->PopReferenceEvent(event, true); code != 0) {
        LogError("PopReferenceEvent -> %lu", code);
        return;
    }
    m_pAPIServer->SendReferenceToAllClients(event);
}

void cMainThread::StepDisconnect()
{
    const bool verbose = m_Services.global.IsLoggingLevelAtLeast30();
    if (verbose) LogTrace("STEP_DISCONNECT");
    // The capture ends while the mover still exists and before its arm is closed.
    VideoCapture_Stop();
    if (m_pPCMM) {
        m_pPCMM->CloseDownArm();
        // Read again after the closing, so that the next comparison sees the closed state and
        // clients are told about it.
        m_pPCMM->GetLiveData(m_pCurrent.get());
        if (verbose) LogTrace("CloseDownArm OK");
    }
    if (m_bRestartRequested) {
        // The release itself is left to StepDelete, after the mover has been taken out. The
        // restart flag is cleared here, otherwise the next connection would be torn down again.
        m_bReleaseScannerKit = true;
        LogTrace("%s - Communication restarts ...", kRun);
        ShowBalloon(TEXT_RESTARTING);
        m_bRestartRequested = false;
    }
    m_bDisconnectTiming = false;
    m_lStep = STEP_DELETEOBJECT;
}

bool cMainThread::StepDelete()
{
    if (m_Services.global.IsLoggingLevelAtLeast30()) LogTrace("STEP_DELETEOBJECT");
    if (m_pPCMM) {
        sMoverRef dropped;
        {
            // Only the pointers move under the lock; the destructor can run long and comes later,
            // outside it. From here on TakeMover returns empty pointers.
            std::lock_guard lock(m_csMover);
            dropped = {std::move(m_pPCMM), std::move(m_pOperations)};
        }
        // A request that still holds the mover keeps it until it ends; this thread
        // deletes it once the request has let it go.
        m_RetiredMovers.push_back(std::move(dropped));
        DeleteRetiredMovers();
        // Inside the mover branch: with no mover to drop, the flag stays set until a later
        // deletion.
        if (m_bReleaseScannerKit) {
            if (m_Services.releaseScannerKit) m_Services.releaseScannerKit();
            m_bReleaseScannerKit = false;
        }
    }
    // Ending the thread must wait for requests that still hold a mover, since its destructor
    // belongs on this thread.
    if (m_bStopRequested) {
        WaitForRetiredMovers();
        return false;
    }
    // Each delay serves once: a later failure sets its own.
    const uint32_t delay = std::exchange(m_dwNextDelay, 0);
    if (delay != 0) {
        platform::Event* const events[] = {&m_hStopEvent};
        // The delay waits on the stop event, so a stop cuts it short. The flag carries the stop
        // into the next cycle, which passes through disconnect and comes back here to end the run.
        if (m_clock.WaitAny(events, delay) == 0) m_bStopRequested = true;
    }
    m_lStep = STEP_CREATEOBJECT;
    return true;
}

void cMainThread::DeleteRetiredMovers()
{
    // No other thread can take a retired mover again: one that only this list
    // holds stays so, and dropping it here runs its destructor on this thread.
    std::erase_if(m_RetiredMovers, [](const sMoverRef& retired) {
        return retired.pMover.use_count() == 1 &&
               (!retired.pOperations || retired.pOperations.use_count() == 1);
    });
}

void cMainThread::WaitForRetiredMovers()
{
    DeleteRetiredMovers();
    if (m_RetiredMovers.empty()) return;
    LogTrace("Waiting for the requests that still hold the mover");
    while (!m_RetiredMovers.empty()) {
        // There is no event to wait for, so this is just the pause between two checks.
        m_clock.WaitAny({}, kRetiredMoverPollMs);
        DeleteRetiredMovers();
    }
}

void cMainThread::StepWaiting(bool stillWaiting, const char* endLine, uint32_t tooltipId, uint32_t statusId)
{
    if (!stillWaiting) {
        LogTrace("%s", endLine);
        m_lStep = STEP_CREATEOBJECT;
        return;
    }
    // Runs every cycle while waiting, but an unchanged text gives an equal record, so clients get
    // the status once and not per cycle.
    SetTray(tooltipId, TRAY_ICON_NEUTRAL);
    ResetRecordWithStatus(statusId);
}

void cMainThread::ResetRecordWithStatus(uint32_t textId)
{
    m_pCurrent->Reset();
    m_LongPress.Reset();
    sArmInfo& arm = m_pCurrent->ArmInfo;
    arm.dwDataStatus = 0;
    const std::u16string text = platform::Utf8ToUtf16(GlobalTransEngine().GetString(textId));
    const std::size_t count = std::min(text.size(), kMaxStatusChars);
    // The whole field is zeroed first, so a short text leaves no rest of a longer one behind. Text
    // beyond 100 UTF-16 units is cut off.
    std::fill(std::begin(arm.wszStatusText), std::end(arm.wszStatusText), u'\0');
    std::copy_n(text.begin(), count, arm.wszStatusText);
}

void cMainThread::ExecuteOnePendingRequest()
{
    // The oldest request is moved out under the lock and executed after its release, so other
    // threads can add requests while this one runs.
    std::unique_ptr<sClientRequest> request;
    {
        std::lock_guard lock(m_csRequests);
        if (m_PendingRequests.empty()) return;
        request = std::move(m_PendingRequests.front());
        m_PendingRequests.pop_front();
    }
    const auto id = static_cast<unsigned long>(request->lRequestId);
    LogTrace("Execute enqueued request %lu...", id);
    ExecuteRequestNow(*request);
    LogTrace("Request %lu executed...", id);
}

void cMainThread::PumpWindowMessages()
{
    platform::MSG msg;
    while (platform::PeekMessage(msg, platform::PM_REMOVE)) platform::DispatchMessage(msg);
}

// Logs minimum, mean and maximum cycle time, then resets them, so each line covers only the cycles
// since the line before. Paused cycles return before this point.
void cMainThread::UpdateCycleStatistics()
{
    if (!m_Services.global.IsLoggingLevelAtLeast20()) return;
    m_CycleStatistics.Stop();
    if (m_StatisticsStopwatch.HasElapsed(kStatisticsPeriodMs)) {
        LogDebug("%s: NbCycles=%lu, %.3lf<%.3lf<%.3lf ms", kRun, m_CycleStatistics.GetCount(),
                 m_CycleStatistics.GetMinPeriod(), m_CycleStatistics.GetMean(),
                 m_CycleStatistics.GetMaxPeriod());
        m_CycleStatistics.Reset();
    }
}

void cMainThread::SetTray(uint32_t textId, uint32_t icon)
{
    // Tested here as well as in SetTrayText, which saves the translation lookup when there is no
    // tray.
    if (m_Services.pTray == nullptr) return;
    SetTrayText(GlobalTransEngine().GetString(textId), icon);
}

void cMainThread::SetTrayText(const std::string& text, uint32_t icon)
{
    if (m_Services.pTray == nullptr) return;
    m_Services.pTray->SetTooltip(text);
    m_Services.pTray->SetIcon(icon);
}

void cMainThread::ShowBalloon(uint32_t textId)
{
    if (m_Services.pTray != nullptr)
        m_Services.pTray->ShowBalloon("KeltService", GlobalTransEngine().GetString(textId));
}

uint32_t cMainThread::GetSoundEventMask() const
{
    std::lock_guard lock(m_Services.settings.Lock());
    return m_Services.settings.m_Arm.dwSoundEventMask;
}
