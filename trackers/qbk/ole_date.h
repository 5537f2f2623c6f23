#pragma once
// The tracker stamps its measurements with OLE automation dates: days since
// 1899-12-30 as a double, the fraction being the time of day (for a negative date
// the fraction still counts forward from that day's midnight).

#include "platform/clock.h"

// The date as a calendar time rounded to the nearest second, as the system's own
// conversion does; false for a date outside the years 100 to 9999.
bool VariantTimeToSystemTime(double date, platform::SystemTime& time);

// The date as a calendar time with its milliseconds: the second is the truncated
// one, the milliseconds rounded. A time within half a millisecond of a whole second
// gives that second, rounded, with milliseconds 0. False when the date does not convert.
bool VariantTimeToSystemTimeMs(double date, platform::SystemTime& time);
