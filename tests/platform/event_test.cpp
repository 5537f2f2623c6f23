#include "platform/event.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

using platform::Event;
using platform::ResetMode;

TEST(Event, ManualStaysSetAutoReleasesOneWait)
{
    Event manual(ResetMode::Manual, true);
    EXPECT_EQ(manual.Wait(0), 0u);
    EXPECT_EQ(manual.Wait(0), 0u);
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), platform::kWaitTimeout);

    Event automatic(ResetMode::Auto);
    automatic.Set();
    EXPECT_TRUE(automatic.IsSet());
    EXPECT_EQ(automatic.Wait(0), 0u);
    EXPECT_EQ(automatic.Wait(0), platform::kWaitTimeout);
}

TEST(WaitAny, ReturnsLowestSignalledIndex)
{
    Event a(ResetMode::Manual), b(ResetMode::Auto), c(ResetMode::Manual);
    Event* events[] = {&a, &b, &c};
    c.Set();
    b.Set();
    EXPECT_EQ(platform::WaitAny(events, 0), 1u);  // b before c, and b is consumed
    EXPECT_EQ(platform::WaitAny(events, 0), 2u);
    a.Set();
    EXPECT_EQ(platform::WaitAny(events, 0), 0u);
}

TEST(WaitAny, WakesWhenAnotherThreadSets)
{
    Event a(ResetMode::Manual), b(ResetMode::Auto);
    Event* events[] = {&a, &b};
    std::thread setter([&] { b.Set(); });
    EXPECT_EQ(platform::WaitAny(events, platform::kInfinite), 1u);
    setter.join();
}

TEST(WaitAny, AutoResetReleasesOneWaiterPerSet)
{
    Event e(ResetMode::Auto);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (e.Wait(platform::kInfinite) == 0) ++released;
        });
    for (int expected = 1; expected <= 3; ++expected) {
        e.Set();
        while (released.load() < expected) std::this_thread::yield();
        EXPECT_EQ(released.load(), expected);
    }
    for (auto& t : waiters) t.join();
    EXPECT_FALSE(e.IsSet());
}

// Spins until `done` holds or 10 s passed; the waits below are real blocking waits,
// so their registration is observed rather than slept for.
bool SpinUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// A bound that a correct wait never reaches: a lost wake-up fails the test instead
// of hanging it.
constexpr uint32_t kLostWakeUpMs = 20000;

// Two threads wait on one event, each also on an event of its own: one Set wakes both.
TEST(WaitAny, EveryWaiterOfOneEventWakes)
{
    Event shared(ResetMode::Manual);
    Event own[2] = {Event(ResetMode::Manual), Event(ResetMode::Manual)};
    std::vector<uint32_t> results(2, platform::kWaitFailed);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&, i] {
            Event* events[] = {&shared, &own[i]};
            results[i] = platform::WaitAny(events, kLostWakeUpMs);
            ++woken;
        });
        EXPECT_TRUE(SpinUntil([&] { return shared.WaiterCount() == static_cast<std::size_t>(i + 1); }));
    }
    shared.Set();
    // Woken by the Set, not by the end of the wait (which would also see the event set).
    EXPECT_TRUE(SpinUntil([&] { return woken.load() == 2; })) << "a waiter of the set event slept on";
    for (auto& t : waiters) t.join();
    EXPECT_EQ(results, std::vector<uint32_t>(2, 0u));
    EXPECT_EQ(shared.WaiterCount(), 0u);
}

// Waits that share events in every order: each thread is woken by the event it
// waits for, whatever other threads wait on the same events.
TEST(WaitAny, WaitAnyAcrossEventsSharedByThreads)
{
    struct Case {
        const char* what;
        std::vector<std::vector<int>> waits;  // per thread, in start order: event indexes
        int set;                              // the event set at the end
    };
    const Case cases[] = {
        {"single waiter first, then a wait-any over it and another", {{0}, {0, 1}}, 0},
        {"wait-any first, then a single waiter on its second event", {{0, 1}, {1}}, 1},
        {"three threads over two events", {{0}, {0, 1}, {1}, {1, 0}}, 0},
        {"three threads over two events, the other one set", {{0}, {0, 1}, {1}, {1, 0}}, 1},
    };
    for (const Case& c : cases) {
        Event events[2] = {Event(ResetMode::Manual), Event(ResetMode::Manual)};
        std::vector<std::size_t> expected(2, 0);
        std::vector<uint32_t> results(c.waits.size(), platform::kWaitFailed);
        std::vector<std::atomic<bool>> returned(c.waits.size());
        std::vector<std::thread> threads;
        // Whatever fails, both events end set and every thread is joined.
        struct Release {
            ~Release()
            {
                for (Event& e : events) e.Set();
                for (auto& thread : threads)
                    if (thread.joinable()) thread.join();
            }
            Event (&events)[2];
            std::vector<std::thread>& threads;
        } release{events, threads};
        for (std::size_t t = 0; t < c.waits.size(); ++t) {
            for (int index : c.waits[t]) ++expected[index];
            threads.emplace_back([&, t] {
                std::vector<Event*> mine;
                for (int index : c.waits[t]) mine.push_back(&events[index]);
                results[t] = platform::WaitAny(mine, kLostWakeUpMs);
                returned[t] = true;
            });
            ASSERT_TRUE(SpinUntil([&] {
                return events[0].WaiterCount() == expected[0] && events[1].WaiterCount() == expected[1];
            })) << c.what;
        }
        events[c.set].Set();
        // Threads that do not wait for the set event stay blocked until the other one is set.
        for (std::size_t t = 0; t < c.waits.size(); ++t) {
            const auto& waits = c.waits[t];
            const auto position = std::find(waits.begin(), waits.end(), c.set) - waits.begin();
            if (position == static_cast<std::ptrdiff_t>(waits.size())) continue;
            // Woken by the Set, not by the end of its wait (which would also see the event set).
            EXPECT_TRUE(SpinUntil([&] { return returned[t].load(); }))
                << c.what << ", thread " << t << " slept on";
            threads[t].join();
            EXPECT_EQ(results[t], static_cast<uint32_t>(position)) << c.what << ", thread " << t;
        }
        events[1 - c.set].Set();
        for (auto& thread : threads)
            if (thread.joinable()) thread.join();
        EXPECT_EQ(events[0].WaiterCount(), 0u) << c.what;
        EXPECT_EQ(events[1].WaiterCount(), 0u) << c.what;
    }
}

// A wait that timed out on a thread that has ended leaves nothing on any event, so
// a later Set touches no memory of that thread.
TEST(WaitAny, AWaiterThatTimedOutOnAThreadThatEndedIsForgotten)
{
    Event first(ResetMode::Manual), second(ResetMode::Manual);
    std::thread earlier([&] { second.Wait(kLostWakeUpMs); });
    ASSERT_TRUE(SpinUntil([&] { return second.WaiterCount() == 1; }));
    std::thread timingOut([&] {
        Event* both[] = {&first, &second};
        EXPECT_EQ(platform::WaitAny(both, 1), platform::kWaitTimeout);
    });
    timingOut.join();
    second.Set();
    earlier.join();
    EXPECT_EQ(first.WaiterCount(), 0u);
    EXPECT_EQ(second.WaiterCount(), 0u);
    first.Set();
    EXPECT_EQ(first.Wait(0), 0u);
}

TEST(WaitAny, EmptyListWithoutLimitFails)
{
    EXPECT_EQ(platform::WaitAny({}, platform::kInfinite), platform::kWaitFailed);
}

// A non-blocking pipe for the waits that also poll a descriptor.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void Write() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
    void Drain()
    {
        char bytes[16];
        while (read(fds[0], bytes, sizeof bytes) > 0) {
        }
    }
};

// The wait returns for the descriptor or for an event (events first), and a Set
// from another thread wakes it while it polls.
TEST(WaitAnyOrReadable, ReturnsForTheDescriptorOrAnEvent)
{
    Pipe pipe;
    Event e(ResetMode::Auto);
    Event* events[] = {&e};
    EXPECT_EQ(platform::WaitAnyOrReadable(events, pipe.fds[0], 0), platform::kWaitTimeout);
    pipe.Write();
    EXPECT_EQ(platform::WaitAnyOrReadable(events, pipe.fds[0], kLostWakeUpMs), 1u);
    e.Set();
    EXPECT_EQ(platform::WaitAnyOrReadable(events, pipe.fds[0], kLostWakeUpMs), 0u);
    pipe.Drain();

    std::thread setter([&] {
        EXPECT_TRUE(SpinUntil([&] { return e.WaiterCount() == 1; }));
        e.Set();
    });
    EXPECT_EQ(platform::WaitAnyOrReadable(events, pipe.fds[0], kLostWakeUpMs), 0u);
    setter.join();
    EXPECT_EQ(e.WaiterCount(), 0u);
    EXPECT_FALSE(e.IsSet()) << "the auto-reset signal was consumed";
    // A Set meanwhile left nothing behind for the next wait.
    EXPECT_EQ(platform::WaitAnyOrReadable(events, pipe.fds[0], 0), platform::kWaitTimeout);
}

// A feed of an event is polled by a thread blocked on it: when its descriptor is
// readable it runs on that thread and may set the event. Every feed a wait began is
// ended, whatever ended the wait; a removed feed is polled no more.
TEST(EventFeed, RunsOnTheWaitingThreadAndEndsWithEveryWait)
{
    class PipeFeed : public platform::EventFeed {
    public:
        PipeFeed(Pipe& pipe, Event& wake) : m_pipe(pipe), m_wake(wake) {}
        int BeginPoll() override { return m_pipe.fds[0]; }
        void EndPoll(bool readable) override
        {
            ends.push_back(readable);
            ranOn = std::this_thread::get_id();
            if (!readable) return;
            m_pipe.Drain();
            m_wake.Set();
        }
        std::vector<bool> ends;
        std::thread::id ranOn;

    private:
        Pipe& m_pipe;
        Event& m_wake;
    };
    Pipe pipe;
    Event wake(ResetMode::Auto), other(ResetMode::Auto);
    const auto feed = std::make_shared<PipeFeed>(pipe, wake);
    const uint64_t id = wake.AddFeed(feed);

    std::thread writer([&] {
        EXPECT_TRUE(SpinUntil([&] { return wake.WaiterCount() == 1; }));
        pipe.Write();
    });
    EXPECT_EQ(wake.Wait(kLostWakeUpMs), 0u) << "set by the feed";
    writer.join();
    EXPECT_EQ(feed->ends, std::vector<bool>{true});
    EXPECT_EQ(feed->ranOn, std::this_thread::get_id());

    Event* both[] = {&wake, &other};
    std::thread setter([&] {
        EXPECT_TRUE(SpinUntil([&] { return other.WaiterCount() == 1; }));
        other.Set();
    });
    EXPECT_EQ(platform::WaitAny(both, kLostWakeUpMs), 1u);
    setter.join();
    EXPECT_EQ(feed->ends, (std::vector<bool>{true, false})) << "ended unread by the other event";

    wake.RemoveFeed(id);
    pipe.Write();
    EXPECT_EQ(wake.Wait(1), platform::kWaitTimeout);
    EXPECT_EQ(feed->ends.size(), 2u);
}

TEST(FakeClockWait, TimesOutAtOnceAndAdvancesTime)
{
    platform::FakeClock clock;
    Event e(ResetMode::Manual);
    const uint32_t before = clock.TickCount();
    EXPECT_EQ(e.Wait(5000, clock), platform::kWaitTimeout);
    EXPECT_EQ(clock.TickCount() - before, 5000u);
    e.Set();
    EXPECT_EQ(e.Wait(5000, clock), 0u);
    EXPECT_EQ(clock.TickCount() - before, 5000u);
}

}  // namespace
