#pragma once
// Conversions, comparisons, shifts and texts of SYSTEMTIME values (dates in the
// settings, the monitoring records and the logs). Times are taken as they are,
// without time-zone conversion. A SYSTEMTIME converts only when it is a real date
// and time from 1601 to 30827 (month 1-12, a day of that month, hour < 24, minute
// and second < 60, milliseconds < 1000); its day of week is ignored. The
// conversions go through FILETIME values: 100-nanosecond steps since 1601-01-01.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

using FileTime = uint64_t;

// A SYSTEMTIME with every field zero: "no date".
inline constexpr platform::SystemTime kZeroSystemTime{0, 0, 0, 0, 0, 0, 0, 0};

// Units of AddToSystemTime.
enum eTimeUnit : uint32_t {
    TIME_UNIT_SECOND = 1,
    TIME_UNIT_MINUTE = 2,
    TIME_UNIT_HOUR = 3,
    TIME_UNIT_DAY = 4,
    TIME_UNIT_WEEK = 5,
};

// `result` = `time` + `count` units (count may be negative). False for another
// unit, a time that does not convert, or a result outside the convertible range.
bool AddToSystemTime(const platform::SystemTime& time, uint32_t unit, int64_t count,
                     platform::SystemTime& result);
// Seconds from `a` to `b` (negative when `b` is earlier); NaN when either does not convert.
double SystemTimeDiffSeconds(const platform::SystemTime& a, const platform::SystemTime& b);
// `result` = -1, 0 or 1 as `a` is earlier than, equal to or later than `b`;
// false when either does not convert.
bool CompareSystemTimes(const platform::SystemTime& a, const platform::SystemTime& b, int& result);
// Year, month and day all non-zero; nothing else is checked.
bool IsSystemTimeSet(const platform::SystemTime& time);

// Reads "%04hu/%02hu/%02hu %02hu:%02hu:%02hu:%03hu" (each number at most that many
// digits, blanks allowed before a number, any blanks between date and time) into
// year, month, day, hour, minute, second and milliseconds; the day of week is left
// as it is. True when all seven numbers were read; `time` is unchanged otherwise.
bool ParseSystemTime(std::string_view text, platform::SystemTime& time);
// "%04u/%02u/%02u %02u:%02u:%02u:%03u": year, month, day, hour, minute, second, milliseconds.
void FormatSystemTime(std::string& text, const platform::SystemTime& time);

// Seconds since 1970-01-01 00:00:00 as 32 bits. False (and 0) for a time before
// 1970, after 2106-02-07 06:28:15 or that does not convert.
bool FileTimeToUnixTime(FileTime fileTime, uint32_t& seconds);
bool SystemTimeToUnixTime(const platform::SystemTime& time, uint32_t& seconds);
void UnixTimeToFileTime(uint32_t seconds, FileTime& fileTime);
void UnixTimeToSystemTime(uint32_t seconds, platform::SystemTime& time);
