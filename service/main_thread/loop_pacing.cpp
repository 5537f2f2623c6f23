#include "service/main_thread/loop_pacing.h"

#include <cmath>

uint32_t cLoopPacing::NextWait(uint32_t now, uint32_t wantedRate, bool& rateChanged)
{
    rateChanged = wantedRate != m_dwWantedRate;
    if (rateChanged) {
        m_dwWantedRate = wantedRate;
        m_bStarted = false;
    }
    if (wantedRate == 0) return 0;

    const double period = 1000.0 / wantedRate;
    if (!m_bStarted) {
        m_bStarted = true;
        m_dwBase = now;
        m_dDeadline = 0;
    }
    // Elapsed time from the base, modulo 2^32 like every tick difference.
    const double elapsed = static_cast<double>(static_cast<uint32_t>(now - m_dwBase));
    m_dDeadline += period;
    if (elapsed - m_dDeadline > period) {
        // Too far behind: no burst, a new period from now.
        m_dwBase = now;
        m_dDeadline = period;
        return static_cast<uint32_t>(period);
    }
    // Keep the numbers small: move the base up to now.
    m_dwBase = now;
    m_dDeadline -= elapsed;
    if (m_dDeadline <= 0) return 0;
    return static_cast<uint32_t>(std::floor(m_dDeadline));
}

void cLoopPacing::Reset()
{
    m_bStarted = false;
}
