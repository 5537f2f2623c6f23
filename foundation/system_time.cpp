/*
 * Calendar fields are turned into one FILETIME count, so that shifting, subtracting and comparing
 * become integer arithmetic, and are split up again when a date is wanted. SystemTimeToFileTime
 * does the full validity check, and its callers pass a refusal on as false or NaN. Parsing and
 * formatting do not take this route, so a text such as "2024/13/45 0:0:0:0" parses and is refused
 * only when converted. Accepted times stay within the positive int64_t range, which the signed
 * arithmetic here relies on.
 */
#include "foundation/system_time.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/format.h"

namespace {

namespace chrono = std::chrono;

constexpr uint64_t kStepsPerMillisecond = 10'000;
constexpr uint64_t kStepsPerSecond = 10'000'000;
constexpr uint64_t kStepsPerDay = 86'400 * kStepsPerSecond;
// 134,774 days after 1601-01-01, times 864,000,000,000 steps a day.
constexpr FileTime kUnixEpoch = 116'444'736'000'000'000;   // 1970-01-01 as a FILETIME
constexpr FileTime kLastFileTime = 0x7FFF'FFFF'FFFF'FFFF;  // the largest that converts

constexpr chrono::sys_days kFileTimeEpoch = chrono::sys_days(chrono::year(1601) / 1 / 1);

bool SystemTimeToFileTime(const platform::SystemTime& time, FileTime& fileTime)
{
    // The year is checked before chrono::year is built, which holds no more than 32767 while wYear
    // can reach 65535. The lower bound also keeps the day count below from going negative.
    if (time.wYear < 1601 || time.wYear > 30827 || time.wHour > 23 || time.wMinute > 59 ||
        time.wSecond > 59 || time.wMilliseconds > 999)
        return false;
    const chrono::year_month_day date{chrono::year(time.wYear), chrono::month(time.wMonth),
                                      chrono::day(time.wDay)};
    // Refuses month 0 or 13 and days the month lacks, such as 29 February 2023.
    if (!date.ok()) return false;
    const auto days = static_cast<uint64_t>((chrono::sys_days(date) - kFileTimeEpoch).count());
    const uint64_t seconds = time.wHour * 3600u + time.wMinute * 60u + time.wSecond;
    fileTime = days * kStepsPerDay + seconds * kStepsPerSecond + time.wMilliseconds * kStepsPerMillisecond;
    return true;
}

bool FileTimeToSystemTime(FileTime fileTime, platform::SystemTime& time)
{
    if (fileTime > kLastFileTime) return false;
    const chrono::sys_days day = kFileTimeEpoch + chrono::days(static_cast<int64_t>(fileTime / kStepsPerDay));
    const chrono::year_month_day date(day);
    // Example: 900,000,000,000 steps is day 1, 1601-01-02, with 36,000,000,000 steps left, which
    // is 3600 seconds or 01:00:00.
    const uint64_t steps = fileTime % kStepsPerDay;
    const uint64_t seconds = steps / kStepsPerSecond;
    time.wYear = static_cast<uint16_t>(static_cast<int>(date.year()));
    time.wMonth = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
    time.wDay = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
    // c_encoding counts from Sunday as 0, as SYSTEMTIME does; 1601-01-01 gives 1, Monday.
    time.wDayOfWeek = static_cast<uint16_t>(chrono::weekday(day).c_encoding());
    time.wHour = static_cast<uint16_t>(seconds / 3600);
    time.wMinute = static_cast<uint16_t>(seconds / 60 % 60);
    time.wSecond = static_cast<uint16_t>(seconds % 60);
    // Anything finer than a millisecond is cut off, not rounded.
    time.wMilliseconds = static_cast<uint16_t>(steps % kStepsPerSecond / kStepsPerMillisecond);
    return true;
}

// Reads an unsigned number of 1 to `width` digits after optional blanks.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t width, uint16_t& value)
{
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    // Stopping at `width` leaves further digits to the caller: width 4 reads 1234 from "12345",
    // and the 5 then fails the separator check. Widths of up to 4 keep the number within uint16_t.
    std::size_t digits = 0;
    unsigned number = 0;
    while (digits < width && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        number = number * 10 + static_cast<unsigned>(text[pos++] - '0');
        ++digits;
    }
    // Written even when no digit was found, as 0; ParseSystemTime shields its caller by reading
    // into a copy.
    value = static_cast<uint16_t>(number);
    return digits > 0;
}

}  // namespace

// Works on the step count, so month ends and leap years need no code here: 2024-02-28 plus 1 day
// gives 2024-02-29. `result` is written only on success and may be the same object as `time`,
// which is read in full first.
bool AddToSystemTime(const platform::SystemTime& time, uint32_t unit, int64_t count,
                     platform::SystemTime& result)
{
    int64_t stepsPerUnit = 0;
    switch (unit) {
        case TIME_UNIT_SECOND:
            stepsPerUnit = 10'000'000;
            break;
        case TIME_UNIT_MINUTE:
            stepsPerUnit = 600'000'000;
            break;
        case TIME_UNIT_HOUR:
            stepsPerUnit = 36'000'000'000;
            break;
        case TIME_UNIT_DAY:
            stepsPerUnit = 864'000'000'000;
            break;
        case TIME_UNIT_WEEK:
            stepsPerUnit = 6'048'000'000'000;
            break;
        default:
            return false;
    }
    FileTime fileTime = 0;
    int64_t delta = 0;
    int64_t shifted = 0;
    // The order matters: each step uses what the one before it produced. The overflow builtins
    // catch huge counts, from about 1.5 million weeks, and a negative sum lies before 1601.
    if (!SystemTimeToFileTime(time, fileTime) || __builtin_mul_overflow(count, stepsPerUnit, &delta) ||
        __builtin_add_overflow(static_cast<int64_t>(fileTime), delta, &shifted) || shifted < 0)
        return false;
    return FileTimeToSystemTime(static_cast<FileTime>(shifted), result);
}

double SystemTimeDiffSeconds(const platform::SystemTime& a, const platform::SystemTime& b)
{
    FileTime fa = 0, fb = 0;
    if (!SystemTimeToFileTime(a, fa) || !SystemTimeToFileTime(b, fb))
        return std::numeric_limits<double>::quiet_NaN();
    // Signed subtraction lets an earlier `b` give a negative result: from 12:00:00.000 to
    // 11:59:59.500 is -5,000,000 steps, or -0.5.
    return static_cast<double>(static_cast<int64_t>(fb) - static_cast<int64_t>(fa)) / kStepsPerSecond;
}

bool CompareSystemTimes(const platform::SystemTime& a, const platform::SystemTime& b, int& result)
{
    FileTime fa = 0, fb = 0;
    if (!SystemTimeToFileTime(a, fa) || !SystemTimeToFileTime(b, fb)) return false;
    result = fa < fb ? -1 : fa > fb ? 1 : 0;
    return true;
}

bool IsSystemTimeSet(const platform::SystemTime& time)
{
    return time.wYear != 0 && time.wMonth != 0 && time.wDay != 0;
}

bool ParseSystemTime(std::string_view text, platform::SystemTime& time)
{
    struct Field {
        uint16_t platform::SystemTime::*member;
        std::size_t width;
        char separator;  // what must follow the number; ' ' stands for any blanks, 0 for nothing
    };
    static constexpr Field kFields[] = {
        {&platform::SystemTime::wYear, 4, '/'},       {&platform::SystemTime::wMonth, 2, '/'},
        {&platform::SystemTime::wDay, 2, ' '},        {&platform::SystemTime::wHour, 2, ':'},
        {&platform::SystemTime::wMinute, 2, ':'},     {&platform::SystemTime::wSecond, 2, ':'},
        {&platform::SystemTime::wMilliseconds, 3, 0},
    };
    // Starting from a copy of `time` keeps its day of week and leaves the caller's value alone
    // when a later field fails.
    platform::SystemTime parsed = time;
    std::size_t pos = 0;
    for (const Field& field : kFields) {
        if (!ReadNumber(text, pos, field.width, parsed.*field.member)) return false;
        if (field.separator == ' ') {
            while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        } else if (field.separator != 0) {
            // A blank before the separator fails, since ReadNumber skips blanks only ahead of the
            // digits.
            if (pos >= text.size() || text[pos] != field.separator) return false;
            ++pos;
        }
    }
    // Text after the milliseconds is ignored.
    time = parsed;
    return true;
}

void FormatSystemTime(std::string& text, const platform::SystemTime& time)
{
    text = platform::Format("%04u/%02u/%02u %02u:%02u:%02u:%03u", time.wYear, time.wMonth, time.wDay,
                            time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}

bool FileTimeToUnixTime(FileTime fileTime, uint32_t& seconds)
{
    seconds = 0;
    // Must come before the subtraction, which would wrap in unsigned arithmetic.
    if (fileTime < kUnixEpoch) return false;
    const uint64_t value = (fileTime - kUnixEpoch) / kStepsPerSecond;
    if (value > std::numeric_limits<uint32_t>::max()) return false;
    seconds = static_cast<uint32_t>(value);
    return true;
}

bool SystemTimeToUnixTime(const platform::SystemTime& time, uint32_t& seconds)
{
    FileTime fileTime = 0;
    if (!SystemTimeToFileTime(time, fileTime)) {
        seconds = 0;
        return false;
    }
    return FileTimeToUnixTime(fileTime, seconds);
}

void UnixTimeToFileTime(uint32_t seconds, FileTime& fileTime)
{
    // kStepsPerSecond makes the product 64 bits wide, and even the largest `seconds` stays far
    // below kLastFileTime, so UnixTimeToSystemTime can ignore the result of its conversion.
    fileTime = seconds * kStepsPerSecond + kUnixEpoch;
}

void UnixTimeToSystemTime(uint32_t seconds, platform::SystemTime& time)
{
    FileTime fileTime = 0;
    UnixTimeToFileTime(seconds, fileTime);
    FileTimeToSystemTime(fileTime, time);
}
