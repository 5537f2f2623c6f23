#pragma once
// The two time forms of self-monitoring, besides SYSTEMTIME (always UTC):
//  - monitoring seconds: seconds since 2000-01-01 00:00:00 in a calendar of
//    twelve 31-day months (372-day years); 0 = no time. The only time form inside
//    the arm's monitoring memory blocks.
//  - the database date text "YYYY-MM-DD hh:mm:ss.mmm" of the text date columns.
// Stateless; any thread may call them.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

// Seconds of the year, month, day, hour, minute and second of `time` (no range
// checks, unsigned 32-bit arithmetic that wraps). False and 0 when the year, month
// or day is 0.
bool SmartTimeToSeconds(platform::SystemTime time, uint32_t& seconds);
// Back to a date and time (day of week and milliseconds 0). False and an all-zero
// time for 0. Values are counted from 2000 either way: 2^31 - 1 is 2066-10-25
// 03:14:07 and -1 (the wrapped 4,294,967,295) is 1999-12-31 23:59:59.
bool SmartSecondsToTime(int32_t seconds, platform::SystemTime& time);

// "%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu" of year ... milliseconds.
std::string FormatSmartDateTime(const platform::SystemTime& time);
// Reads the seven numbers of that form (each of at most its width in digits);
// the day of week is left as it was. False, with `time` unchanged, unless all
// seven were read.
bool ParseSmartDateTime(std::string_view text, platform::SystemTime& time);
