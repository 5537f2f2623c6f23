// The arm's period between position sets, measured from their 24-bit time stamps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "arm/motherboard/parts/event_period.h"

namespace {

// One run of time stamps in milliseconds and the period expected after the last of them, in
// microseconds; 0 stands for no measure yet.
struct sPeriodCase {
    const char* name;
    std::vector<uint32_t> timestamps;
    int64_t periodUs;
};

// Each stamp is computed from its index and cut to whole milliseconds, so fractions don't add up:
// Every(0.5, 100, 4) gives 100, 100, 101, 101.
std::vector<uint32_t> Every(double periodMs, uint32_t first, int count)
{
    std::vector<uint32_t> stamps;
    for (int i = 0; i < count; ++i) stamps.push_back(first + static_cast<uint32_t>(i * periodMs));
    return stamps;
}

std::vector<uint32_t> Joined(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(EventPeriodTest, MeasuresTheMeanPeriodOverTwentyMilliseconds)
{
    // A span is measured once it reaches 20 ms: 11 stamps from 100 to 120 have 10 steps, 20 ms /
    // 10 = 2000 us. Two equal stamps give 1 and not 0, which would read as no measure.
    const sPeriodCase cases[] = {
        {"none yet", {}, 0},
        {"one set", {100}, 0},
        {"less than 20 ms of sets: the first two", Joined({100}, Every(3, 102, 3)), 2000},
        {"sets within one millisecond", {100, 100}, 1},
        {"500 a second", Every(2, 100, 11), 2000},
        {"100 a second", Every(10, 100, 3), 10000},
        {"2000 a second: two sets a millisecond", Every(0.5, 100, 41), 500},
        {"4000 a second", Every(0.25, 100, 81), 250},
        {"over the 24-bit wrap", Every(5, 0xFFFFF6, 5), 5000},
        {"a gap of over a second keeps the last measure", Joined(Every(4, 0, 6), {5000, 5001}), 4000},
        {"a step back starts a new span", Joined(Every(4, 100, 6), Every(1, 50, 21)), 1000},
    };
    for (const sPeriodCase& c : cases) {
        cEventPeriod period;
        for (uint32_t stamp : c.timestamps) period.Add(stamp);
        EXPECT_EQ(period.Period().count(), c.periodUs) << c.name;
    }
}

TEST(EventPeriodTest, AResetForgetsTheMeasure)
{
    cEventPeriod period;
    // The stamps run from 0 to 21, and 21 ms over 7 steps is 3 ms.
    for (uint32_t stamp : Every(3, 0, 8)) period.Add(stamp);
    ASSERT_EQ(period.Period().count(), 3000);
    period.Reset();
    EXPECT_EQ(period.Period().count(), 0);
    // The reset drops the old stamps too: one new stamp gives no period, and the second gives 11 -
    // 7 = 4 ms.
    period.Add(7);
    EXPECT_EQ(period.Period().count(), 0);
    period.Add(11);
    EXPECT_EQ(period.Period().count(), 4000);
}

}  // namespace
