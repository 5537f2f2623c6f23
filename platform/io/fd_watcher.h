#pragma once
// One process-wide thread that watches file descriptors (epoll) and runs a
// callback when one becomes ready. It turns socket and inotify readiness into
// platform::Event signals, so that every wait in the system stays an Event wait
// on an injectable Clock.
//  - Watch() is one-shot: after the callback has run, the descriptor is watched
//    again only when Watch() is called again (usually from the callback).
//  - Callbacks run on the watcher thread, one at a time; they must not block.
//  - Unwatch() returns once the descriptor's callback is neither running nor due
//    (except when called from that callback itself), so the caller may then close
//    the descriptor and free what the callback touches.
//  - The descriptor stays owned by the caller.

#include <cstdint>
#include <functional>

namespace platform {

class Event;

enum class FdReady : uint32_t { Read = 1, Write = 2 };

class FdWatcher {
public:
    // The process's watcher; its thread starts on first use.
    static FdWatcher& Instance();

    // Runs `onReady` once when `fd` is ready for `what` (or has an error or hang-up).
    // Replaces an earlier watch of the same descriptor. False when epoll refuses
    // the descriptor (last error set).
    bool Watch(int fd, FdReady what, std::function<void()> onReady);
    // Sets `event` once when `fd` is ready.
    bool WatchToEvent(int fd, FdReady what, Event& event);
    void Unwatch(int fd);
    // Drops the watch of `fd` as if it had run: no callback is due afterwards
    // (one running now still runs), and the next Watch of it costs less. Unwatch
    // it before closing it.
    void Pause(int fd);
    // Returns once the callback running now, if any, has returned: what it read
    // before the call is no longer in use then. On the watcher thread it returns
    // at once.
    void AwaitRunningCallback();

    FdWatcher(const FdWatcher&) = delete;
    FdWatcher& operator=(const FdWatcher&) = delete;

private:
    FdWatcher();
    ~FdWatcher();
    struct Impl;
    Impl* m_impl;
};

}  // namespace platform
