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
    platform::FakeClock clock(1772615107042, 0xFFFFFF00u, 60);
    EXPECT_EQ(clock.LocalTime().wHour, 10);
    EXPECT_EQ(clock.UtcTime().wHour, 9);
    clock.Advance(std::chrono::milliseconds(0x200));
    EXPECT_EQ(clock.TickCount(), 0x100u);  // wrapped
    EXPECT_EQ(clock.Monotonic(), std::chrono::milliseconds(0x200));
    clock.Sleep(1000);
    EXPECT_EQ(clock.Now(), 1772615107042 + 0x200 + 1000);
}

TEST(SystemClock, TicksAndMonotonicMoveForward)
{
    platform::Clock& clock = platform::SystemClock();
    const auto a = clock.Monotonic();
    const auto b = clock.Monotonic();
    EXPECT_LE(a, b);
    EXPECT_GT(clock.Now(), 1700000000000);
}

}  // namespace
