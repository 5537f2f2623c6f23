#include "arm/motherboard/parts/event_period.h"

#include <algorithm>

namespace {

constexpr uint32_t kTimestampMask = 0xFFFFFF;
constexpr uint32_t kMeasureSpanMs = 20;
constexpr uint32_t kGapMs = 1000;

// The mean period of `sets` sets over `spanMs`; sets within one millisecond give
// the least period, as their stamps tell no more.
uint32_t MeanPeriodUs(uint32_t spanMs, uint32_t sets)
{
    return std::max<uint32_t>(1, spanMs * 1000 / (sets - 1));
}

}  // namespace

void cEventPeriod::Add(uint32_t timestamp)
{
    timestamp &= kTimestampMask;
    const uint32_t step = (timestamp - m_dwLast) & kTimestampMask;
    if (!m_bStarted || step > kGapMs) {
        m_bStarted = true;
        m_dwFirst = m_dwLast = timestamp;
        m_dwSets = 1;
        return;
    }
    m_dwLast = timestamp;
    ++m_dwSets;
    const uint32_t span = (timestamp - m_dwFirst) & kTimestampMask;
    // Before the first whole span, the sets so far give a first measure, so that the
    // loop reads a fast arm within its period from the start of a connection rather
    // than at the paced rate for its first 20 ms.
    if (span < kMeasureSpanMs) {
        if (m_dwPeriodUs == 0) m_dwPeriodUs = MeanPeriodUs(span, m_dwSets);
        return;
    }
    m_dwPeriodUs = MeanPeriodUs(span, m_dwSets);
    m_dwFirst = timestamp;
    m_dwSets = 1;
}

void cEventPeriod::Reset()
{
    m_bStarted = false;
    m_dwPeriodUs = 0;
}
