/*
 * Derives the rate from unsigned tick differences, which stay right across a wrap of the 32-bit
 * tick count.
 */
#include "movers/rate_meter.h"

void cRateMeter::Start()
{
    m_dwWindowStart = m_dwLast = m_clock.TickCount();
    m_dwCount = 0;
}

void cRateMeter::Update()
{
    const uint32_t now = m_clock.TickCount();
    const uint32_t sincePrevious = now - m_dwLast;
    m_dwLast = now;
    if (sincePrevious > 1000 || now - m_dwWindowStart > 5000) {
        m_dwCount = 0;
        m_dwWindowStart = now;
    }
    ++m_dwCount;
    const uint32_t elapsed = now - m_dwWindowStart;
    // Twenty calls in 2500 ms give 20 / 2.5 = 8.
    if (m_dwCount % 10 == 0 && elapsed > 1000) m_dRate = m_dwCount / (elapsed / 1000.0);
}
