/*
 * Carries one command of the program from the command line to the service manager and back.
 * ProcessShellCommand stores the command and then installs, removes or runs the service, or calls
 * ServiceMain directly. Under the service manager, calls arrive at static functions, which find
 * the object through s_pInstance and pass on to its virtual methods. ServiceMain is expected to
 * call RegisterCtrlHandler before any status report, because reports need the handle it stores.
 * Controls run their handler first and then send the stored state again.
 */
#include "service/nt_service.h"

#include "foundation/log/log.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/win32_error.h"

CNTService* CNTService::s_pInstance = nullptr;
std::recursive_mutex CNTService::s_csInstance;

// A null description becomes an empty text. The body reads m_sDisplayName because the parameter
// has already been moved from.
CNTService::CNTService(std::string serviceName, std::string displayName, uint32_t controlsAccepted,
                       const char* description, std::unique_ptr<platform::EventSource> eventSource)
    : m_dwControlsAccepted(controlsAccepted),
      m_sServiceName(std::move(serviceName)),
      m_sDisplayName(std::move(displayName)),
      m_sDescription(description != nullptr ? description : ""),
      m_EventSource(std::move(eventSource)),
      m_sProgramPath(platform::ProgramPath().string())
{
    {
        // The inner scope releases the lock before the event source is registered.
        std::lock_guard lock(s_csInstance);
        s_pInstance = this;
    }
    // Syslog needs no registration of the source: it cannot fail here.
    if (!m_EventSource) m_EventSource = platform::RegisterEventSource(m_sDisplayName);
}

CNTService::~CNTService()
{
    // The pointer is cleared only if it still names this object, so destroying an older instance
    // leaves a newer one reachable.
    std::lock_guard lock(s_csInstance);
    if (s_pInstance == this) s_pInstance = nullptr;
}

CNTService* CNTService::Instance()
{
    std::lock_guard lock(s_csInstance);
    return s_pInstance;
}

// Static, since the service manager is given a plain function without an object. A control that
// comes when no instance exists is dropped.
void CNTService::ServiceCtrlHandler(uint32_t control)
{
    if (CNTService* service = Instance()) service->OnServiceControl(control);
}

void CNTService::ServiceMainEntry()
{
    if (CNTService* service = Instance()) service->ServiceMain(0, nullptr);
}

// The handler runs before the report, so a state it stores through ReportStatusToSCM is the one
// sent at the end.
void CNTService::OnServiceControl(uint32_t control)
{
    switch (control) {
        case platform::SERVICE_CONTROL_STOP:
            OnStop();
            break;
        case platform::SERVICE_CONTROL_PAUSE:
            OnPause();
            break;
        case platform::SERVICE_CONTROL_CONTINUE:
            OnContinue();
            break;
        case platform::SERVICE_CONTROL_INTERROGATE:
            OnInterrogate();
            break;
        case platform::SERVICE_CONTROL_SHUTDOWN:
            OnShutdown();
            break;
        default:
            OnUserDefinedRequest(control);
            break;
    }
    ReportCurrentStatus();
}

// Empty in the base: the work of the service comes from the derived class, whichever way
// ServiceMain is reached.
void CNTService::ServiceMain(int, char**) {}

// Writes the event entry only and leaves the stored state alone; an override that ends the work
// has to report the new state itself.
void CNTService::OnStop()
{
    ReportEvent(platform::EVENTLOG_INFORMATION_TYPE, EVMSG_STOPPED, m_sDisplayName);
}

void CNTService::OnPause()
{
    ReportEvent(platform::EVENTLOG_INFORMATION_TYPE, EVMSG_PAUSED, m_sDisplayName);
}

void CNTService::OnContinue()
{
    ReportEvent(platform::EVENTLOG_INFORMATION_TYPE, EVMSG_CONTINUED, m_sDisplayName);
}

void CNTService::OnInterrogate()
{
    ReportCurrentStatus();
}

void CNTService::OnShutdown()
{
    ReportEvent(platform::EVENTLOG_INFORMATION_TYPE, EVMSG_SHUTDOWN, m_sDisplayName);
}

void CNTService::OnUserDefinedRequest(uint32_t)
{
    LogInfo("CNTService::OnUserDefinedRequest was called");
}

bool CNTService::Run()
{
    const bool ok = platform::StartServiceCtrlDispatcher(m_sServiceName, &CNTService::ServiceMainEntry);
    if (!ok)
        LogError("Failed in call to StartServiceCtrlDispatcher in Run, GetLastError:%d",
                 platform::GetLastError());
    return ok;
}

// Returns false at the first step that fails. Failures go to the log only, while success also
// writes an event entry.
bool CNTService::Install()
{
    if (!platform::OpenServiceManager()) {
        // Read once before logging, so both lines show the same number even if logging changes the
        // last error.
        const uint32_t error = platform::GetLastError();
        LogError("Failed in call to OpenSCManager in Open, GetLastError:%d", error);
        LogError("Failed in call to open SCM in Install, GetLastError:%d", error);
        return false;
    }
    // The unit runs this program with "-service"; it also carries the description.
    // Syslog needs no event source to be registered.
    const platform::ServiceDefinition unit{
        m_sServiceName, m_sDisplayName, m_sDescription, m_sProgramPath, {"-service"}};
    if (!platform::CreateService(unit)) {
        const uint32_t error = platform::GetLastError();
        LogError("Failed in call to CreateService in Create, GetLastError:%d", error);
        LogError("Failed in call to CreateService in Install, GetLastError:%d", error);
        return false;
    }
    ReportEvent(platform::EVENTLOG_INFORMATION_TYPE, EVMSG_INSTALLED, m_sDisplayName);
    LogInfo("Service: %s was successfully installed", m_sServiceName);
    return true;
}

// Opens the manager, then the service, then deletes it; each failing step ends the call with its
// own event id and the error number as the entry's text.
bool CNTService::Uninstall()
{
    if (!platform::OpenServiceManager()) {
        const uint32_t error = platform::GetLastError();
        LogError("Failed in call to open SCM in Uninstall, GetLastError:%d", error);
        ReportEvent(platform::EVENTLOG_ERROR_TYPE, EVMSG_FAILEDOPENSCM, static_cast<int32_t>(error));
        return false;
    }
    if (!platform::OpenService(m_sServiceName)) {
        const uint32_t error = platform::GetLastError();
        LogError("Failed in call to OpenService in OpenService, GetLastError:%d", error);
        LogError("Failed in call to OpenService in Uninstall, GetLastError:%d", error);
        ReportEvent(platform::EVENTLOG_ERROR_TYPE, EVMSG_FAILEDOPENSERVICE, static_cast<int32_t>(error));
        return false;
    }
    // The service is not stopped first.
    if (!platform::DeleteService(m_sServiceName)) {
        const uint32_t error = platform::GetLastError();
        LogError("Failed in call to DeleteService in Delete, GetLastError:%d", error);
        ReportEvent(platform::EVENTLOG_ERROR_TYPE, EVMSG_FAILEDDELETESERVICE, static_cast<int32_t>(error));
        LogError("Failed in call to DeleteService in Uninstall, GetLastError:%d", error);
        return false;
    }
    ReportEvent(platform::EVENTLOG_INFORMATION_TYPE, EVMSG_REMOVED, m_sDisplayName);
    LogInfo("Service: %s was successfully uninstalled", m_sServiceName);
    return true;
}

// The flag must be set before ServiceMain runs, because RegisterCtrlHandler and ReportStatusToSCM
// test it to stay away from the service manager. It stays set until the next ProcessShellCommand.
void CNTService::DebugService()
{
    m_bDebug = true;
    ServiceMain(0, nullptr);
}

void CNTService::ShowHelp() {}

// The base stops nothing and returns false, so the stop command reports failure unless a derived
// class overrides this.
bool CNTService::Stop()
{
    return false;
}

void CNTService::ParseCommandLine(CNTServiceCommandLineInfo& info, std::span<const char* const> arguments)
{
    info.ParseArguments(arguments);
}

bool CNTService::ProcessShellCommand(const CNTServiceCommandLineInfo& info)
{
    m_bDebug = false;
    // Stored before the dispatch because RegisterCtrlHandler, called further down the same path,
    // reads it.
    m_nCommand = info.m_nShellCommand;
    switch (m_nCommand) {
        case SERVICE_COMMAND_RUN:
            return Run();
        case SERVICE_COMMAND_INSTALL:
            return Install();
        case SERVICE_COMMAND_UNINSTALL:
            return Uninstall();
        case SERVICE_COMMAND_STOP:
            return Stop();
        case SERVICE_COMMAND_DEBUG:
            DebugService();
            return true;
        case SERVICE_COMMAND_HELP:
            ShowHelp();
            return true;
        // Takes the in-process command and any value without a case of its own; ServiceMain then
        // runs in the calling thread with the debug flag clear.
        default:
            ServiceMain(0, nullptr);
            return true;
    }
}

bool CNTService::RegisterCtrlHandler()
{
    std::lock_guard lock(m_csLock);
    // m_nCommand starts as the in-process command, so an object that never went through
    // ProcessShellCommand registers nothing either.
    if (m_bDebug || m_nCommand == SERVICE_COMMAND_IN_PROCESS) return true;
    m_hStatus = platform::RegisterServiceCtrlHandler(m_sServiceName, &CNTService::ServiceCtrlHandler);
    if (m_hStatus == 0)
        LogError("RegisterCtrlHandler - RegisterServiceCtrlHandler -> %d", platform::GetLastError());
    return m_hStatus != 0;
}

bool CNTService::ReportStatusToSCM(uint32_t currentState, uint32_t win32ExitCode, uint32_t serviceExitCode,
                                   uint32_t checkPoint, uint32_t waitHint)
{
    // Held over both storing and sending, so reports from two threads cannot leave a stored state
    // that differs from the last one sent.
    std::lock_guard lock(m_csLock);
    // Returns before the state is stored: in a debug run GetCurrentState keeps its earlier value.
    // The same holds below without a handle, as in an in-process run.
    if (m_bDebug) return true;
    if (m_hStatus == 0) return false;
    m_dwCurrentState = currentState;
    platform::ServiceStatus status;
    status.dwCurrentState = currentState;
    // With accepted controls of 5, a start-pending report sends 0 and any other state sends 5, so
    // no control is invited before the start is done.
    status.dwControlsAccepted = currentState == platform::SERVICE_START_PENDING ? 0 : m_dwControlsAccepted;
    status.dwWin32ExitCode = win32ExitCode;
    status.dwServiceSpecificExitCode = serviceExitCode;
    status.dwCheckPoint = checkPoint;
    status.dwWaitHint = waitHint;
    const bool ok = platform::SetServiceStatus(m_hStatus, status);
    if (!ok) LogError("ReportStatusToSCM - SetServiceStatus -> %d", platform::GetLastError());
    return ok;
}

// Sends only the state and the accepted controls; the exit codes, check point and wait hint of the
// last ReportStatusToSCM are not kept.
bool CNTService::ReportCurrentStatus()
{
    std::lock_guard lock(m_csLock);
    if (m_hStatus == 0) {
        LogError("m_hStatus is null");
        return false;
    }
    platform::ServiceStatus status;
    status.dwCurrentState = m_dwCurrentState;
    status.dwControlsAccepted =
        m_dwCurrentState == platform::SERVICE_START_PENDING ? 0 : m_dwControlsAccepted;
    return platform::SetServiceStatus(m_hStatus, status);
}

bool CNTService::ReportEvent(uint16_t type, uint32_t eventId, std::string_view text)
{
    const bool ok = m_EventSource->Report(type, eventId, text);
    if (!ok) LogError("Failed in call to ReportEvent in Report, GetLastError:%d", platform::GetLastError());
    return ok;
}

// The number becomes decimal text, so 1060 is reported as "1060" through the text overload.
bool CNTService::ReportEvent(uint16_t type, uint32_t eventId, int32_t number)
{
    return ReportEvent(type, eventId, platform::Format("%d", number));
}

uint32_t CNTService::GetCurrentState() const
{
    std::lock_guard lock(m_csLock);
    return m_dwCurrentState;
}

bool CNTService::HasStatusHandle() const
{
    std::lock_guard lock(m_csLock);
    return m_hStatus != 0;
}
