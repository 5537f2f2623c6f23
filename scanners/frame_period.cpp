#include "scanners/frame_period.h"

#include <algorithm>
#include <cmath>

namespace {

// Each new interval moves the period by this share of the difference: a single
// late frame moves it little, a new rate takes over within a few dozen frames.
constexpr double kSmoothing = 1.0 / 8;

}  // namespace

void cFramePeriod::Add(std::chrono::nanoseconds now)
{
    const std::chrono::nanoseconds interval = now - m_Last;
    if (!m_bStarted || interval > kStreamGap || interval.count() < 0) {
        m_dPeriodNs = 0;
    } else if (m_dPeriodNs == 0) {
        m_dPeriodNs = static_cast<double>(interval.count());
    } else {
        m_dPeriodNs += (static_cast<double>(interval.count()) - m_dPeriodNs) * kSmoothing;
    }
    m_bStarted = true;
    m_Last = now;
}

std::chrono::microseconds cFramePeriod::Period(std::chrono::nanoseconds now) const
{
    if (!m_bStarted || m_dPeriodNs == 0 || now - m_Last > kStreamGap) return {};
    return std::chrono::microseconds(std::max<long long>(1, std::llround(m_dPeriodNs / 1000)));
}
