/*
 * Converts between Unix milliseconds and calendar fields by integer day arithmetic, and supplies
 * the system clock and a hand-driven fake one. Local time comes from shifting the UTC count by the
 * offset before converting, so the date code knows no time zones. The fake clock keeps its times
 * under one mutex; its finite waits go through WaitAnyFor, which either takes a ready event or
 * advances the time.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {
namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from 1 March, which puts the leap day last, so January and February belong
    // to the year before. Example, 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4
    // * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Taking off 399 makes the truncating division round down for negative years, which keeps yoe
    // in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections remove the leap days before the division by 365; without them the last day
    // of a four-year cycle, doe 1460, would count as year 4 instead of 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0 here. For doy 306, mp is 1532 / 153 = 10, which gives day 1 of
    // month 1, and the year then goes up by one.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    // Division in C++ truncates towards zero, so one is taken off when there is a remainder and
    // the signs differ: FloorDiv(-1, 1000) is -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

class RealClock : public Clock {
public:
    uint32_t TickCount() override
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<uint32_t>(ms.count());
    }
    std::chrono::nanoseconds Monotonic() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    UnixMillis Now() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    int32_t UtcOffsetMinutes(UnixMillis at) override
    {
        const time_t seconds = static_cast<time_t>(FloorDiv(at, 1000));
        tm local{};
        // A time that cannot be converted counts as UTC.
        if (localtime_r(&seconds, &local) == nullptr) return 0;
        return static_cast<int32_t>(local.tm_gmtoff / 60);
    }
    uint32_t WaitAny(std::span<Event* const> events, uint32_t timeoutMs) override
    {
        return BlockingWaitAny(events, timeoutMs);
    }
    uint32_t WaitAnyFor(std::span<Event* const> events, std::chrono::microseconds timeout) override
    {
        return BlockingWaitAny(events, timeout);
    }
};

}  // namespace

SystemTime UnixMillisToSystemTime(UnixMillis ms)
{
    // Rounding down keeps inDay in 0..86399999 before 1970 too: -1 ms is day -1 with 86399999 ms
    // left, 23:59:59.999 on 1969-12-31.
    const int64_t days = FloorDiv(ms, 86400000);
    const int64_t inDay = ms - days * 86400000;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    SystemTime t;
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(m);
    t.wDay = static_cast<uint16_t>(d);
    // The remainder is in -6..6, so adding 11 keeps it positive: day 0 gives 4, and day -1 gives
    // 10 % 7 = 3, a Wednesday.
    t.wDayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    t.wHour = static_cast<uint16_t>(inDay / 3600000);
    t.wMinute = static_cast<uint16_t>(inDay / 60000 % 60);
    t.wSecond = static_cast<uint16_t>(inDay / 1000 % 60);
    t.wMilliseconds = static_cast<uint16_t>(inDay % 1000);
    return t;
}

UnixMillis SystemTimeToUnixMillis(const SystemTime& time)
{
    const int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay);
    return days * 86400000 + time.wHour * 3600000LL + time.wMinute * 60000LL + time.wSecond * 1000LL +
           time.wMilliseconds;
}

SystemTime Clock::UtcTime()
{
    return UnixMillisToSystemTime(Now());
}

SystemTime Clock::LocalTime()
{
    // Read once, so that the offset and the time shifted by it belong to the same instant.
    const UnixMillis now = Now();
    return UnixMillisToSystemTime(now + static_cast<int64_t>(UtcOffsetMinutes(now)) * 60000);
}

uint32_t Clock::WaitAnyFor(std::span<Event* const> events, std::chrono::microseconds timeout)
{
    // Rounding up keeps a wait of 1 microsecond from becoming a time-out of 0.
    return WaitAny(events,
                   static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count()));
}

void Clock::Sleep(uint32_t ms)
{
    WaitAny({}, ms);
}

Clock& SystemClock()
{
    // Never destroyed: threads that outlive main (the descriptor watcher) may
    // still read it while the process exits.
    static RealClock* const clock = new RealClock();
    return *clock;
}

FakeClock::FakeClock(UnixMillis start, uint32_t startTicks, int32_t utcOffsetMinutes)
    : m_now(start), m_ticks(startTicks), m_offset(utcOffsetMinutes)
{
}

void FakeClock::Advance(std::chrono::nanoseconds by)
{
    std::lock_guard lock(m_mutex);
    m_monotonic += by;
    m_fraction += by;
    // Only whole milliseconds leave m_fraction: two advances of 600 microseconds move the ticks by
    // 0 and then by 1, with 200 microseconds kept.
    const auto whole = std::chrono::floor<std::chrono::milliseconds>(m_fraction);
    m_fraction -= whole;
    m_now += whole.count();
    m_ticks += static_cast<uint32_t>(whole.count());
}

void FakeClock::SetNow(UnixMillis now)
{
    std::lock_guard lock(m_mutex);
    m_now = now;
}

void FakeClock::SetTickCount(uint32_t ticks)
{
    std::lock_guard lock(m_mutex);
    m_ticks = ticks;
}

void FakeClock::SetUtcOffsetMinutes(int32_t minutes)
{
    std::lock_guard lock(m_mutex);
    m_offset = minutes;
}

uint32_t FakeClock::TickCount()
{
    std::lock_guard lock(m_mutex);
    return m_ticks;
}

std::chrono::nanoseconds FakeClock::Monotonic()
{
    std::lock_guard lock(m_mutex);
    return m_monotonic;
}

UnixMillis FakeClock::Now()
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

int32_t FakeClock::UtcOffsetMinutes(UnixMillis)
{
    std::lock_guard lock(m_mutex);
    return m_offset;
}

uint32_t FakeClock::WaitAny(std::span<Event* const> events, uint32_t timeoutMs)
{
    // An infinite wait has no amount to advance by, so it blocks for real until an event ends it.
    if (timeoutMs != kInfinite) return WaitAnyFor(events, std::chrono::milliseconds(timeoutMs));
    return BlockingWaitAny(events, timeoutMs);
}

uint32_t FakeClock::WaitAnyFor(std::span<Event* const> events, std::chrono::microseconds timeout)
{
    // Events come first, so a ready one costs no fake time. m_mutex must not be held here, because
    // Advance locks it and it is not recursive.
    const uint32_t index = TryAcquireAny(events);
    if (index != kWaitTimeout) return index;
    Advance(timeout);
    return kWaitTimeout;
}

}  // namespace platform
