// The pacing of the main loop on a fake clock: the average rate reaches the
// wanted one, and every cycle starts on its beat, whatever part of a millisecond
// each period has.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/clock.h"
#include "service/main_thread/loop_pacing.h"

namespace {

using namespace std::chrono_literals;

// Cycles in 10 s of fake time, each cycle taking `work` besides its wait.
double MeasuredRate(uint32_t wanted, std::chrono::microseconds work)
{
    platform::FakeClock clock;
    cLoopPacing pacing;
    const std::chrono::nanoseconds start = clock.Monotonic();
    int cycles = 0;
    while (clock.Monotonic() - start < 10s) {
        bool changed = false;
        clock.Advance(pacing.NextWait(clock.Monotonic(), wanted, changed) + work);
        ++cycles;
    }
    return cycles / std::chrono::duration<double>(clock.Monotonic() - start).count();
}

TEST(LoopPacingTest, AverageRateConvergesToTheWantedRate)
{
    for (const uint32_t wanted : {100u, 20u, 30u, 60u, 300u}) {
        for (const auto work : {0us, 1000us, 3000us}) {
            const double rate = MeasuredRate(wanted, work);
            EXPECT_NEAR(rate, wanted, wanted / 100.0 + 0.2)
                << wanted << " Hz with " << work.count() << " us of work";
        }
    }
}

// The intervals between cycles at a client are what the loop's waits make them: a
// wait rounded to whole milliseconds moves each cycle by up to one.
TEST(LoopPacingTest, EachCycleStartsOnItsBeatToTheMicrosecond)
{
    for (const uint32_t wanted : {100u, 300u, 60u}) {
        SCOPED_TRACE(wanted);
        platform::FakeClock clock;
        cLoopPacing pacing;
        const double periodUs = 1e6 / wanted;
        bool changed = false;
        // The first cycle sets the beat.
        clock.Advance(pacing.NextWait(clock.Monotonic(), wanted, changed));
        const std::chrono::nanoseconds beat = clock.Monotonic();
        for (int cycle = 1; cycle <= 200; ++cycle) {
            // Each cycle works a different part of a millisecond.
            clock.Advance(std::chrono::microseconds(137 * (cycle % 7)));
            clock.Advance(pacing.NextWait(clock.Monotonic(), wanted, changed));
            const double startUs =
                std::chrono::duration<double, std::micro>(clock.Monotonic() - beat).count();
            ASSERT_NEAR(startUs, cycle * periodUs, 1.0) << "cycle " << cycle;
        }
    }
}

TEST(LoopPacingTest, ZeroRateWaitsNotAtAllAndAChangeIsReported)
{
    cLoopPacing pacing;
    bool changed = false;
    EXPECT_EQ(pacing.NextWait(1000ms, 0, changed), 0us);
    EXPECT_FALSE(changed);
    EXPECT_EQ(pacing.NextWait(1000ms, 20, changed), 50ms);
    EXPECT_TRUE(changed);
    EXPECT_EQ(pacing.NextWait(1050ms, 20, changed), 50ms);
    EXPECT_FALSE(changed);
}

TEST(LoopPacingTest, ALongStallStartsAfreshWithoutABurst)
{
    cLoopPacing pacing;
    bool changed = false;
    pacing.NextWait(1000ms, 100, changed);
    // The cycle took a whole second: the next waits are whole periods again.
    EXPECT_EQ(pacing.NextWait(2010ms, 100, changed), 10ms);
    EXPECT_EQ(pacing.NextWait(2020ms, 100, changed), 10ms);
}

}  // namespace
