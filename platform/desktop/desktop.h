#pragma once
// The desktop as the rest of the system reaches it. One user-interface thread
// runs the windows, boxes, dialogs and their timers; every other thread hands it
// work through this interface and never touches a window itself.
//  - Post: queues work to run on the user-interface thread, in order, and returns
//    at once; false once the thread has ended (the work never runs).
//  - Send: runs work there and waits until it ran; on the user-interface thread
//    itself it runs at once. False when the thread ended before running it.
//  - RunModal: opens a modal box or dialog and waits for its answer. `open` runs
//    on the user-interface thread with the function that gives the answer (the
//    first call counts) and returns the function that closes the box. On the
//    user-interface thread it runs a nested loop. When the thread is asked to quit,
//    every open box is closed and answered `answerOnQuit`; a nested loop ends and
//    passes the quit on to the loops around it.
// Never call Send or RunModal while holding a lock that the main loop, a mover, a
// widget or a request takes: the user-interface thread may be waiting for it.

#include <cstdlib>
#include <functional>

namespace platform {

class IDesktop {
public:
    using Work = std::function<void()>;
    using Answer = std::function<void(int)>;
    using ModalOpener = std::function<Work(Answer)>;

    virtual ~IDesktop() = default;
    virtual bool Post(Work work) = 0;
    virtual bool Send(Work work) = 0;
    virtual int RunModal(ModalOpener open, int answerOnQuit) = 0;
    virtual bool IsUserInterfaceThread() const = 0;
};

// Reads one variable of the environment; null when it is not set.
using EnvironmentReader = std::function<const char*(const char*)>;

// Whether the process sits on a desktop it may show windows on: DISPLAY or
// WAYLAND_DISPLAY is set and not empty (the system service manager sets neither).
bool HasDesktop(const EnvironmentReader& environment = [](const char* name) { return std::getenv(name); });

}  // namespace platform
