/*
 * Runs callbacks on one detached thread when epoll reports their descriptors ready. Watch gives
 * every watch a new id, which travels through the kernel in the event data; Loop looks it up in
 * `entries`, so an event of a replaced or dropped watch finds nothing and is skipped. The mutex
 * guards the maps and the running state but is not held while a callback runs, so a callback may
 * call Watch, Pause or Unwatch. Threads that must wait for a callback to end sleep on `idle`.
 */
#include "platform/io/fd_watcher.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/event.h"
#include "platform/process/process_info.h"
#include "platform/win32_error.h"

namespace platform {

struct FdWatcher::Impl {
    struct Entry {
        int fd = -1;
        std::function<void()> onReady;
    };

    int epollFd = -1;
    std::mutex mutex;
    std::condition_variable idle;
    std::unordered_map<uint64_t, Entry> entries;   // armed watches by id
    // A key stays here as long as epoll holds the descriptor, even with no watch armed; Watch
    // chooses between adding and modifying by it.
    std::unordered_map<int, uint64_t> registered;  // fd -> id of its current watch (0: none armed)
    // Starts at 1, so 0 is free to mean that no watch is armed.
    uint64_t nextId = 1;
    // The descriptor whose callback is running, or -1 between callbacks.
    int runningFd = -1;
    uint64_t callbacksRun = 0;
    std::thread::id loopThread;

    void Loop();
};

FdWatcher& FdWatcher::Instance()
{
    // Never destroyed: the thread serves the process until it exits.
    static FdWatcher* instance = new FdWatcher();
    return *instance;
}

FdWatcher::FdWatcher() : m_impl(new Impl)
{
    // On failure this stays -1: epoll_wait then fails, the loop ends, and Watch refuses each
    // request.
    m_impl->epollFd = epoll_create1(EPOLL_CLOEXEC);
    std::thread loop([impl = m_impl] { impl->Loop(); });
    m_impl->loopThread = loop.get_id();
    loop.detach();
}

FdWatcher::~FdWatcher() = default;

void FdWatcher::Impl::Loop()
{
    SetCurrentThreadName("FdWatcher");
    epoll_event ready[64];
    for (;;) {
        const int count = epoll_wait(epollFd, ready, 64, -1);
        if (count < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < count; ++i) {
            // epoll_event is packed: its id is copied out before a reference binds to it.
            const uint64_t id = ready[i].data.u64;
            std::function<void()> onReady;
            {
                std::lock_guard lock(mutex);
                const auto found = entries.find(id);
                if (found == entries.end()) continue;
                // Moved out under the lock, so the entry can be erased and the callback still runs
                // once the lock is released.
                onReady = std::move(found->second.onReady);
                runningFd = found->second.fd;
                // EPOLLONESHOT has already disarmed the descriptor in the kernel. The key is kept
                // with 0, so the next Watch modifies the registration.
                if (registered[runningFd] == found->first) registered[runningFd] = 0;
                entries.erase(found);
            }
            onReady();
            {
                std::lock_guard lock(mutex);
                runningFd = -1;
                ++callbacksRun;
            }
            idle.notify_all();
        }
    }
}

bool FdWatcher::Watch(int fd, FdReady what, std::function<void()> onReady)
{
    Impl& impl = *m_impl;
    std::lock_guard lock(impl.mutex);
    if (impl.epollFd < 0) {
        SetLastError(kErrorNotEnoughMemory);
        return false;
    }
    const auto known = impl.registered.find(fd);
    if (known != impl.registered.end() && known->second != 0) impl.entries.erase(known->second);
    const uint64_t id = impl.nextId++;
    epoll_event request{};
    request.events = EPOLLONESHOT | (what == FdReady::Read ? EPOLLIN : EPOLLOUT);
    request.data.u64 = id;
    // epoll refuses to add a descriptor it already holds and to modify one it does not.
    const int op = known != impl.registered.end() ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (epoll_ctl(impl.epollFd, op, fd, &request) != 0) {
        SetLastErrorFromErrno(errno);
        // The earlier watch's entry was erased above, so its id must not remain as the armed one.
        if (known != impl.registered.end()) known->second = 0;
        return false;
    }
    impl.entries[id] = Impl::Entry{fd, std::move(onReady)};
    impl.registered[fd] = id;
    return true;
}

bool FdWatcher::WatchToEvent(int fd, FdReady what, Event& event)
{
    // The event is captured by reference: it must live until the callback has run or the watch is
    // dropped.
    return Watch(fd, what, [&event] { event.Set(); });
}

void FdWatcher::Pause(int fd)
{
    Impl& impl = *m_impl;
    std::lock_guard lock(impl.mutex);
    const auto known = impl.registered.find(fd);
    if (known == impl.registered.end() || known->second == 0) return;
    impl.entries.erase(known->second);
    known->second = 0;
    // The id in this request is 0, which no entry has, so an error or hang-up that epoll still
    // reports is ignored by Loop.
    epoll_event request{};
    request.events = EPOLLONESHOT;  // no readiness asked: disarmed
    epoll_ctl(impl.epollFd, EPOLL_CTL_MOD, fd, &request);
}

void FdWatcher::AwaitRunningCallback()
{
    Impl& impl = *m_impl;
    std::unique_lock lock(impl.mutex);
    if (std::this_thread::get_id() == impl.loopThread || impl.runningFd < 0) return;
    // Waits on the count, not on `runningFd`: the loop may already be in the next callback when
    // this thread wakes, and that one need not be awaited.
    const uint64_t running = impl.callbacksRun;
    impl.idle.wait(lock, [&] { return impl.callbacksRun != running; });
}

void FdWatcher::Unwatch(int fd)
{
    Impl& impl = *m_impl;
    std::unique_lock lock(impl.mutex);
    const bool onLoop = std::this_thread::get_id() == impl.loopThread;
    for (;;) {
        const auto known = impl.registered.find(fd);
        if (known != impl.registered.end()) {
            if (known->second != 0) impl.entries.erase(known->second);
            impl.registered.erase(known);
            epoll_ctl(impl.epollFd, EPOLL_CTL_DEL, fd, nullptr);
        }
        // On the loop thread the running callback is the caller itself, and waiting for it would
        // never end.
        if (onLoop || impl.runningFd != fd) return;
        // The running callback may watch the descriptor again: drop that watch too.
        impl.idle.wait(lock, [&] { return impl.runningFd != fd; });
    }
}

}  // namespace platform
