/*
 * Checks that a stored logging level answers correctly whether it reaches 0, 10, 20, 30 and 40.
 * Each case sets one level on a cLoggingLevel and reads the answers through the ILoggingLevel
 * interface. The levels used lie on a threshold or one below it, where a wrong comparison would
 * show.
 */
#include "foundation/log/logging_level.h"

#include <ostream>

#include <gmock/gmock.h>

namespace {

struct LevelCase {
    int32_t level;
    // The answers build on each other: once one is false, those after it are false too.
    bool atLeast0, atLeast10, atLeast20, atLeast30, atLeast40;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of LevelCase.
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << "level " << c.level;
}

class LoggingLevelTest : public testing::TestWithParam<LevelCase> {};

TEST_P(LoggingLevelTest, TestsTheFiveThresholds)
{
    cLoggingLevel component;
    component.SetLoggingLevel(GetParam().level);
    const ILoggingLevel& level = component;
    EXPECT_EQ(level.GetLoggingLevel(), GetParam().level);
    EXPECT_EQ(level.IsLoggingLevelAtLeast0(), GetParam().atLeast0);
    EXPECT_EQ(level.IsLoggingLevelAtLeast10(), GetParam().atLeast10);
    EXPECT_EQ(level.IsLoggingLevelAtLeast20(), GetParam().atLeast20);
    EXPECT_EQ(level.IsLoggingLevelAtLeast30(), GetParam().atLeast30);
    EXPECT_EQ(level.IsLoggingLevelAtLeast40(), GetParam().atLeast40);
}

// Level 19, for example, reaches 0 and 10 but not 20, while -1 reaches none.
INSTANTIATE_TEST_SUITE_P(Levels, LoggingLevelTest,
                         testing::Values(LevelCase{-1, false, false, false, false, false},
                                         LevelCase{0, true, false, false, false, false},
                                         LevelCase{9, true, false, false, false, false},
                                         LevelCase{10, true, true, false, false, false},
                                         LevelCase{19, true, true, false, false, false},
                                         LevelCase{20, true, true, true, false, false},
                                         LevelCase{30, true, true, true, true, false},
                                         LevelCase{39, true, true, true, true, false},
                                         LevelCase{40, true, true, true, true, true}));

}  // namespace
