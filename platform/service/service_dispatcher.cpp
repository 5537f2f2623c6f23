// Running as a systemd service: the control dispatcher (SIGTERM becomes the stop
// control) and the status reports through sd_notify.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/service/service_manager.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace platform {

namespace {

// One handle is enough because only one dispatcher runs at a time. It is not 0, which
// RegisterServiceCtrlHandler returns on failure.
constexpr ServiceStatusHandle kStatusHandle = 1;

// The write end of the dispatcher's wake-up pipe, for the signal handler.
volatile sig_atomic_t g_wakeFd = -1;

// Runs in signal context, where taking the mutex or touching the queue is not allowed, so it only
// writes a byte to the pipe. errno is restored because the interrupted code may be about to read
// it.
void OnTerminateSignal(int)
{
    const int savedErrno = errno;
    const char byte = 'T';
    if (g_wakeFd >= 0) {
        [[maybe_unused]] const ssize_t n = write(g_wakeFd, &byte, 1);
    }
    errno = savedErrno;
}

// State shared by the dispatcher's thread and the threads that register a handler; `mutex` guards
// the other fields.
struct Dispatcher {
    std::mutex mutex;
    bool running = false;
    std::string serviceName;
    ServiceControlHandler handler;
    std::deque<uint32_t> pending;  // controls waiting to be handed to the handler
    int wakeRead = -1;
    int wakeWrite = -1;
};

Dispatcher& TheDispatcher()
{
    static Dispatcher dispatcher;
    return dispatcher;
}

void Wake(int fd, char byte)
{
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
}

// Hands the waiting controls to the handler, on the dispatcher's thread.
void DeliverPending(Dispatcher& d)
{
    for (;;) {
        ServiceControlHandler handler;
        uint32_t control = 0;
        {
            std::lock_guard lock(d.mutex);
            // Without a handler the controls stay queued until RegisterServiceCtrlHandler wakes
            // the dispatcher again.
            if (!d.handler || d.pending.empty()) return;
            handler = d.handler;
            control = d.pending.front();
            d.pending.pop_front();
        }
        // Called on a copy and without the lock, so the handler may itself register another
        // handler without deadlock.
        handler(control);
    }
}

}  // namespace

bool StartServiceCtrlDispatcher(std::string_view serviceName, ServiceMainFunction serviceMain)
{
    const char* notifySocket = std::getenv("NOTIFY_SOCKET");
    if (notifySocket == nullptr || *notifySocket == '\0')
        return FailWith(kErrorFailedServiceControllerConnect);

    Dispatcher& d = TheDispatcher();
    int pipeFds[2];
    {
        std::lock_guard lock(d.mutex);
        if (d.running) return FailWith(kErrorServiceAlreadyRunning);
        // Non-blocking matters at both ends: the read loop below ends once the pipe is empty, and
        // the signal handler cannot hang on a full pipe.
        if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        d.running = true;
        d.serviceName = std::string(serviceName);
        d.handler = nullptr;
        d.pending.clear();
        d.wakeRead = pipeFds[0];
        d.wakeWrite = pipeFds[1];
    }

    // A handler, not a blocked signal: SIGTERM is then caught whichever thread the
    // kernel gives it to.
    g_wakeFd = pipeFds[1];
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed after g_wakeFd is set, so a SIGTERM arriving at once already finds the pipe. The
    // earlier action is kept and put back at the end.
    sigaction(SIGTERM, &action, &previous);

    // The lambda uses locals by reference, which holds because this function joins the thread
    // before it returns. The 'E' byte tells the loop below that the main routine is done.
    std::thread serviceThread([&] {
        serviceMain();
        Wake(pipeFds[1], 'E');
    });

    bool ended = false;
    while (!ended) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        // SA_RESTART does not cover poll, so a signal still interrupts it; the next round finds
        // the byte the signal handler wrote.
        if (poll(&fd, 1, -1) < 0) continue;  // EINTR
        char bytes[64];
        ssize_t n;
        while ((n = read(pipeFds[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                // 'E' ends the loop and 'T' queues a stop. 'H' matches neither test: it only wakes
                // the loop so that waiting controls are delivered.
                if (bytes[i] == 'E') ended = true;
                if (bytes[i] == 'T') {
                    std::lock_guard lock(d.mutex);
                    d.pending.push_back(SERVICE_CONTROL_STOP);
                }
            }
        }
        // Once the main routine has returned, controls still waiting are dropped.
        if (!ended) DeliverPending(d);
    }
    serviceThread.join();

    // The order matters: the old signal action returns first, then the state is cleared under the
    // lock, and only then are the descriptors closed. RegisterServiceCtrlHandler writes to the
    // pipe under the same lock, so it cannot use a closed one.
    sigaction(SIGTERM, &previous, nullptr);
    g_wakeFd = -1;
    {
        std::lock_guard lock(d.mutex);
        d.running = false;
        d.handler = nullptr;
        d.pending.clear();
        d.wakeRead = d.wakeWrite = -1;
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    return true;
}

ServiceStatusHandle RegisterServiceCtrlHandler(std::string_view serviceName, ServiceControlHandler handler)
{
    Dispatcher& d = TheDispatcher();
    std::lock_guard lock(d.mutex);
    // The name is compared without regard to case. An empty handler is refused with the same error
    // as a wrong name.
    if (!d.running || !EqualsNoCase(d.serviceName, serviceName) || !handler) {
        SetLastError(kErrorServiceNotInExe);
        return 0;
    }
    // A later registration replaces the earlier handler.
    d.handler = std::move(handler);
    // Controls that came before the handler are handed over on the dispatcher's thread.
    if (!d.pending.empty()) Wake(d.wakeWrite, 'H');
    return kStatusHandle;
}

// Only the running and stop-pending states carry a READY or STOPPING line; the others send just a
// status text, unknown ones with their number.
std::string ServiceNotifyText(const ServiceStatus& status)
{
    switch (status.dwCurrentState) {
        case SERVICE_START_PENDING:
            return "STATUS=Starting";
        case SERVICE_RUNNING:
            return "READY=1\nSTATUS=Running";
        case SERVICE_STOP_PENDING:
            return "STOPPING=1\nSTATUS=Stopping";
        case SERVICE_STOPPED:
            return "STATUS=Stopped";
        case SERVICE_PAUSE_PENDING:
            return "STATUS=Pausing";
        case SERVICE_PAUSED:
            return "STATUS=Paused";
        case SERVICE_CONTINUE_PENDING:
            return "STATUS=Continuing";
        default:
            return "STATUS=State " + std::to_string(status.dwCurrentState);
    }
}

bool SetServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status)
{
    if (handle != kStatusHandle) return FailWith(kErrorInvalidHandle);
    // The 0 keeps NOTIFY_SOCKET in the environment for later reports. sd_notify returns a negative
    // errno on failure, hence the sign change below.
    const int rc = sd_notify(0, ServiceNotifyText(status).c_str());
    if (rc < 0) {
        SetLastErrorFromErrno(-rc);
        return false;
    }
    return true;
}

}  // namespace platform
