#include "platform/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <thread>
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
    // Set() calls that signalled this waiter and still have to notify it: the
    // waiting thread keeps the waiter alive until they are done.
    std::atomic<int> pins{0};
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
    // Waiters to notify once this event's lock is released, so that a woken thread
    // does not block at once on that lock to unregister. Past kNotifiedLater, the
    // rest are notified under the lock.
    constexpr std::size_t kNotifiedLater = 8;
    std::array<Waiter*, kNotifiedLater> later{};
    std::size_t count = 0;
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
            if (count == kNotifiedLater) {
                w->woken.notify_one();  // alive: listed here while this lock is held
                continue;
            }
            // Pinned while this event's lock is held: its thread unregisters under
            // that lock, then waits for the pin to go.
            w->pins.fetch_add(1, std::memory_order_relaxed);
            later[count++] = w;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        later[i]->woken.notify_one();
        later[i]->pins.fetch_sub(1, std::memory_order_release);
    }
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::IsSet() const
{
    return m_set.load(std::memory_order_acquire);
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

namespace {

// The calling thread's eventfd for waits that also poll descriptors; it reads 0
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

// Registers a wait on `events` that blocks in poll() on `watched` (room for one
// more entry, the thread's eventfd, after `count`), at most `timeoutMs`. Returns
// the lowest signalled index, or kWaitTimeout with `watched` telling which
// descriptors are ready.
uint32_t PollWaitAny(std::span<Event* const> events, pollfd* watched, std::size_t count, uint32_t timeoutMs,
                     int wakeFd);

// Waits until one of `events` is signalled or the deadline (none: forever) passes.
uint32_t WaitUntil(std::span<Event* const> events, const std::chrono::steady_clock::time_point* deadline);

}  // namespace

// The feeds of the events of one wait, copied so that they run with no lock held.
// A wait polls at most kMaxFeeds of them.
struct FeedPoll {
    static constexpr std::size_t kMaxFeeds = 8;
    std::array<pollfd, kMaxFeeds + 1> watched{};
    std::array<std::shared_ptr<EventFeed>, kMaxFeeds> feeds;
    std::size_t count = 0;

    // Takes the feeds of `events` that are to be polled now.
    void Begin(std::span<Event* const> events)
    {
        std::size_t listed = 0;
        for (Event* e : events) {
            std::lock_guard lock(e->m_mutex);
            for (const Event::Feed& feed : e->m_feeds)
                if (listed < kMaxFeeds) feeds[listed++] = feed.feed;
        }
        for (std::size_t i = 0; i < listed; ++i) {
            const int fd = feeds[i]->BeginPoll();
            if (fd < 0) continue;
            watched[count] = pollfd{fd, POLLIN, 0};
            std::swap(feeds[count++], feeds[i]);
        }
    }
    void End()
    {
        for (std::size_t i = 0; i < count; ++i) feeds[i]->EndPoll(watched[i].revents != 0);
    }
};

uint32_t BlockingWaitAny(std::span<Event* const> events, uint32_t timeoutMs)
{
    if (timeoutMs != kInfinite) return BlockingWaitAny(events, std::chrono::milliseconds(timeoutMs));
    if (events.empty()) return kWaitFailed;
    return WaitUntil(events, nullptr);
}

uint32_t BlockingWaitAny(std::span<Event* const> events, std::chrono::microseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    return WaitUntil(events, &deadline);
}

namespace {

uint32_t WaitUntil(std::span<Event* const> events, const std::chrono::steady_clock::time_point* deadline)
{
    using namespace std::chrono;
    while (true) {
        uint32_t index = TryAcquireAny(events);
        if (index != kWaitTimeout) return index;
        if (deadline != nullptr && steady_clock::now() >= *deadline) return kWaitTimeout;

        FeedPoll feeds;
        feeds.Begin(events);
        const int wakeFd = feeds.count > 0 ? ThreadWakeFd() : -1;
        if (feeds.count > 0 && wakeFd < 0) feeds.End();  // no eventfd to wake it: not polled
        if (wakeFd >= 0) {
            uint32_t left = kInfinite;
            if (deadline != nullptr) {
                const auto rest = ceil<milliseconds>(*deadline - steady_clock::now()).count();
                left = rest > 0 ? static_cast<uint32_t>(rest) : 0;
            }
            index = PollWaitAny(events, feeds.watched.data(), feeds.count, left, wakeFd);
            feeds.End();
            if (index == kWaitTimeout) index = TryAcquireAny(events);  // set by a feed
            if (index != kWaitTimeout) return index;
        } else {
            WaitSet waiter;
            waiter.Register(events);
            index = TryAcquireAny(events);  // a Set() between the first check and Register
            if (index == kWaitTimeout) waiter.Block(deadline);
            waiter.Unregister(events);
            if (index != kWaitTimeout) return index;
        }
        if (deadline != nullptr && steady_clock::now() >= *deadline) return TryAcquireAny(events);
    }
}

uint32_t PollWaitAny(std::span<Event* const> events, pollfd* watched, std::size_t count, uint32_t timeoutMs,
                     int wakeFd)
{
    WaitSet waiter(wakeFd);
    waiter.Register(events);
    uint32_t index = TryAcquireAny(events);  // a Set() between an earlier check and Register
    if (index == kWaitTimeout) {
        watched[count] = pollfd{wakeFd, POLLIN, 0};
        const int timeout =
            timeoutMs == kInfinite ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX));
        if (poll(watched, count + (events.empty() ? 0 : 1), timeout) <= 0)
            for (std::size_t i = 0; i < count; ++i) watched[i].revents = 0;
    }
    waiter.Unregister(events);
    // No Set touches the waiter any more: the one that signalled it has written.
    if (waiter.Signalled()) {
        uint64_t value = 0;
        (void)read(wakeFd, &value, sizeof value);
    }
    if (index == kWaitTimeout) index = TryAcquireAny(events);
    return index;
}

}  // namespace

uint32_t WaitAnyOrReadable(std::span<Event* const> events, int fd, uint32_t timeoutMs)
{
    uint32_t index = TryAcquireAny(events);
    if (index != kWaitTimeout) return index;
    const int wakeFd = ThreadWakeFd();
    if (wakeFd < 0 && !events.empty()) return kWaitTimeout;
    pollfd watched[2] = {{fd, POLLIN, 0}, {}};
    index = PollWaitAny(events, watched, 1, timeoutMs, wakeFd);
    if (index != kWaitTimeout) return index;
    return watched[0].revents != 0 ? static_cast<uint32_t>(events.size()) : kWaitTimeout;
}

uint64_t Event::AddFeed(std::shared_ptr<EventFeed> feed)
{
    static std::atomic<uint64_t> nextId{1};
    const uint64_t id = nextId++;
    std::lock_guard lock(m_mutex);
    m_feeds.push_back(Feed{id, std::move(feed)});
    return id;
}

void Event::RemoveFeed(uint64_t id)
{
    Feed removed;  // freed after the lock is left
    std::lock_guard lock(m_mutex);
    const auto found =
        std::find_if(m_feeds.begin(), m_feeds.end(), [id](const Feed& f) { return f.id == id; });
    if (found == m_feeds.end()) return;
    removed = std::move(*found);
    m_feeds.erase(found);
}

void WaitSet::Register(std::span<Event* const> events)
{
    for (Event* e : events) e->AddWaiter(&m_waiter);
}

void WaitSet::Unregister(std::span<Event* const> events)
{
    for (Event* e : events) e->RemoveWaiter(&m_waiter);
    // Listed nowhere now; a Set() that signalled it may still be notifying it.
    while (m_waiter.pins.load(std::memory_order_acquire) != 0) std::this_thread::yield();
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
