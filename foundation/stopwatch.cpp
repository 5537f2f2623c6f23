/*
 * Both stopwatches measure from a kept start time that Stop reads without moving, so a second Stop
 * measures from that same start. Start moves it and clears the last measurement but keeps the
 * count and totals, which Reset clears. The restarting getters run Stop, save the result and then
 * Start, because Start would wipe it.
 */
#include "foundation/stopwatch.h"

#include <algorithm>
#include <chrono>

uint32_t cStopwatch::Start()
{
    m_dwStop = 0;
    m_dwElapsed = 0;
    m_dwStart = m_pClock->TickCount();
    m_bStarted = true;
    return m_dwStart;
}

uint32_t cStopwatch::Stop()
{
    m_dwStop = m_pClock->TickCount();
    m_dwElapsed = m_dwStop - m_dwStart;  // modulo 2^32: a wrapped tick count still measures right
    ++m_dwCount;
    m_dwTotal += m_dwElapsed;
    return m_dwStop;
}

uint32_t cStopwatch::GetElapsed(bool bRestart)
{
    // Without a restart this is the result of the last Stop, not the time running now; right after
    // Start it is 0.
    if (!bRestart) return m_dwElapsed;
    Stop();
    const uint32_t elapsed = m_dwElapsed;
    Start();
    return elapsed;
}

double cStopwatch::GetElapsedSeconds(bool bRestart)
{
    return GetElapsed(bRestart) / 1000.0;
}

bool cStopwatch::HasElapsed(uint32_t dwPeriodMs)
{
    if (!m_bStarted) {
        Start();
        return false;
    }
    Stop();
    // m_dwStart stays put here, so short polls add up: with a period of 100, polls at 60 and 120
    // ms after the start give false, then true.
    if (m_dwElapsed < dwPeriodMs) return false;
    Start();
    return true;
}

void cStopwatch::Reset()
{
    m_dwStart = m_dwStop = m_dwElapsed = m_dwCount = m_dwTotal = 0;
    m_bStarted = false;
}

cPrecisionStopwatch::cPrecisionStopwatch(platform::Clock& clock) : m_pClock(&clock)
{
    Reset();
}

double cPrecisionStopwatch::Now() const
{
    return std::chrono::duration<double, std::milli>(m_pClock->Monotonic()).count();
}

double cPrecisionStopwatch::Start()
{
    m_dStop = 0;
    m_dPeriod = 0;
    m_dStart = Now();
    m_bStarted = true;
    return m_dStart;
}

double cPrecisionStopwatch::Stop(uint32_t dwPeriods)
{
    dwPeriods = std::max<uint32_t>(dwPeriods, 1);
    m_dStop = Now();
    // Ten milliseconds over 5 periods gives 2 ms each, adding 5 to the count and 10 to the total.
    m_dPeriod = (m_dStop - m_dStart) / dwPeriods;
    // The initial 0 would win std::min, so the first period replaces it.
    m_dMinPeriod = m_dwCount == 0 ? m_dPeriod : std::min(m_dMinPeriod, m_dPeriod);
    m_dMaxPeriod = std::max(m_dMaxPeriod, m_dPeriod);
    m_dwCount += dwPeriods;
    m_dTotal += m_dPeriod * dwPeriods;
    return m_dStop;
}

double cPrecisionStopwatch::GetPeriod(bool bRestart)
{
    if (!bRestart) return m_dPeriod;
    Stop();
    const double period = m_dPeriod;
    Start();
    return period;
}

double cPrecisionStopwatch::GetMean() const
{
    return m_dwCount == 0 ? 0.0 : m_dTotal / m_dwCount;
}

bool cPrecisionStopwatch::Reset()
{
    m_dStart = m_dStop = m_dPeriod = m_dTotal = m_dMinPeriod = m_dMaxPeriod = 0;
    m_dwCount = 0;
    m_bStarted = false;
    return true;
}
