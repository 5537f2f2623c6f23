#pragma once
// The two stopwatches of the system. Each reads an injected platform::Clock, so
// tests drive them with a FakeClock. Neither is shared between threads.
//  - cStopwatch: the 32-bit millisecond tick count (time-outs, pacing, periodic
//    work). Elapsed times are taken modulo 2^32, so a wrap of the tick count is
//    measured correctly.
//  - cPrecisionStopwatch: the high-resolution monotonic clock, in milliseconds as
//    doubles, with the count, minimum, mean and maximum of the measured periods.

#include <cstdint>

#include "platform/clock.h"

class cStopwatch {
public:
    explicit cStopwatch(platform::Clock& clock) : m_pClock(&clock) {}

    // Clears the stop tick and the last elapsed time and starts; returns the start tick.
    uint32_t Start();
    // Measures from the start: the elapsed time becomes the last one and is added
    // to the total. Leaves the stopwatch running. Returns the stop tick.
    uint32_t Stop();
    // The last elapsed time; with `bRestart`, Stop, then that time, then Start.
    uint32_t GetElapsed(bool bRestart);
    double GetElapsedSeconds(bool bRestart);
    // Not started: starts and returns false. Otherwise true (and restarts) once
    // `dwPeriodMs` has passed since the start; before that false, keeping the start.
    bool HasElapsed(uint32_t dwPeriodMs);
    // Everything zero, not started.
    void Reset();

    uint32_t GetCount() const { return m_dwCount; }
    uint32_t GetTotal() const { return m_dwTotal; }

private:
    platform::Clock* m_pClock;
    uint32_t m_dwStart = 0;
    uint32_t m_dwStop = 0;
    uint32_t m_dwElapsed = 0;
    uint32_t m_dwCount = 0;
    uint32_t m_dwTotal = 0;
    bool m_bStarted = false;
};

class cPrecisionStopwatch {
public:
    explicit cPrecisionStopwatch(platform::Clock& clock);

    // Clears the stop time and the last period and starts; returns the start time.
    double Start();
    // Counts one period from the start and updates total, minimum and maximum.
    // Returns the stop time.
    double Stop() { return Stop(1); }
    // Counts `dwPeriods` equal periods that took the time from the start together
    // (operations done in one go); at least one.
    double Stop(uint32_t dwPeriods);
    // The last period; with `bRestart`, Stop, then that period, then Start.
    double GetPeriod(bool bRestart);
    // Total / count; 0 without periods.
    double GetMean() const;
    // Clears every measurement; true (the clock always has a resolution).
    bool Reset();

    uint32_t GetCount() const { return m_dwCount; }
    // The shortest and longest period; 0 without periods.
    double GetMinPeriod() const { return m_dwCount == 0 ? 0.0 : m_dMinPeriod; }
    double GetMaxPeriod() const { return m_dMaxPeriod; }

private:
    double Now() const;

    platform::Clock* m_pClock;
    double m_dStart = 0;
    double m_dStop = 0;
    double m_dPeriod = 0;
    uint32_t m_dwCount = 0;
    double m_dTotal = 0;
    double m_dMinPeriod = 0;  // meaningful once a period was counted
    double m_dMaxPeriod = 0;
    bool m_bStarted = false;
};
