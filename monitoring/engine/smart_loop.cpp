// The life cycle of self-monitoring and its loop.
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/system_time.h"
#include "monitoring/database/monitoring_guard.h"
#include "monitoring/engine/smart_thread.h"

namespace {

// A cycle without signals waits this long, which turns the cycle counts below into rough times:
// 100 cycles take about 10 seconds and 50 about 5. Signals end the wait early and shorten them.
constexpr uint32_t kCycleWaitMs = 100;
// Caps the work between two looks at the stop event, so a long sample stack cannot hold up a stop
// or a table change.
constexpr uint32_t kSamplesPerCycle = 20;
constexpr uint32_t kEngineeringAlertCycles = 100;
constexpr uint32_t kStackTraceCycles = 50;
constexpr uint32_t kStopTimeoutMs = 10000;

}  // namespace

// The clock and the settings are taken from m_Context because `context` has already been moved
// from at that point.
cSMARTThread::cSMARTThread(sSMARTThreadContext context)
    // Stopping waits for a real thread, so it is timed on the real clock.
    : cThread("cSMARTThread", platform::SystemClock()),
      m_Context(std::move(context)),
      m_Clock(m_Context.clock),
      m_Settings(m_Context.settings)
{
}

// The thread has to end before the database closes, because its cycles use it. The wait has no
// limit here, whereas Close() gives up after kStopTimeoutMs.
cSMARTThread::~cSMARTThread()
{
    Stop(platform::kInfinite, true);
    if (m_pDB) m_pDB->CloseDB();
}

// Raises instead of handing out a null object, so callers can use the reference without a check of
// their own.
cMonitoringDB& cSMARTThread::DB()
{
    if (!m_pDB) RaiseError("The monitoring database is not open");
    return *m_pDB;
}

// Returns true when the call must be refused, so callers leave at once on true. The error line
// depends on the logging level, but the refusal does not.
bool cSMARTThread::RefuseUnlessInitialized(const char* method) const
{
    if (m_bInitialized) return false;
    if (IsLoggingLevelAtLeast10()) LogError("%s - cSMARTThread is not initialized", method);
    return true;
}

bool cSMARTThread::RefuseUnlessArmSelected(const char* method) const
{
    if (SelectedArmID() != 0) return false;
    if (IsLoggingLevelAtLeast10()) LogError("%s - Arm is not selected", method);
    return true;
}

bool cSMARTThread::RefuseUnlessSession(const char* method) const
{
    if (m_iSessionID != 0) return false;
    if (IsLoggingLevelAtLeast10()) LogError("%s - Session not started", method);
    return true;
}

uint32_t cSMARTThread::NowUnix()
{
    uint32_t seconds = 0;
    SystemTimeToUnixTime(Now(), seconds);
    return seconds;
}

// Opens the database, loads definitions and thresholds, then starts the thread if the context asks
// for one. The order matters: the first cycle may already need the database and both tables.
ResultCode cSMARTThread::Init(const std::string* path)
{
    static constexpr const char* kMethod = "cSMARTThread::Init";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (IsLoggingLevelAtLeast10()) LogTrace("%s...", kMethod);
        sMonitoringDBSettings settings;
        {
            std::lock_guard lock(m_Settings.Lock());
            settings.sSmdFolder = m_Settings.m_Directories.sSmdFiles;
            settings.LocalDB =
                sLocalDBSettings{m_Context.bEncrypted, m_Settings.m_General.sKeltInstallationGUID};
        }
        if (settings.LocalDB.sInstallationGUID.empty()) RaiseError("No Kelt installation GUID set");
        // Created once and kept by Close(), so a later Init() reopens the same object, which was
        // built with the settings of the first call.
        if (!m_pDB) {
            m_pDB = std::make_unique<cMonitoringDB>(settings, *this, m_Clock);
            m_pExportPurge = std::make_unique<cDatabaseExportPurge>(*m_pDB, m_Settings, m_Clock);
        }
        if (const ResultCode r = m_pDB->OpenDB(path); r != 0)
            RaiseErrorCode(result, r, "LocalDB can't be opened -> 0x%lx (%s)", r, GetErrorText(r));
        GetIndicatorDefinitions();
        GetThresholds();
        if (m_Context.bRunThread) {
            if (const uint32_t r = Create(); r != 0) RaiseErrorCode(result, r, "cThread::Create -> 0x%lx", r);
            m_bLoopThread = true;
        }
        // Set last, so a first Init() that fails leaves the methods guarded by
        // RefuseUnlessInitialized() refusing.
        m_bInitialized = true;
        if (IsLoggingLevelAtLeast10()) LogTrace("%s OK", kMethod);
        return 0;
    });
}

ResultCode cSMARTThread::Close()
{
    static constexpr const char* kMethod = "cSMARTThread::Close";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (IsLoggingLevelAtLeast10()) LogTrace("%s...", kMethod);
        // If the thread has not ended within 10 seconds, the error raised here skips CloseDB(),
        // and the database stays open for the thread still running.
        if (const uint32_t r = Stop(kStopTimeoutMs, true); r != 0) RaiseError("cThread::Stop -> 0x%lx", r);
        m_bLoopThread = false;
        if (m_pDB) m_pDB->CloseDB();
        if (IsLoggingLevelAtLeast40()) LogTrace("%s OK", kMethod);
        return 0;
    });
}

uint32_t cSMARTThread::Run()
{
    while (RunCycle()) {
    }
    return 0;
}

// One pass: wait, react to table changes, process a batch of samples, then do the housekeeping.
// Returns false just for a stop, which ends Run().
bool cSMARTThread::RunCycle()
{
    ++m_dwCycle;
    // The stop event goes in first so that index 0 identifies it. The other positions carry no
    // meaning, since events without a signal are left out; HandleTableEvents() asks for each event
    // by name.
    std::vector<platform::Event*> handles{&m_hStopEvent};
    for (eLocalDBEvent event : {LOCALDB_THRESHOLD_CHANGED, LOCALDB_INDICATOR_DEFINITION_CHANGED,
                                LOCALDB_ALERT_CHANGED_BY_TOOLBOX, LOCALDB_ARM_CHANGED})
        if (platform::Event* signal = m_Events.Signal(event)) handles.push_back(signal);
    const uint32_t wait = m_Clock.WaitAny(handles, kCycleWaitMs);
    // The second test catches a stop set while another handle ended the wait.
    if (wait == 0 || m_hStopEvent.IsSet()) {
        LogTrace("%s - Stop event signaled...", m_sName);
        return false;
    }
    HandleTableEvents();

    // The counter is raised at the top of the cycle, so this first runs in cycle 100 and not at
    // the start.
    if (m_dwCycle % kEngineeringAlertCycles == 0) CloseEngineeringAlerts();
    if (IsLoggingLevelAtLeast30() && m_dwCycle % kStackTraceCycles == 0)
        LogTrace("%s - Sample stack size = %lu", "cSMARTThread::Run", GetSampleStackCount());

    // The flag gathers the changes of the whole batch, so up to 20 samples lead to a single
    // LOCALDB_SAMPLES_CHANGED.
    m_bSamplesChanged = false;
    uint32_t processed = 0;
    for (uint32_t i = 0; i < kSamplesPerCycle; ++i) {
        // Just an empty stack ends the batch. Any other result, a failure included, counts as
        // processed and the loop goes on.
        if (ComputeSampleStack(false) == ORX_ERROR_NO_MORE_ELEMENT) break;
        ++processed;
    }
    if (IsLoggingLevelAtLeast30() && processed > 0)
        LogTrace("%s - Nb samples processed = %lu", "cSMARTThread::Run", processed);
    if (m_bSamplesChanged) m_Events.Set(LOCALDB_SAMPLES_CHANGED);

    Housekeeping();
    return true;
}

// Checks the events one after another, so several set during the same wait are all served in one
// cycle.
void cSMARTThread::HandleTableEvents()
{
    if (m_Events.IsSet(LOCALDB_THRESHOLD_CHANGED)) {
        if (IsLoggingLevelAtLeast30()) LogTrace("SM_Threshold table changed by DLL");
        GetThresholds();
        m_Events.Reset(LOCALDB_THRESHOLD_CHANGED);
    }
    if (m_Events.IsSet(LOCALDB_INDICATOR_DEFINITION_CHANGED)) {
        if (IsLoggingLevelAtLeast30()) LogTrace("SM_IndicatorDefinition table changed by DLL");
        GetIndicatorDefinitions();
        m_Events.Reset(LOCALDB_INDICATOR_DEFINITION_CHANGED);
    }
    if (m_Events.IsSet(LOCALDB_ALERT_CHANGED_BY_TOOLBOX)) {
        if (IsLoggingLevelAtLeast30()) LogTrace("SM_Alert table changed by KeltToolBox");
        GetLastAlerts();
        m_Events.Reset(LOCALDB_ALERT_CHANGED_BY_TOOLBOX);
    }
    if (m_Events.IsSet(LOCALDB_ARM_CHANGED)) {
        if (IsLoggingLevelAtLeast30()) LogTrace("SM_Arm table changed by DLL");
        // Selects the current arm again with its present components; without a selected arm there
        // is nothing to refresh.
        if (SelectedArmID() != 0) SelectArm(GetSelectedArm(), GetArmComponents());
        m_Events.Reset(LOCALDB_ARM_CHANGED);
    }
}

// While the arm is off or idle, the periodic export (or, with uploads off, the
// purge) runs; each decides by its own period whether it is due.
void cSMARTThread::Housekeeping()
{
    uint32_t idleLimit = 0;
    bool upload = false;
    {
        std::lock_guard lock(m_Settings.Lock());
        idleLimit = m_Settings.m_SMART.dwArmIdleTime;
        upload = m_Settings.m_SMART.bUploadEnabled;
    }
    // State 0 passes whatever the idle time. In another state the idle time must exceed the limit:
    // with a limit of 60000, 60000 returns and 60001 goes on.
    if (m_dwArmState != 0 && m_dwArmIdleTime <= idleLimit) return;
    if (!m_pExportPurge) return;
    if (!upload) {
        m_pExportPurge->Purge();
        return;
    }
    const ResultCode exported = m_pExportPurge->Export();
    // An export with nothing to do leaves room for the purge. A successful one is announced, and
    // the purge waits for a later cycle; any other code leads to neither.
    if (exported == ORX_ERROR_NOTHING_TO_DO)
        m_pExportPurge->Purge();
    else if (exported == 0)
        m_Events.Set(LOCALDB_EXPORT_DONE);
}

// Stores the values that Housekeeping() reads in its next cycle; nothing is exported or purged
// from here.
ResultCode cSMARTThread::PushArmStatus(uint32_t state, uint32_t idleTimeMs)
{
    if (RefuseUnlessInitialized("cSMARTThread::PushArmStatus")) return ORX_ERROR_NOT_INITIALIZED;
    m_dwArmState = state;
    m_dwArmIdleTime = idleTimeMs;
    return 0;
}
