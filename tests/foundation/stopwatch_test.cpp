/*
 * Drives both stopwatches with clocks that move only when told to, so every expected time is
 * exact. The cStopwatch tests check whole milliseconds, the running total and the periodic
 * HasElapsed. The cPrecisionStopwatch tests check periods as fractions of a millisecond and the
 * statistics kept over them.
 */
#include "foundation/stopwatch.h"

#include <chrono>

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;

TEST(StopwatchTest, MeasuresAcrossAWrapOfTheTickCount)
{
    platform::FakeClock clock;
    // The 32-bit count wraps after 256 more ticks and then runs to 256, so unsigned subtraction
    // gives 512.
    clock.SetTickCount(0xFFFFFF00);
    cStopwatch watch(clock);
    EXPECT_EQ(watch.Start(), 0xFFFFFF00u);
    clock.SetTickCount(0x00000100);
    EXPECT_EQ(watch.Stop(), 0x100u);
    EXPECT_EQ(watch.GetElapsed(false), 512u);
    EXPECT_DOUBLE_EQ(watch.GetElapsedSeconds(false), 0.512);
}

TEST(StopwatchTest, StopKeepsRunningAndAccumulates)
{
    platform::FakeClock clock;
    cStopwatch watch(clock);
    watch.Start();
    clock.Advance(30ms);
    watch.Stop();
    clock.Advance(20ms);
    watch.Stop();  // still measured from the same start
    EXPECT_EQ(watch.GetElapsed(false), 50u);
    EXPECT_EQ(watch.GetCount(), 2u);
    // The total sums both readings, 30 + 50, so the first 30 ms count twice.
    EXPECT_EQ(watch.GetTotal(), 80u);

    EXPECT_EQ(watch.GetElapsed(true), 50u);  // restarts: the last elapsed is cleared
    EXPECT_EQ(watch.GetElapsed(false), 0u);
    clock.Advance(7ms);
    // No Stop came before this call: with true, GetElapsed takes a fresh reading itself.
    EXPECT_EQ(watch.GetElapsed(true), 7u);

    watch.Reset();
    EXPECT_EQ(watch.GetCount(), 0u);
    EXPECT_EQ(watch.GetTotal(), 0u);
    EXPECT_EQ(watch.GetElapsed(false), 0u);
}

TEST(StopwatchTest, HasElapsedStartsThenFiresOncePerPeriod)
{
    platform::FakeClock clock;
    cStopwatch watch(clock);
    EXPECT_FALSE(watch.HasElapsed(1000));  // starts
    clock.Advance(400ms);
    EXPECT_FALSE(watch.HasElapsed(1000));
    clock.Advance(600ms);
    // 400 + 600 is exactly the period, and reaching it is enough.
    EXPECT_TRUE(watch.HasElapsed(1000));  // 1000 ms from the first call, then restarts
    clock.Advance(999ms);
    EXPECT_FALSE(watch.HasElapsed(1000));
    clock.Advance(1ms);
    EXPECT_TRUE(watch.HasElapsed(1000));

    watch.Reset();
    clock.Advance(5000ms);
    EXPECT_FALSE(watch.HasElapsed(1000));  // a reset stopwatch starts again first
}

TEST(PrecisionStopwatchTest, KeepsMinimumMeanAndMaximum)
{
    platform::FakeClock clock;
    cPrecisionStopwatch watch(clock);
    // With no period measured yet, both read as zero.
    EXPECT_DOUBLE_EQ(watch.GetMean(), 0.0);
    EXPECT_DOUBLE_EQ(watch.GetMinPeriod(), 0.0);

    watch.Start();
    clock.Advance(7ms);
    EXPECT_DOUBLE_EQ(watch.GetPeriod(true), 7.0);
    EXPECT_DOUBLE_EQ(watch.GetMinPeriod(), 7.0);  // the first period sets the minimum

    // Without the reset the 7 ms period would stay in the count and be the maximum.
    watch.Reset();
    watch.Start();
    clock.Advance(5ms);
    watch.Stop();
    watch.Start();
    clock.Advance(3ms);
    watch.Stop();
    EXPECT_EQ(watch.GetCount(), 2u);
    EXPECT_DOUBLE_EQ(watch.GetMinPeriod(), 3.0);
    EXPECT_DOUBLE_EQ(watch.GetMaxPeriod(), 5.0);
    // The mean is (5 + 3) / 2, and GetPeriod(false) below still returns the last period.
    EXPECT_DOUBLE_EQ(watch.GetMean(), 4.0);
    EXPECT_DOUBLE_EQ(watch.GetPeriod(false), 3.0);
}

// A clock whose high-resolution time is set in nanoseconds.
class NanosecondClock : public platform::Clock {
public:
    std::chrono::nanoseconds now{0};
    // The tick count stands still, so a measured period can come only from Monotonic.
    uint32_t TickCount() override { return 0; }
    std::chrono::nanoseconds Monotonic() override { return now; }
    platform::UnixMillis Now() override { return 0; }
    int32_t UtcOffsetMinutes(platform::UnixMillis) override { return 0; }
    uint32_t WaitAny(std::span<platform::Event* const>, uint32_t) override { return platform::kWaitTimeout; }
};

TEST(PrecisionStopwatchTest, MeasuresFractionsOfAMillisecond)
{
    NanosecondClock clock;
    clock.now = 3s;
    cPrecisionStopwatch watch(clock);
    // Start returns the clock's time in milliseconds, so 3 s reads as 3000.
    EXPECT_DOUBLE_EQ(watch.Start(), 3000.0);
    clock.now += 1250us;
    watch.Stop();
    EXPECT_DOUBLE_EQ(watch.GetPeriod(false), 1.25);
}

}  // namespace
