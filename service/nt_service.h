#pragma once
// CNTService: the service framework. It installs and removes the service (a
// systemd unit), hands the process to the service manager, registers the control
// handler, reports the service status (sd_notify), dispatches controls to the
// virtual operations and writes event-log entries (syslog). A derived class
// supplies the service main routine and the stop, pause and continue handling.
//
// Exactly one instance exists at a time: the static entry points that the service
// manager calls reach it through a static pointer. The recursive lock guards that
// pointer, the status handle, the state and the status reports; derived handlers
// may take it and then report, which takes it again.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/service/event_log.h"
#include "platform/service/service_manager.h"
#include "service/command_line_info.h"

// Event ids of the framework and of the service.
inline constexpr uint32_t EVMSG_STARTED = 0x40000001;
inline constexpr uint32_t EVMSG_INSTALLED = 0x40000002;
inline constexpr uint32_t EVMSG_REMOVED = 0x40000003;
inline constexpr uint32_t EVMSG_STOPPED = 0x40000004;
inline constexpr uint32_t EVMSG_PAUSED = 0x40000005;
inline constexpr uint32_t EVMSG_CONTINUED = 0x40000006;
inline constexpr uint32_t EVMSG_FAILEDOPENSCM = 0xC0000007;
inline constexpr uint32_t EVMSG_FAILEDOPENSERVICE = 0xC0000008;
inline constexpr uint32_t EVMSG_FAILEDDELETESERVICE = 0xC0000009;
inline constexpr uint32_t EVMSG_SHUTDOWN = 0x4000000B;

class CNTService {
public:
    // `eventSource` receives the event-log entries; by default the syslog source
    // named after the display name.
    CNTService(std::string serviceName, std::string displayName, uint32_t controlsAccepted,
               const char* description, std::unique_ptr<platform::EventSource> eventSource = {});
    virtual ~CNTService();
    CNTService(const CNTService&) = delete;
    CNTService& operator=(const CNTService&) = delete;

    // 1 OnStop, 2 OnPause, 3 OnContinue, 4 OnInterrogate, 5 OnShutdown, any other
    // OnUserDefinedRequest; then ReportCurrentStatus.
    virtual void OnServiceControl(uint32_t control);
    virtual void ServiceMain(int argc, char** argv);
    virtual void OnStop();
    virtual void OnPause();
    virtual void OnContinue();
    virtual void OnInterrogate();
    virtual void OnShutdown();
    virtual void OnUserDefinedRequest(uint32_t control);
    // Hands the process to the service manager; returns when the service stopped.
    virtual bool Run();
    virtual bool Install();
    virtual bool Uninstall();
    // Sets the debug flag and runs ServiceMain in the calling thread.
    virtual void DebugService();
    virtual void ShowHelp();
    virtual bool Stop();

    // Parses the process's arguments (the first one is the program path).
    void ParseCommandLine(CNTServiceCommandLineInfo& info, std::span<const char* const> arguments);
    // Clears the debug flag, stores the command and carries it out: the result of
    // Run, Install, Uninstall or Stop; true for the debug, help and in-process runs.
    bool ProcessShellCommand(const CNTServiceCommandLineInfo& info);

    // Debug flag or in-process command: registers nothing, true. Else the control
    // handler of the service manager; false when there is none.
    bool RegisterCtrlHandler();
    // Debug flag: true, nothing reported. No status handle: false. Else stores the
    // state and reports it (no controls accepted while start pending).
    bool ReportStatusToSCM(uint32_t currentState, uint32_t win32ExitCode, uint32_t serviceExitCode,
                           uint32_t checkPoint, uint32_t waitHint);
    // The stored state; false with the line "m_hStatus is null" without a handle.
    bool ReportCurrentStatus();
    // An entry with one text, or with a number written in decimal.
    bool ReportEvent(uint16_t type, uint32_t eventId, std::string_view text);
    bool ReportEvent(uint16_t type, uint32_t eventId, int32_t number);

    // The program path that Install writes into the unit.
    void SetProgramPath(std::string path) { m_sProgramPath = std::move(path); }

    bool IsDebug() const { return m_bDebug; }
    int32_t GetCommand() const { return m_nCommand; }
    uint32_t GetCurrentState() const;
    bool HasStatusHandle() const;
    static CNTService* Instance();

protected:
    static void ServiceCtrlHandler(uint32_t control);
    static void ServiceMainEntry();

    bool m_bDebug = false;
    platform::ServiceStatusHandle m_hStatus = 0;
    const uint32_t m_dwControlsAccepted;
    uint32_t m_dwCurrentState = platform::SERVICE_STOPPED;
    const std::string m_sServiceName;
    const std::string m_sDisplayName;
    const std::string m_sDescription;
    std::unique_ptr<platform::EventSource> m_EventSource;
    mutable std::recursive_mutex m_csLock;
    int32_t m_nCommand = SERVICE_COMMAND_IN_PROCESS;
    std::string m_sProgramPath;

private:
    static CNTService* s_pInstance;
    static std::recursive_mutex s_csInstance;
};
