#include "platform/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <utility>

#include "platform/clock.h"

namespace platform {

namespace detail {
// One blocked wait-any. It lives on the waiting thread's stack and is listed on
// every event of the wait from Register to Unregister, both done by that thread.
// A wait that also polls a descriptor is woken through its thread's eventfd
// (`wakeFd`), written once when `signalled` turns true.
struct EventWaiter {
    std::mutex mutex;
    std::condition_variable woken;
    bool signalled = false;
    int wakeFd = -1;
};
}  // namespace detail

using Waiter = detail::EventWaiter;

// Registers one waiter on every event of a wait-any; Set() wakes it.
class WaitSet {
public:
    WaitSet() = default;
    explicit WaitSet(int wakeFd) { m_waiter.wakeFd = wakeFd; }
    void Register(std::span<Event* const> events);
    void Unregister(std::span<Event* const> events);
    void Block(const std::chrono::steady_clock::time_point* deadline);
    bool Signalled()
    {
        std::lock_guard lock(m_waiter.mutex);
        return m_waiter.signalled;
    }

private:
    Waiter m_waiter;
};

Event::Event(ResetMode mode, bool initiallySet) : m_mode(mode), m_set(initiallySet) {}

Event::~Event() = default;

void Event::Set()
{
    std::lock_guard lock(m_mutex);
    m_set = true;
    for (Waiter* w : m_waiters) {
        {
            std::lock_guard waiterLock(w->mutex);
            if (std::exchange(w->signalled, true)) continue;  // already woken
            if (w->wakeFd >= 0) {
                const uint64_t one = 1;
                (void)write(w->wakeFd, &one, sizeof one);
                continue;
            }
        }
        // Notified after its lock is released, so the woken thread does not block
        // on it at once. The waiter stays listed here, and so alive, while this
        // event's lock is held.
        w->woken.notify_one();
    }
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

uint32_t Event::Wait(uint32_t timeoutMs)
{
    return Wait(timeoutMs, SystemClock());
}

uint32_t Event::Wait(uint32_t timeoutMs, Clock& clock)
{
    Event* self = this;
    return clock.WaitAny(std::span<Event* const>(&self, 1), timeoutMs);
}

std::size_t Event::WaiterCount() const
{
    std::lock_guard lock(m_mutex);
    return m_waiters.size();
}

void Event::AddWaiter(Waiter* waiter)
{
    std::lock_guard lock(m_mutex);
    m_waiters.push_back(waiter);
}

void Event::RemoveWaiter(Waiter* waiter)
{
    std::lock_guard lock(m_mutex);
    // A wait may list the same event twice; each Register is matched by one removal.
    const auto found = std::find(m_waiters.begin(), m_waiters.end(), waiter);
    if (found != m_waiters.end()) m_waiters.erase(found);
}

uint32_t TryAcquireAny(std::span<Event* const> events)
{
    for (std::size_t i = 0; i < events.size(); ++i) {
        Event& e = *events[i];
        std::lock_guard lock(e.m_mutex);
        if (e.m_set) {
            if (e.m_mode == ResetMode::Auto) e.m_set = false;
            return static_cast<uint32_t>(i);
        }
    }
    return kWaitTimeout;
}

uint32_t BlockingWaitAny(std::span<Event* const> events, uint32_t timeoutMs)
{
    using namespace std::chrono;
    if (events.empty() && timeoutMs == kInfinite) return kWaitFailed;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    while (true) {
        uint32_t index = TryAcquireAny(events);
        if (index != kWaitTimeout) return index;
        if (timeoutMs == 0) return kWaitTimeout;

        WaitSet waiter;
        waiter.Register(events);
        index = TryAcquireAny(events);  // a Set() between the first check and Register
        if (index == kWaitTimeout) waiter.Block(timeoutMs == kInfinite ? nullptr : &deadline);
        waiter.Unregister(events);
        if (index != kWaitTimeout) return index;
        if (timeoutMs != kInfinite && steady_clock::now() >= deadline) {
            index = TryAcquireAny(events);
            return index;
        }
    }
}

namespace {

// The calling thread's eventfd for waits that also poll a descriptor; it reads 0
// whenever no such wait is blocked.
int ThreadWakeFd()
{
    struct WakeFd {
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ~WakeFd()
        {
            if (fd >= 0) close(fd);
        }
    };
    thread_local WakeFd wake;
    return wake.fd;
}

}  // namespace

uint32_t WaitAnyOrReadable(std::span<Event* const> events, int fd, uint32_t timeoutMs)
{
    uint32_t index = TryAcquireAny(events);
    if (index != kWaitTimeout) return index;
    const int wakeFd = ThreadWakeFd();
    if (wakeFd < 0 && !events.empty()) return kWaitTimeout;
    WaitSet waiter(wakeFd);
    waiter.Register(events);
    index = TryAcquireAny(events);  // a Set() between the first check and Register
    bool readable = false;
    if (index == kWaitTimeout) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int timeout =
            timeoutMs == kInfinite ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX));
        readable = poll(watched, events.empty() ? 1 : 2, timeout) > 0 && watched[0].revents != 0;
    }
    waiter.Unregister(events);
    // No Set touches the waiter any more: the one that signalled it has written.
    if (waiter.Signalled()) {
        uint64_t count = 0;
        (void)read(wakeFd, &count, sizeof count);
    }
    if (index == kWaitTimeout) index = TryAcquireAny(events);
    if (index != kWaitTimeout) return index;
    return readable ? static_cast<uint32_t>(events.size()) : kWaitTimeout;
}

void WaitSet::Register(std::span<Event* const> events)
{
    for (Event* e : events) e->AddWaiter(&m_waiter);
}

void WaitSet::Unregister(std::span<Event* const> events)
{
    for (Event* e : events) e->RemoveWaiter(&m_waiter);
}

void WaitSet::Block(const std::chrono::steady_clock::time_point* deadline)
{
    std::unique_lock lock(m_waiter.mutex);
    if (deadline == nullptr)
        m_waiter.woken.wait(lock, [&] { return m_waiter.signalled; });
    else
        m_waiter.woken.wait_until(lock, *deadline, [&] { return m_waiter.signalled; });
}

uint32_t WaitAny(std::span<Event* const> events, uint32_t timeoutMs)
{
    return SystemClock().WaitAny(events, timeoutMs);
}

uint32_t WaitAny(std::span<Event* const> events, uint32_t timeoutMs, Clock& clock)
{
    return clock.WaitAny(events, timeoutMs);
}

}  // namespace platform
