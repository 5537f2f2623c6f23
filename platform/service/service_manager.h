#pragma once
// Stand-in for the Windows service control manager, on systemd.
//  - A service is the unit file "<service name>.service" in the unit folder
//    ($KELT_SYSTEMD_UNIT_DIR, default /etc/systemd/system). CreateService writes it
//    (Type=notify, ExecStart with the quoted program path and its arguments);
//    DeleteService removes it. Neither runs systemctl: loading and enabling the
//    unit is the administrator's step.
//  - StartServiceCtrlDispatcher works only in a process that systemd started for a
//    Type=notify unit (NOTIFY_SOCKET is set); elsewhere it fails with 1063, as the
//    Windows call does in a process that the service manager did not start. It runs
//    the service main routine on a thread of its own and turns SIGTERM into the
//    stop control, handed to the registered control handler on the dispatcher's
//    thread. It must be called before the process starts other threads.
//  - SetServiceStatus reports with sd_notify: READY=1 when running, STOPPING=1 when
//    stop pending, and a STATUS= text for every state.
//  - Failures return false (or 0) with the Win32 error in the thread's last error.
//  Thread-safe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr uint32_t kErrorFailedServiceControllerConnect = 1063;
inline constexpr uint32_t kErrorServiceExists = 1073;
inline constexpr uint32_t kErrorServiceNotInExe = 1083;

// Service states.
inline constexpr uint32_t SERVICE_STOPPED = 1;
inline constexpr uint32_t SERVICE_START_PENDING = 2;
inline constexpr uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr uint32_t SERVICE_RUNNING = 4;
inline constexpr uint32_t SERVICE_CONTINUE_PENDING = 5;
inline constexpr uint32_t SERVICE_PAUSE_PENDING = 6;
inline constexpr uint32_t SERVICE_PAUSED = 7;

// Control codes.
inline constexpr uint32_t SERVICE_CONTROL_STOP = 1;
inline constexpr uint32_t SERVICE_CONTROL_PAUSE = 2;
inline constexpr uint32_t SERVICE_CONTROL_CONTINUE = 3;
inline constexpr uint32_t SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr uint32_t SERVICE_CONTROL_SHUTDOWN = 5;

// Accepted-controls bits.
inline constexpr uint32_t SERVICE_ACCEPT_STOP = 0x1;
inline constexpr uint32_t SERVICE_ACCEPT_PAUSE_CONTINUE = 0x2;

inline constexpr uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;

struct ServiceStatus {
    uint32_t dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    uint32_t dwCurrentState = SERVICE_STOPPED;
    uint32_t dwControlsAccepted = 0;
    uint32_t dwWin32ExitCode = 0;
    uint32_t dwServiceSpecificExitCode = 0;
    uint32_t dwCheckPoint = 0;
    uint32_t dwWaitHint = 0;
};

// What a service unit holds.
struct ServiceDefinition {
    std::string serviceName;  // the unit is <serviceName>.service
    std::string displayName;
    std::string description;  // the unit's Description=; the display name when empty
    std::filesystem::path program;
    std::vector<std::string> arguments;
};

// --- installing --------------------------------------------------------------

// The unit folder: $KELT_SYSTEMD_UNIT_DIR, default /etc/systemd/system.
std::filesystem::path ServiceUnitFolder();
// The unit file of a service name.
std::filesystem::path ServiceUnitPath(std::string_view serviceName);

// The unit text; nullopt (last error 87) when the program path or an argument holds
// a control character, or the path is not absolute.
std::optional<std::string> ServiceUnitText(const ServiceDefinition& service);

// OpenSCManager: true when the unit folder exists and may be written; else 3 (no
// such folder) or 5 (access denied).
bool OpenServiceManager();
// CreateService: writes the unit file, atomically and only when none exists (1073
// when one does; 123 for a service name that is not a plain unit name).
bool CreateService(const ServiceDefinition& service);
// OpenService: true when the unit file exists, else 1060.
bool OpenService(std::string_view serviceName);
// DeleteService: removes the unit file (1060 when there is none).
bool DeleteService(std::string_view serviceName);

// --- running -----------------------------------------------------------------

using ServiceMainFunction = std::function<void()>;
using ServiceControlHandler = std::function<void(uint32_t control)>;
using ServiceStatusHandle = uintptr_t;

// Runs `serviceMain` on its own thread and returns true when it has returned.
// Controls are handed to the handler of RegisterServiceCtrlHandler; a control that
// arrives before a handler is registered waits for it. False with 1063 when the
// process was not started by systemd, 1056 when a dispatcher already runs.
bool StartServiceCtrlDispatcher(std::string_view serviceName, ServiceMainFunction serviceMain);
// Registers the control handler of the running dispatcher; 0 with 1083 when no
// dispatcher runs for `serviceName`.
ServiceStatusHandle RegisterServiceCtrlHandler(std::string_view serviceName, ServiceControlHandler handler);
// Reports the status (ServiceNotifyText) to systemd. False with 6 for a handle
// that is not the registered one, or the error of the notification.
bool SetServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status);

// The sd_notify text of a status.
std::string ServiceNotifyText(const ServiceStatus& status);

}  // namespace platform
