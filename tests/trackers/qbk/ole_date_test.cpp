/*
 * Checks the conversion of OLE dates (days since 1899-12-30, time as the fraction) to calendar
 * time, once with milliseconds and once rounded to whole seconds.
 */
#include "trackers/qbk/ole_date.h"

#include <gtest/gtest.h>

namespace {

// 2024-03-15 10:20:30 as an OLE date, plus `extraSeconds`.
double Date(double extraSeconds)
{
    // 10:20:30 is 37230 seconds, or about 0.4309 of a day.
    return 45366.0 + (10 * 3600 + 20 * 60 + 30 + extraSeconds) / 86400.0;
}

struct Case {
    double extra;
    uint16_t second;
    uint16_t millis;
};

class QBKOleDate : public ::testing::TestWithParam<Case> {};

TEST_P(QBKOleDate, SecondsAndMilliseconds)
{
    platform::SystemTime t;
    ASSERT_TRUE(VariantTimeToSystemTimeMs(Date(GetParam().extra), t));
    EXPECT_EQ(t.wYear, 2024);
    EXPECT_EQ(t.wMonth, 3);
    EXPECT_EQ(t.wDay, 15);
    EXPECT_EQ(t.wHour, 10);
    EXPECT_EQ(t.wMinute, 20);
    EXPECT_EQ(t.wSecond, GetParam().second);
    EXPECT_EQ(t.wMilliseconds, GetParam().millis);
}

// 0.9996 s is 999.6 ms, which rounds to 1000 and must carry into second 31; 0.0002 s rounds down
// to 0 ms.
INSTANTIATE_TEST_SUITE_P(Table, QBKOleDate,
                         ::testing::Values(Case{0.25, 30, 250}, Case{0.9996, 31, 0}, Case{0.0002, 30, 0},
                                           Case{0.5, 30, 500}, Case{0.75, 30, 750}, Case{0.002, 30, 2}));

TEST(QBKOleDateRange, WholeSecondsRoundAndOutOfRangeFails)
{
    platform::SystemTime t;
    ASSERT_TRUE(VariantTimeToSystemTime(Date(0.6), t));
    EXPECT_EQ(t.wSecond, 31);
    EXPECT_EQ(t.wMilliseconds, 0);
    ASSERT_TRUE(VariantTimeToSystemTime(0.0, t));
    EXPECT_EQ(t.wYear, 1899);
    EXPECT_EQ(t.wMonth, 12);
    EXPECT_EQ(t.wDay, 30);
    // Negative dates count the time forward from that day's midnight.
    ASSERT_TRUE(VariantTimeToSystemTime(-1.25, t));
    EXPECT_EQ(t.wDay, 29);
    EXPECT_EQ(t.wHour, 6);
    // OLE dates span the years 100 to 9999, about -657434 to 2958465, so both values fall just
    // outside.
    EXPECT_FALSE(VariantTimeToSystemTimeMs(3.0e6, t));
    EXPECT_FALSE(VariantTimeToSystemTimeMs(-7.0e5, t));
}

}  // namespace
