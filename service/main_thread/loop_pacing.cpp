/*
 * Computes each wait of the main loop from a stored deadline that NextWait moves on by one period
 * per call.
 */
#include "service/main_thread/loop_pacing.h"

std::chrono::microseconds cLoopPacing::NextWait(std::chrono::nanoseconds now, uint32_t wantedRate,
                                                bool& rateChanged)
{
    rateChanged = wantedRate != m_dwWantedRate;
    if (rateChanged) {
        m_dwWantedRate = wantedRate;
        m_bStarted = false;
    }
    if (wantedRate == 0) return {};

    // Whole nanoseconds: 60 Hz gives 16,666,666 ns. A rate of 0 has returned above, so the
    // division is defined.
    const std::chrono::nanoseconds period(1'000'000'000LL / wantedRate);
    if (!m_bStarted) {
        m_bStarted = true;
        m_Deadline = now;
    }
    m_Deadline += period;
    // Too far behind: no burst, a new period from now.
    if (now - m_Deadline > period) m_Deadline = now + period;
    if (m_Deadline <= now) return {};
    return std::chrono::duration_cast<std::chrono::microseconds>(m_Deadline - now);
}

void cLoopPacing::Reset()
{
    m_bStarted = false;
}
