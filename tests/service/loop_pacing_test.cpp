// The pacing of the main loop on a fake clock: the average rate reaches the
// wanted one, whatever part of a millisecond each period has.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "service/main_thread/loop_pacing.h"

namespace {

// Cycles in 10 s of fake time, each cycle taking `workMs` besides its wait.
double MeasuredRate(uint32_t wanted, uint32_t workMs)
{
    platform::FakeClock clock;
    cLoopPacing pacing;
    const uint32_t start = clock.TickCount();
    int cycles = 0;
    while (clock.TickCount() - start < 10000) {
        bool changed = false;
        const uint32_t wait = pacing.NextWait(clock.TickCount(), wanted, changed);
        clock.Advance(std::chrono::milliseconds(wait + workMs));
        ++cycles;
    }
    return cycles / ((clock.TickCount() - start) / 1000.0);
}

TEST(LoopPacingTest, AverageRateConvergesToTheWantedRate)
{
    for (const uint32_t wanted : {100u, 20u, 30u, 60u}) {
        for (const uint32_t work : {0u, 1u, 3u}) {
            const double rate = MeasuredRate(wanted, work);
            EXPECT_NEAR(rate, wanted, 3.0) << wanted << " Hz with " << work << " ms of work";
        }
    }
}

TEST(LoopPacingTest, ZeroRateWaitsNotAtAllAndAChangeIsReported)
{
    cLoopPacing pacing;
    bool changed = false;
    EXPECT_EQ(pacing.NextWait(1000, 0, changed), 0u);
    EXPECT_FALSE(changed);
    EXPECT_EQ(pacing.NextWait(1000, 20, changed), 50u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(pacing.NextWait(1050, 20, changed), 50u);
    EXPECT_FALSE(changed);
}

TEST(LoopPacingTest, ALongStallStartsAfreshWithoutABurst)
{
    cLoopPacing pacing;
    bool changed = false;
    pacing.NextWait(1000, 100, changed);
    // The cycle took a whole second: the next waits are whole periods again.
    EXPECT_EQ(pacing.NextWait(2010, 100, changed), 10u);
    EXPECT_EQ(pacing.NextWait(2020, 100, changed), 10u);
}

}  // namespace
