#include "platform/event.h"

#include <atomic>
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

TEST(WaitAny, EmptyListWithoutLimitFails)
{
    EXPECT_EQ(platform::WaitAny({}, platform::kInfinite), platform::kWaitFailed);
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
