#include "platform/event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "platform/clock.h"

namespace platform {

namespace detail {
// One blocked wait-any. It lives on the waiting thread's stack and is listed on
// every event of the wait from Register to Unregister, both done by that thread.
struct EventWaiter {
    std::mutex mutex;
    std::condition_variable woken;
    bool signalled = false;
};
}  // namespace detail

using Waiter = detail::EventWaiter;

// Registers one waiter on every event of a wait-any; Set() wakes it.
class WaitSet {
public:
    void Register(std::span<Event* const> events);
    void Unregister(std::span<Event* const> events);
    void Block(const std::chrono::steady_clock::time_point* deadline);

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
        std::lock_guard waiterLock(w->mutex);
        w->signalled = true;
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
