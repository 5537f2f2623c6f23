/*
 * Counts unbroken runs of stable readings and averages the last run into a rest position. Push
 * judges the sample before the new one, because Evaluate marks a sample stable after pushing it. A
 * broken run keeps its length in m_dwLongestRun, so the caller can still see it when the probe
 * moves away.
 */
#include "references/locator/position_history.h"

bool cPositionHistory::Push(const sHistorySample& sample)
{
    if (m_Samples.size() > kCapacity) m_Samples.clear();
    if (!m_Samples.empty()) {
        if (m_Samples.back().bStable) {
            ++m_dwRun;
            if (m_dwLongestRun < m_dwRun) m_dwLongestRun = m_dwRun;
        } else {
            m_dwRun = 0;
        }
    }
    m_Samples.push_back(sample);
    return m_dwRun == kWindow;
}

void cPositionHistory::Reset()
{
    m_Samples.clear();
    m_dwRun = 0;
    m_dwLongestRun = 0;
}

std::optional<sGeoPoint> cPositionHistory::RestCentre() const
{
    std::vector<const sGeoPoint*> collected;  // newest first
    for (std::size_t i = m_Samples.size(); i-- > 1;) {
        const sHistorySample& sample = m_Samples[i - 1];
        if (sample.bStable) {
            collected.push_back(&sample.Centre);
            continue;
        }
        if (collected.size() >= kWindow) break;
        collected.clear();
        if (sample.bEndOfRest) break;
    }
    if (collected.empty()) return std::nullopt;
    const std::size_t n = collected.size();
    // 30 samples lose 6 at each end and average 18; 20 samples are all used.
    const std::size_t trim = n > 20 ? n / 5 : 0;
    sGeoPoint sum;
    for (std::size_t i = trim; i < n - trim; ++i) {
        sum.x += collected[i]->x;
        sum.y += collected[i]->y;
        sum.z += collected[i]->z;
    }
    const auto count = static_cast<double>(n - 2 * trim);
    return sGeoPoint{sum.x / count, sum.y / count, sum.z / count};
}
