/*
 * Converts calendar times to and from a count of seconds since 2000 and a fixed text form. The
 * count uses a simplified calendar with equal months, and decoding divides by the same lengths
 * that encoding multiplied by, so the two must change together. The functions share no state and
 * need no order of calls.
 */
#include "monitoring/engine/smart_time.h"

#include <algorithm>
#include <charconv>

#include "platform/format.h"

namespace {

constexpr int64_t kDaySeconds = 86400;
// With 31 days in each month and 372 in a year, counts sort correctly but are not elapsed time: 28
// February and 1 March lie 4 days apart.
constexpr int64_t kMonthSeconds = 31 * kDaySeconds;
constexpr int64_t kYearSeconds = 12 * kMonthSeconds;

// Quotient and remainder rounded down, so that values before 2000 keep the calendar.
int64_t FloorDivide(int64_t value, int64_t divisor, int64_t& remainder)
{
    // C++ division truncates towards zero: -1 by kYearSeconds gives 0 remainder -1, corrected here
    // to -1 remainder 32140799, which decodes as 1999-12-31 23:59:59.
    int64_t quotient = value / divisor;
    remainder = value % divisor;
    if (remainder < 0) {
        remainder += divisor;
        --quotient;
    }
    return quotient;
}

}  // namespace

bool SmartTimeToSeconds(platform::SystemTime time, uint32_t& seconds)
{
    seconds = 0;
    if (time.wYear == 0 || time.wMonth == 0 || time.wDay == 0) return false;
    // Years before 2000 wrap around; read as int32_t, the result is the negative count
    // SmartSecondsToTime expects. Milliseconds are dropped.
    seconds = (static_cast<uint32_t>(time.wYear) - 2000u) * static_cast<uint32_t>(kYearSeconds) +
              (static_cast<uint32_t>(time.wMonth) - 1u) * static_cast<uint32_t>(kMonthSeconds) +
              (static_cast<uint32_t>(time.wDay) - 1u) * static_cast<uint32_t>(kDaySeconds) +
              static_cast<uint32_t>(time.wHour) * 3600u + static_cast<uint32_t>(time.wMinute) * 60u +
              static_cast<uint32_t>(time.wSecond);
    return true;
}

bool SmartSecondsToTime(int32_t seconds, platform::SystemTime& time)
{
    time = platform::SystemTime{0, 0, 0, 0, 0, 0, 0, 0};
    // 0 stands for no time: the caller gets an all-zero time and false.
    if (seconds == 0) return false;
    int64_t rest = 0;
    time.wYear = static_cast<uint16_t>(2000 + FloorDivide(seconds, kYearSeconds, rest));
    time.wMonth = static_cast<uint16_t>(1 + rest / kMonthSeconds);
    rest %= kMonthSeconds;
    time.wDay = static_cast<uint16_t>(1 + rest / kDaySeconds);
    rest %= kDaySeconds;
    time.wHour = static_cast<uint16_t>(rest / 3600);
    rest %= 3600;
    time.wMinute = static_cast<uint16_t>(rest / 60);
    time.wSecond = static_cast<uint16_t>(rest % 60);
    return true;
}

std::string FormatSmartDateTime(const platform::SystemTime& time)
{
    return platform::Format("%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu", time.wYear, time.wMonth, time.wDay,
                            time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}

bool ParseSmartDateTime(std::string_view text, platform::SystemTime& time)
{
    struct Field {
        uint16_t platform::SystemTime::*member;
        std::size_t width;
        char before;  // the character in front of the number, 0 for none
    };
    static constexpr Field kFields[] = {
        {&platform::SystemTime::wYear, 4, 0},           {&platform::SystemTime::wMonth, 2, '-'},
        {&platform::SystemTime::wDay, 2, '-'},          {&platform::SystemTime::wHour, 2, ' '},
        {&platform::SystemTime::wMinute, 2, ':'},       {&platform::SystemTime::wSecond, 2, ':'},
        {&platform::SystemTime::wMilliseconds, 3, '.'},
    };
    platform::SystemTime parsed = time;
    const char* pos = text.data();
    const char* const end = text.data() + text.size();
    for (const Field& field : kFields) {
        if (field.before != 0) {
            if (pos == end || *pos != field.before) return false;
            ++pos;
        }
        // Widths are upper bounds, so "2024-3-5" is read too, and the minimum keeps the read
        // inside the text.
        const char* const last =
            pos + std::min<std::size_t>(field.width, static_cast<std::size_t>(end - pos));
        const auto [next, error] = std::from_chars(pos, last, parsed.*field.member);
        if (error != std::errc() || next == pos) return false;
        pos = next;
    }
    // Assigned only once all fields were read, so a failure leaves the caller's time unchanged.
    // Ranges are not checked: month 13 is accepted.
    time = parsed;
    return true;
}
