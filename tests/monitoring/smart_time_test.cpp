/*
 * Checks the packing of a SystemTime into 32-bit seconds counted from 2000, the way back, and the
 * date text used in the database. The seconds follow a calendar in which each month has 31 days
 * and a year 372, so a difference of two values is not always real elapsed time. Where a call
 * reports failure, the tests also pin down what it leaves in its output argument.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "monitoring/engine/smart_time.h"
#include "tests/support/dates.h"

namespace {

using platform::SystemTime;

using testsupport::Date;

TEST(SmartTimeTest, DatesAndSecondsBothWays)
{
    struct Case {
        SystemTime time;
        uint32_t seconds;
    };
    // With 372-day years, 2024-02-29 lies 24 * 372 + 31 + 28 = 8987 days after 2000-01-01, and
    // 8987 * 86400 + 43200 = 776520000.
    const std::vector<Case> cases{
        {Date(2000, 1, 1, 0, 0, 1), 1},
        {Date(2024, 2, 29, 12, 0, 0), 776520000},
        // The largest value the backward conversion takes as it is.
        {Date(2066, 10, 25, 3, 14, 7), 2147483647},
        // The forward arithmetic wraps; the backward one counts before 2000.
        {Date(1999, 12, 31, 23, 59, 59), 4294967295u},
        // A day that no calendar has, but this one.
        {Date(2024, 2, 31, 6, 0, 0), 776671200},
    };
    for (const Case& c : cases) {
        uint32_t seconds = 0;
        EXPECT_TRUE(SmartTimeToSeconds(c.time, seconds));
        EXPECT_EQ(seconds, c.seconds) << c.time.wYear;
        // Starts with nonzero fields, so that a field the conversion left unwritten would show up
        // in the comparison.
        SystemTime back = Date(1, 1, 1, 1, 1, 1, 1);
        EXPECT_TRUE(SmartSecondsToTime(static_cast<int32_t>(c.seconds), back));
        EXPECT_EQ(back, c.time) << c.seconds;
    }
}

TEST(SmartTimeTest, NoTime)
{
    uint32_t seconds = 5;
    EXPECT_TRUE(SmartTimeToSeconds(Date(2000, 1, 1, 0, 0, 0), seconds));
    EXPECT_EQ(seconds, 0u);
    // A zero year, month or day counts as no time: the call fails but still overwrites the output,
    // here from 5 to 0.
    for (const SystemTime& unset :
         {Date(0, 1, 1, 1, 1, 1), Date(2024, 0, 1, 1, 1, 1), Date(2024, 1, 0, 1, 1, 1)}) {
        seconds = 5;
        EXPECT_FALSE(SmartTimeToSeconds(unset, seconds));
        EXPECT_EQ(seconds, 0u);
    }
    SystemTime time = Date(2024, 1, 1, 1, 1, 1, 1);
    // Zero seconds reads back as no time, so midnight of 2000-01-01 packs successfully but does
    // not survive the round trip.
    EXPECT_FALSE(SmartSecondsToTime(0, time));
    EXPECT_EQ(time, (SystemTime{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SmartTimeTest, MillisecondsAreLostAndEveryMonthHas31Days)
{
    uint32_t withMilliseconds = 0;
    uint32_t without = 0;
    SmartTimeToSeconds(Date(2024, 2, 29, 12, 0, 0, 999), withMilliseconds);
    SmartTimeToSeconds(Date(2024, 2, 29, 12, 0, 0, 0), without);
    EXPECT_EQ(withMilliseconds, without);

    uint32_t february28 = 0;
    uint32_t march1 = 0;
    SmartTimeToSeconds(Date(2023, 2, 28, 23, 0, 0), february28);
    SmartTimeToSeconds(Date(2023, 3, 1, 1, 0, 0), march1);
    // Three 31-day-month days (29, 30, 31) lie between them.
    EXPECT_EQ(march1 - february28, 3u * 86400u + 2u * 3600u);
}

TEST(SmartTimeTest, DatabaseDateText)
{
    const SystemTime time = Date(2024, 2, 29, 12, 0, 0, 500);
    EXPECT_EQ(FormatSmartDateTime(time), "2024-02-29 12:00:00.500");
    EXPECT_EQ(FormatSmartDateTime(Date(987, 1, 2, 3, 4, 5, 6)), "0987-01-02 03:04:05.006");

    SystemTime read{0, 0, 3, 0, 0, 0, 0, 0};
    EXPECT_TRUE(ParseSmartDateTime("2024-02-29 12:00:00.500", read));
    EXPECT_EQ(read, (SystemTime{2024, 2, 3, 29, 12, 0, 0, 500}));  // the day of week stays

    const SystemTime before = Date(2001, 1, 1, 1, 1, 1, 1);
    // The separators, the four-digit year and the milliseconds are all required. A refused text
    // leaves the output untouched.
    for (const char* bad : {"2024-02-29 12:00:00", "2024/02/29 12:00:00:500", "2024-02-29 12:00:00.", "",
                            "20240-02-29 12:00:00.500", "2024-02-29T12:00:00.500"}) {
        SystemTime unchanged = before;
        EXPECT_FALSE(ParseSmartDateTime(bad, unchanged)) << bad;
        EXPECT_EQ(unchanged, before) << bad;
    }
}

}  // namespace
