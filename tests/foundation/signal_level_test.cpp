/*
 * Pins LevelToPercent at chosen edges and in a sweep over its rising range.
 */
#include "foundation/signal_level.h"

#include <gmock/gmock.h>

namespace {

TEST(LevelToPercentTest, FindsTheFirstStepAtOrAboveTheLevel)
{
    // The pairs sit on edges: 11 gives 0 but 12 gives 1, and 17 gives 1 but 18 gives 2.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0},       {11, 0},      {12, 1},      {17, 1},           {18, 2},
        {10024, 100}, {10025, 100}, {10026, 100}, {0xFFFFFFFF, 100},
    };
    for (const auto& [level, percent] : cases) EXPECT_EQ(LevelToPercent(level), percent) << level;
}

TEST(LevelToPercentTest, NeverFallsAsTheLevelRises)
{
    uint32_t previous = 0;
    for (uint32_t level = 0; level <= 10100; ++level) {
        const uint32_t percent = LevelToPercent(level);
        ASSERT_GE(percent, previous) << level;
        previous = percent;
    }
    // The sweep runs past 10024, so it must end at 100.
    EXPECT_EQ(previous, 100u);
}

}  // namespace
