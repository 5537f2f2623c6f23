/*
 * Tests the calendar arithmetic, comparison, text form and Unix time conversion of SystemTime
 * values. Most tests run a table of cases through one function. The failure cases fill the output
 * beforehand, which shows whether a refused call leaves it alone or overwrites it. That differs
 * between the functions: a refused add, compare or parse keeps the old value, while a refused
 * conversion to Unix time stores 0.
 */
#include "foundation/system_time.h"
#include "tests/support/dates.h"

#include <cmath>

#include <gmock/gmock.h>

namespace {

using platform::SystemTime;

using testsupport::Date;

TEST(SystemTimeTest, AddShiftsByEachUnitAcrossCalendarBoundaries)
{
    // The last argument of the expected dates is the day of week, which the sources don't give, so
    // the function has to work it out. A day before 2024/3/1 is the leap day, and 52 weeks are 364
    // days, which lead from 2024/3/7 to 2025/3/6.
    struct Case {
        SystemTime from;
        uint32_t unit;
        int64_t count;
        SystemTime to;
    };
    // Days of week: 0 Sunday ... 6 Saturday.
    const Case cases[] = {
        {Date(2024, 3, 7, 8, 5, 9, 4), TIME_UNIT_DAY, -1, Date(2024, 3, 6, 8, 5, 9, 4, 3)},
        {Date(2024, 3, 1), TIME_UNIT_DAY, -1, Date(2024, 2, 29, 0, 0, 0, 0, 4)},
        {Date(2024, 1, 1), TIME_UNIT_SECOND, -1, Date(2023, 12, 31, 23, 59, 59, 0, 0)},
        {Date(2024, 12, 31, 23, 59), TIME_UNIT_MINUTE, 2, Date(2025, 1, 1, 0, 1, 0, 0, 3)},
        {Date(2024, 3, 7, 22), TIME_UNIT_HOUR, 3, Date(2024, 3, 8, 1, 0, 0, 0, 5)},
        {Date(2024, 3, 7), TIME_UNIT_WEEK, 52, Date(2025, 3, 6, 0, 0, 0, 0, 4)},
        {Date(1601, 1, 1), TIME_UNIT_SECOND, 0, Date(1601, 1, 1, 0, 0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SystemTime result;
        ASSERT_TRUE(AddToSystemTime(c.from, c.unit, c.count, result)) << c.count;
        EXPECT_EQ(result, c.to) << c.from.wYear << "/" << c.from.wMonth << "/" << c.from.wDay << " + "
                                << c.count;
    }
}

TEST(SystemTimeTest, AddRefusesUnknownUnitsBadTimesAndOverflow)
{
    // A valid date is put in first, so that a write by any of the refused calls shows up in the
    // last check.
    SystemTime result = Date(2000, 1, 1);
    const SystemTime untouched = result;
    EXPECT_FALSE(AddToSystemTime(Date(2024, 3, 7), 6, 1, result));
    EXPECT_FALSE(AddToSystemTime(Date(2024, 3, 7), 0, 1, result));
    EXPECT_FALSE(AddToSystemTime(Date(2023, 2, 29), TIME_UNIT_DAY, 1, result));
    // The range starts at 1601/1/1, so one second earlier is refused, while the table above
    // accepts that date itself.
    EXPECT_FALSE(AddToSystemTime(Date(1601, 1, 1), TIME_UNIT_SECOND, -1, result));
    // INT64_MAX weeks overflow when turned into smaller units. 2,000,000 weeks fit in 64 bits but
    // are over 38,000 years, past the last year a system time can hold.
    EXPECT_FALSE(AddToSystemTime(Date(2024, 3, 7), TIME_UNIT_WEEK, INT64_MAX, result));
    EXPECT_FALSE(AddToSystemTime(Date(2024, 3, 7), TIME_UNIT_WEEK, 2'000'000, result));
    EXPECT_EQ(result, untouched);
}

TEST(SystemTimeTest, TimesThatAreNotRealDatesDoNotConvert)
{
    const SystemTime bad[] = {
        Date(2024, 13, 1),       Date(2024, 0, 1),
        Date(2024, 2, 30),       Date(2024, 4, 31),
        Date(2024, 1, 0),        Date(2024, 1, 1, 24),
        Date(2024, 1, 1, 0, 60), Date(2024, 1, 1, 0, 0, 60),
        Date(1600, 12, 31),      Date(2024, 1, 1, 0, 0, 0, 1000),
        Date(0, 0, 0),
    };
    for (const SystemTime& t : bad) {
        // The 7 must survive the failed comparison, so a caller has to look at the return value
        // and not at the order. The difference has no return flag and reports failure as NaN.
        int order = 7;
        EXPECT_FALSE(CompareSystemTimes(t, Date(2024, 1, 1), order));
        EXPECT_EQ(order, 7);
        EXPECT_TRUE(std::isnan(SystemTimeDiffSeconds(Date(2024, 1, 1), t)));
        uint32_t seconds = 5;
        EXPECT_FALSE(SystemTimeToUnixTime(t, seconds));
    }
}

TEST(SystemTimeTest, CompareAndDifferenceIgnoreTheDayOfWeek)
{
    // The days of week, 6 and 0, don't belong to these dates and must not matter. From a to b is
    // one day, one second and 500 ms, that is 86400 + 1 + 0.5 seconds.
    const SystemTime a = Date(2024, 3, 7, 8, 5, 9, 4, 6);
    const SystemTime b = Date(2024, 3, 8, 8, 5, 10, 504, 0);
    int order = 0;
    ASSERT_TRUE(CompareSystemTimes(a, b, order));
    EXPECT_EQ(order, -1);
    ASSERT_TRUE(CompareSystemTimes(b, a, order));
    EXPECT_EQ(order, 1);
    ASSERT_TRUE(CompareSystemTimes(a, Date(2024, 3, 7, 8, 5, 9, 4, 2), order));
    EXPECT_EQ(order, 0);
    EXPECT_DOUBLE_EQ(SystemTimeDiffSeconds(a, b), 86401.5);
    EXPECT_DOUBLE_EQ(SystemTimeDiffSeconds(b, a), -86401.5);
}

TEST(SystemTimeTest, IsSetNeedsYearMonthAndDay)
{
    EXPECT_TRUE(IsSystemTimeSet(Date(2024, 3, 7)));
    // The parts only have to be nonzero; whether they form a real date is not checked.
    EXPECT_TRUE(IsSystemTimeSet(Date(9999, 99, 99)));
    EXPECT_FALSE(IsSystemTimeSet(Date(0, 3, 7)));
    EXPECT_FALSE(IsSystemTimeSet(Date(2024, 0, 7)));
    EXPECT_FALSE(IsSystemTimeSet(Date(2024, 3, 0)));
}

TEST(SystemTimeTest, FormatAndParseRoundTrip)
{
    // Neither direction asks for a real date: the all-zero time is written and read back like the
    // others.
    const std::pair<SystemTime, const char*> cases[] = {
        {Date(2024, 3, 7, 8, 5, 9, 4), "2024/03/07 08:05:09:004"},
        {Date(2024, 3, 7, 8, 5, 9, 123), "2024/03/07 08:05:09:123"},
        {Date(1601, 1, 1), "1601/01/01 00:00:00:000"},
        {Date(0, 0, 0), "0000/00/00 00:00:00:000"},
        {Date(30827, 12, 31, 23, 59, 59, 999), "30827/12/31 23:59:59:999"},
    };
    for (const auto& [time, text] : cases) {
        std::string formatted;
        FormatSystemTime(formatted, time);
        EXPECT_EQ(formatted, text);
        if (time.wYear > 9999) continue;  // five digits do not read back as four
        // Every field starts with a value that none of the cases expects there, so a field the
        // parser forgot would show.
        SystemTime parsed = Date(1, 1, 1, 1, 1, 1, 1, 5);
        ASSERT_TRUE(ParseSystemTime(text, parsed)) << text;
        SystemTime expected = time;
        expected.wDayOfWeek = 5;  // left as it was
        EXPECT_EQ(parsed, expected) << text;
    }
}

TEST(SystemTimeTest, ParseReadsTheFormatAsScanfWould)
{
    // Leading zeros may be missing, extra blanks are skipped and the blank between date and time
    // is optional. The last field takes at most three digits, so 1234 reads as 123 and the rest is
    // ignored.
    const std::pair<const char*, SystemTime> accepted[] = {
        {"2024/3/7 8:5:9:1", Date(2024, 3, 7, 8, 5, 9, 1)},
        {" 2024/03/07   08:05:09:123 trailing", Date(2024, 3, 7, 8, 5, 9, 123)},
        {"2024/03/0708:05:09:123", Date(2024, 3, 7, 8, 5, 9, 123)},
        {"2024/03/07 08:05:09:1234", Date(2024, 3, 7, 8, 5, 9, 123)},
    };
    for (const auto& [text, expected] : accepted) {
        SystemTime parsed = Date(0, 0, 0);
        ASSERT_TRUE(ParseSystemTime(text, parsed)) << text;
        EXPECT_EQ(parsed, expected) << text;
    }

    // All seven fields and their separators must be there. In "20245/03" the year takes four
    // digits, and the 5 then stands where the slash is expected.
    const char* refused[] = {
        "2024/03/07 08:05:09",     "",
        "2024-03-07 08:05:09:123", "2024/03/07 08:05:09:",
        "2024/-3/07 08:05:09:123", "20245/03/07 08:05:09:123",
        "2024/03/07 08:05:xx:123",
    };
    for (const char* text : refused) {
        // Some of these texts fail only at a late field, so the fields read before it must not
        // reach the output.
        SystemTime parsed = Date(1999, 1, 2, 3, 4, 5, 6);
        EXPECT_FALSE(ParseSystemTime(text, parsed)) << text;
        EXPECT_EQ(parsed, Date(1999, 1, 2, 3, 4, 5, 6)) << text;
    }
}

TEST(SystemTimeTest, UnixTimeConversions)
{
    FileTime fileTime = 0;
    UnixTimeToFileTime(0, fileTime);
    // This is the time from 1601 to 1970 in units of 100 ns.
    EXPECT_EQ(fileTime, 116444736000000000u);

    SystemTime time;
    UnixTimeToSystemTime(1709798709, time);
    EXPECT_EQ(time, Date(2024, 3, 7, 8, 5, 9, 0, 4));
    // The seconds are unsigned: the highest value lies in 2106, where a signed reading would give
    // 1969.
    UnixTimeToSystemTime(0xFFFFFFFF, time);
    EXPECT_EQ(time, Date(2106, 2, 7, 6, 28, 15, 0, 0));

    uint32_t seconds = 0;
    // Fractions are cut off, not rounded: 999 ms add nothing, nor do 9,999,999 units of 100 ns,
    // one short of a second.
    ASSERT_TRUE(SystemTimeToUnixTime(Date(2024, 3, 7, 8, 5, 9, 999), seconds));
    EXPECT_EQ(seconds, 1709798709u);
    ASSERT_TRUE(FileTimeToUnixTime(116444736000000000u + 9'999'999, seconds));
    EXPECT_EQ(seconds, 0u);

    seconds = 1;
    EXPECT_FALSE(SystemTimeToUnixTime(Date(1969, 12, 31, 23, 59, 59), seconds));
    EXPECT_EQ(seconds, 0u);
    // One second more than 32 bits can hold is refused; the second before it still converts.
    EXPECT_FALSE(SystemTimeToUnixTime(Date(2106, 2, 7, 6, 28, 16), seconds));
    EXPECT_TRUE(SystemTimeToUnixTime(Date(2106, 2, 7, 6, 28, 15), seconds));
    EXPECT_EQ(seconds, 0xFFFFFFFFu);
}

}  // namespace
