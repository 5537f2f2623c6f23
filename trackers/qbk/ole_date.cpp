/*
 * Converts day-count dates to calendar time by splitting off the whole day and rounding the rest
 * to seconds; the millisecond variant builds on the plain one.
 */
#include "trackers/qbk/ole_date.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr double kMinDate = -657434.0;    // 0100-01-01
constexpr double kMaxDate = 2958466.0;    // 10000-01-01, excluded
constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 as an OLE day
constexpr int64_t kMillisPerDay = 86400000;
constexpr double kHalfSecondDays = 5.787037037e-6;

double Fraction(double value)
{
    return value - std::trunc(value);
}
}  // namespace

bool VariantTimeToSystemTime(double date, platform::SystemTime& time)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(date >= kMinDate && date < kMaxDate)) return false;
    const double day = std::trunc(date);
    // The absolute value makes the fraction count forward: -1.25 is day -1 plus 21600 seconds,
    // 06:00.
    const auto seconds = static_cast<int64_t>(std::floor(std::fabs(date - day) * 86400.0 + 0.5));
    const auto millis = (static_cast<int64_t>(day) - kUnixEpochDay) * kMillisPerDay + seconds * 1000;
    time = platform::UnixMillisToSystemTime(millis);
    return true;
}

bool VariantTimeToSystemTimeMs(double date, platform::SystemTime& time)
{
    if (!VariantTimeToSystemTime(date - kHalfSecondDays, time)) return false;
    const double ms = Fraction(Fraction(Fraction(Fraction(date) * 24) * 60) * 60) * 1000 + 0.5;
    if (ms < 1 || ms > 999) return VariantTimeToSystemTime(date, time);
    time.wMilliseconds = static_cast<uint16_t>(ms);
    return true;
}
