/*
 * Checks the conversion between Unix milliseconds and calendar time, then the fake clock and the
 * system clock. The fake one keeps wall time, a 32-bit tick count and a monotonic time, which move
 * together through advances, sleeps and waits.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

using platform::SystemTime;

TEST(SystemTimeConversion, RoundTripsAndNamesTheWeekday)
{
    struct Case {
        platform::UnixMillis ms;
        SystemTime time;
    };
    // The third number is the weekday, counted from Sunday as 0, so 1 January 1970 is a 4, a
    // Thursday. The value -1 needs rounding down: it is the last millisecond of 1969, not a
    // negative time in 1970.
    const Case cases[] = {
        {0, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {1772615107042, {2026, 3, 3, 4, 9, 5, 7, 42}},  // a Wednesday
        {951782400000, {2000, 2, 2, 29, 0, 0, 0, 0}},   // leap day
        {-1, {1969, 12, 3, 31, 23, 59, 59, 999}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::UnixMillisToSystemTime(c.ms), c.time) << c.ms;
        EXPECT_EQ(platform::SystemTimeToUnixMillis(c.time), c.ms) << c.ms;
    }
}

TEST(FakeClock, MovesOnlyWhenToldAndWrapsTicks)
{
    // The ticks start 0x100 below the wrap, so advancing by 0x200 leaves 0x100, while the
    // monotonic time starts at zero and does not wrap. The 60 is the local offset in minutes.
    platform::FakeClock clock(1772615107042, 0xFFFFFF00u, 60);
    EXPECT_EQ(clock.LocalTime().wHour, 10);
    EXPECT_EQ(clock.UtcTime().wHour, 9);
    clock.Advance(std::chrono::milliseconds(0x200));
    EXPECT_EQ(clock.TickCount(), 0x100u);  // wrapped
    EXPECT_EQ(clock.Monotonic(), std::chrono::milliseconds(0x200));
    clock.Sleep(1000);
    EXPECT_EQ(clock.Now(), 1772615107042 + 0x200 + 1000);
}

// Waits finer than a millisecond move the monotonic time by themselves; the ticks
// and the wall clock move as their fractions add up to whole milliseconds. A
// signalled event ends such a wait at once.
TEST(FakeClock, FineWaitsAddUpToWholeTicks)
{
    using namespace std::chrono_literals;
    platform::FakeClock clock(1772615107042, 100);
    const struct {
        std::chrono::microseconds wait;
        uint32_t ticks;
        std::chrono::microseconds monotonic;
    } steps[] = {{400us, 100, 400us}, {400us, 100, 800us}, {400us, 101, 1200us}, {1900us, 103, 3100us}};
    // After two waits 800 us are pending and no tick has passed; the third makes 1200 us, one tick
    // with 200 us carried over, and the last makes 3100 us, three ticks.
    for (const auto& step : steps) {
        EXPECT_EQ(clock.WaitAnyFor({}, step.wait), platform::kWaitTimeout);
        EXPECT_EQ(clock.TickCount(), step.ticks) << step.monotonic.count();
        EXPECT_EQ(clock.Monotonic(), step.monotonic);
        EXPECT_EQ(clock.Now(), 1772615107042 + (step.ticks - 100));
    }
    platform::Event event(platform::ResetMode::Manual, true);
    platform::Event* const events[] = {&event};
    EXPECT_EQ(clock.WaitAnyFor(events, 500us), 0u);
    EXPECT_EQ(clock.Monotonic(), 3100us);
}

TEST(SystemClock, TicksAndMonotonicMoveForward)
{
    platform::Clock& clock = platform::SystemClock();
    const auto a = clock.Monotonic();
    const auto b = clock.Monotonic();
    // Two readings may fall on the same instant, so equality is allowed.
    EXPECT_LE(a, b);
    EXPECT_GT(clock.Now(), 1700000000000);
}

}  // namespace
