#pragma once
// A clock for tests with threads: time moves only when the test calls Advance, as
// on a FakeClock, but a wait blocks for real. It returns when an event is set,
// when its time-out has passed in real time, or as soon as Advance has moved the
// clock past its deadline. So worker threads idle instead of racing the fake time
// forward, and a timer or a period fires exactly when the test moves the clock.
// A test that moves the clock while a worker is about to wait first waits for
// that wait (WaitForWaiters): a wait that began after the move would count its
// time-out from the moved clock.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"

namespace testsupport {

class StepClock : public platform::FakeClock {
public:
    using FakeClock::FakeClock;

    void Advance(std::chrono::milliseconds by)
    {
        FakeClock::Advance(by);
        std::lock_guard lock(m_mutex);
        for (platform::Event* waiter : m_waiters) waiter->Set();
    }

    // Waits, up to `bound` in real time, until `count` waits with a time-out are
    // under way; true when they are.
    bool WaitForWaiters(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_waitersChanged.wait_for(lock, bound, [&] { return m_waiters.size() >= count; });
    }

    uint32_t WaitAny(std::span<platform::Event* const> events, uint32_t timeoutMs) override
    {
        if (timeoutMs == platform::kInfinite) return platform::BlockingWaitAny(events, timeoutMs);
        // The start is taken before the wait is registered: a move of the clock
        // that WaitForWaiters lets through counts toward this time-out.
        const uint32_t startTick = TickCount();
        const auto realStart = std::chrono::steady_clock::now();
        platform::Event advanced(platform::ResetMode::Manual);
        Register(&advanced);
        std::vector<platform::Event*> all(events.begin(), events.end());
        all.push_back(&advanced);

        uint32_t result = platform::kWaitTimeout;
        for (;;) {
            const auto realElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - realStart)
                                         .count();
            if (TickCount() - startTick >= timeoutMs || realElapsed >= timeoutMs) {
                result = platform::TryAcquireAny(events);
                break;
            }
            const uint32_t woken =
                platform::BlockingWaitAny(all, timeoutMs - static_cast<uint32_t>(realElapsed));
            if (woken < events.size()) {
                result = woken;
                break;
            }
            advanced.Reset();
        }
        Unregister(&advanced);
        return result;
    }

private:
    void Register(platform::Event* waiter)
    {
        std::lock_guard lock(m_mutex);
        m_waiters.insert(waiter);
        m_waitersChanged.notify_all();
    }
    void Unregister(platform::Event* waiter)
    {
        std::lock_guard lock(m_mutex);
        m_waiters.erase(waiter);
    }

    std::mutex m_mutex;
    std::condition_variable m_waitersChanged;
    std::set<platform::Event*> m_waiters;
};

}  // namespace testsupport
