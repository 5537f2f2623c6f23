#pragma once
// The injectable clock. Every component that waits or measures time takes a
// Clock&, so tests run time-based rules on a FakeClock without sleeping.
//  - TickCount(): GetTickCount-style 32-bit milliseconds from the monotonic clock;
//    wraps around after 49.7 days, so callers subtract with unsigned arithmetic.
//  - Monotonic(): high-resolution monotonic time (QueryPerformanceCounter's role).
//  - LocalTime()/UtcTime(): broken-down date and time with milliseconds.
//  - WaitAny()/Sleep(): blocking on the system clock; on the fake clock a wait with
//    a time-out that no event satisfies at once advances the fake time by the
//    time-out and returns kWaitTimeout at once. WaitAnyFor() is the same with a
//    time-out finer than a millisecond.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/event.h"

namespace platform {

// The fields of a Windows SYSTEMTIME.
struct SystemTime {
    uint16_t wYear = 1601;
    uint16_t wMonth = 1;      // 1..12
    uint16_t wDayOfWeek = 1;  // 0 = Sunday
    uint16_t wDay = 1;        // 1..31
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
    bool operator==(const SystemTime&) const = default;
};

// A point in time as a count of milliseconds since 1970-01-01 UTC.
using UnixMillis = int64_t;

// Broken-down UTC time of a Unix time and back; days of week are filled in.
SystemTime UnixMillisToSystemTime(UnixMillis ms);
UnixMillis SystemTimeToUnixMillis(const SystemTime& time);

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t TickCount() = 0;
    virtual std::chrono::nanoseconds Monotonic() = 0;
    virtual UnixMillis Now() = 0;                         // wall clock, UTC
    virtual int32_t UtcOffsetMinutes(UnixMillis at) = 0;  // local time = UTC + offset
    virtual uint32_t WaitAny(std::span<Event* const> events, uint32_t timeoutMs) = 0;
    // A clock that keeps no finer time waits the time-out rounded up to milliseconds.
    virtual uint32_t WaitAnyFor(std::span<Event* const> events, std::chrono::microseconds timeout);

    SystemTime UtcTime();
    SystemTime LocalTime();
    void Sleep(uint32_t ms);
};

// The process's real clock (steady clock, system clock, the machine's time zone).
Clock& SystemClock();

// A clock that moves only when told to. Thread-safe.
class FakeClock : public Clock {
public:
    // Starts at `start` (UTC), ticks at `startTicks`, local time = UTC + offset.
    explicit FakeClock(UnixMillis start = 1772615107042, uint32_t startTicks = 1000,
                       int32_t utcOffsetMinutes = 0);

    // The ticks and the wall clock move by the whole milliseconds passed, the
    // fractions adding up.
    void Advance(std::chrono::nanoseconds by);
    void SetNow(UnixMillis now);
    void SetTickCount(uint32_t ticks);
    void SetUtcOffsetMinutes(int32_t minutes);

    uint32_t TickCount() override;
    std::chrono::nanoseconds Monotonic() override;
    UnixMillis Now() override;
    int32_t UtcOffsetMinutes(UnixMillis at) override;
    uint32_t WaitAny(std::span<Event* const> events, uint32_t timeoutMs) override;
    uint32_t WaitAnyFor(std::span<Event* const> events, std::chrono::microseconds timeout) override;

private:
    std::mutex m_mutex;
    UnixMillis m_now;
    uint32_t m_ticks;
    std::chrono::nanoseconds m_monotonic{0};
    std::chrono::nanoseconds m_fraction{0};  // of a millisecond, not yet in the ticks
    int32_t m_offset;
};

}  // namespace platform
