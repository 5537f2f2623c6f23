/*
 * Keeps an event's state in a shared file and mirrors it into a local Event that threads can wait
 * on. A change writes the state byte under the object's guard lock and then refreshes the local
 * signal; in other processes inotify reports the write and leads to the same refresh. The file
 * decides and the signal is a hint, so a wait loops: try to take the state, refresh, sleep on the
 * signal, try again.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/io/fd_watcher.h"
#include "platform/named/named_object_files.h"
#include "platform/named/named_objects.h"
#include "platform/win32_error.h"

namespace platform {

// The event file holds two bytes: the reset mode ('M' or 'A') and the state
// ('0' or '1'). Every change is a write to that file, which inotify reports to
// each process that has the event open.
struct NamedEvent::Files {
    detail::JoinedObject joined;
    int watch = -1;           // inotify watch descriptor
    std::mutex refreshMutex;  // orders the updates of the local signal
};

namespace {

constexpr off_t kModeOffset = 0;
constexpr off_t kStateOffset = 1;

bool WriteByte(int fd, off_t offset, char value)
{
    if (pwrite(fd, &value, 1, offset) == 1) return true;
    SetLastErrorFromErrno(errno);
    return false;
}

// The state byte, or -1 (last error set).
int ReadState(int fd)
{
    char state = 0;
    if (pread(fd, &state, 1, kStateOffset) != 1) {
        SetLastError(kErrorInvalidData);
        return -1;
    }
    return state == '1' ? 1 : 0;
}

// A mode byte that cannot be read counts as manual reset, so TryAcquire then leaves the state set.
bool IsAutoReset(int fd)
{
    char mode = 0;
    return pread(fd, &mode, 1, kModeOffset) == 1 && mode == 'A';
}

}  // namespace

// One inotify descriptor for the process, shared by all its open named events.
struct NamedEventWatch {
    static NamedEventWatch& Instance()
    {
        static NamedEventWatch* watch = new NamedEventWatch();  // serves until exit
        return *watch;
    }

    // inotify returns the same watch descriptor for a file it already watches, so two events of
    // one name in this process share one list.
    int Add(const std::filesystem::path& path, NamedEvent* event)
    {
        std::lock_guard lock(mutex);
        if (fd < 0) return -1;
        const int wd = inotify_add_watch(fd, path.c_str(), IN_MODIFY | IN_DONT_FOLLOW);
        if (wd < 0) return -1;
        subscribers[wd].push_back(event);
        return wd;
    }

    // The kernel watch goes with its last subscriber; dropping it sooner would cut off the other
    // events of that name.
    void Remove(int wd, NamedEvent* event)
    {
        std::lock_guard lock(mutex);
        auto& list = subscribers[wd];
        std::erase(list, event);
        if (list.empty()) {
            subscribers.erase(wd);
            inotify_rm_watch(fd, wd);
        }
    }

private:
    NamedEventWatch() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0) Arm();
    }

    void Arm()
    {
        FdWatcher::Instance().Watch(fd, FdReady::Read, [this] { OnReadable(); });
    }

    void OnReadable()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof(buffer));
            if (got <= 0) break;
            std::lock_guard lock(mutex);
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                inotify_event header;
                std::memcpy(&header, buffer + at, sizeof(header));
                const auto found = subscribers.find(header.wd);
                if (found != subscribers.end())
                    for (NamedEvent* event : found->second) event->Refresh();
                // Records vary in length: with a 16-byte header and a len of 32, the next one
                // starts 48 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + header.len);
            }
        }
        Arm();
    }

    const int fd;
    std::mutex mutex;  // held while subscribers are refreshed, so a closing event waits
    std::unordered_map<int, std::vector<NamedEvent*>> subscribers;
};

std::unique_ptr<NamedEvent> NamedEvent::Create(std::string_view name, ResetMode mode, bool initiallySet,
                                               ObjectAccess access, bool* alreadyExisted)
{
    if (alreadyExisted) *alreadyExisted = false;
    const auto path = detail::NamedObjectPath(name, "event");
    if (!path) return nullptr;
    auto files = std::make_unique<Files>();
    // The two bytes are written over those of an earlier run; nothing is cut off.
    const auto initialise = [&](int fd) {
        const char state[2] = {mode == ResetMode::Auto ? 'A' : 'M', initiallySet ? '1' : '0'};
        return pwrite(fd, state, 2, 0) == 2;
    };
    if (!detail::JoinNamedObject(*path, detail::JoinMode::CreateOrOpen, access, initialise, files->joined))
        return nullptr;
    const bool existed = files->joined.existed;
    std::unique_ptr<NamedEvent> event(new NamedEvent(std::move(files)));
    // Subscribing comes before the first Refresh: a write between the two is seen by Refresh, a
    // later one is reported by inotify. The other way round, a write in the gap would go
    // unnoticed.
    event->m_files->watch = NamedEventWatch::Instance().Add(*path, event.get());
    event->Refresh();
    if (alreadyExisted) *alreadyExisted = existed;
    // Set last, because a failed read in Refresh changes the last error too.
    SetLastError(existed ? kErrorAlreadyExists : kErrorSuccess);
    return event;
}

std::unique_ptr<NamedEvent> NamedEvent::Open(std::string_view name)
{
    const auto path = detail::NamedObjectPath(name, "event");
    if (!path) return nullptr;
    auto files = std::make_unique<Files>();
    // For an unheld file OpenExisting fails before the initialiser would be called, so this one
    // never runs.
    if (!detail::JoinNamedObject(
            *path, detail::JoinMode::OpenExisting, ObjectAccess::Owner, [](int) { return true; },
            files->joined))
        return nullptr;
    std::unique_ptr<NamedEvent> event(new NamedEvent(std::move(files)));
    event->m_files->watch = NamedEventWatch::Instance().Add(*path, event.get());
    event->Refresh();
    return event;
}

NamedEvent::NamedEvent(std::unique_ptr<Files> files) : m_files(std::move(files)) {}

// Unsubscribing comes first: Remove waits for a running round of refreshes, and after it
// OnReadable no longer reaches this object or its descriptors, which can then be closed.
NamedEvent::~NamedEvent()
{
    if (m_files->watch >= 0) NamedEventWatch::Instance().Remove(m_files->watch, this);
    close(m_files->joined.fd);
    close(m_files->joined.guardFd);
}

void NamedEvent::Refresh()
{
    // Reading the file and setting the signal must be one step. Otherwise a thread that read '1'
    // could pause while another reads '0' and resets the signal, then set it from its outdated
    // value.
    std::lock_guard lock(m_files->refreshMutex);
    if (ReadState(m_files->joined.fd) == 1)
        m_signal.Set();
    else
        m_signal.Reset();
}

bool NamedEvent::Set()
{
    {
        const detail::GuardLock guard(m_files->joined.guardFd);
        if (!WriteByte(m_files->joined.fd, kStateOffset, '1')) return false;
    }
    Refresh();
    return true;
}

bool NamedEvent::Reset()
{
    {
        const detail::GuardLock guard(m_files->joined.guardFd);
        if (!WriteByte(m_files->joined.fd, kStateOffset, '0')) return false;
    }
    Refresh();
    return true;
}

bool NamedEvent::IsSet() const
{
    return ReadState(m_files->joined.fd) == 1;
}

// The guard joins the read and the write, so of several waiters on an auto-reset event just one
// turns "A1" into "A0" and gets true. If clearing fails, the event is not acquired.
bool NamedEvent::TryAcquire()
{
    bool acquired;
    {
        const detail::GuardLock guard(m_files->joined.guardFd);
        acquired = ReadState(m_files->joined.fd) == 1;
        if (acquired && IsAutoReset(m_files->joined.fd) && !WriteByte(m_files->joined.fd, kStateOffset, '0'))
            return false;
    }
    if (acquired) Refresh();
    return acquired;
}

uint32_t NamedEvent::Wait(uint32_t timeoutMs, Clock& clock)
{
    const uint32_t start = clock.TickCount();
    for (;;) {
        if (TryAcquire()) return 0;
        uint32_t remaining = kInfinite;
        if (timeoutMs != kInfinite) {
            // Unsigned subtraction survives a wrap of the tick count: from 4294967290 to 10 gives
            // 16 elapsed. A timeout of 0 ends here after one try.
            const uint32_t elapsed = clock.TickCount() - start;
            if (elapsed >= timeoutMs) return kWaitTimeout;
            remaining = timeoutMs - elapsed;
        }
        Refresh();  // a consumed or reset state must not wake the wait below
        Event* events[] = {&m_signal};
        clock.WaitAny(events, remaining);
    }
}

Event& NamedEvent::Signal()
{
    return m_signal;
}

}  // namespace platform
