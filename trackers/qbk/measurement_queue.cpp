#include "trackers/qbk/measurement_queue.h"

#include <algorithm>

#include "platform/format.h"

ResultCode cQBKMeasurementQueue::QueueMeasurement(const sQBKMeasurementRecord& record)
{
    std::lock_guard lock(m_lock);
    m_lastPushed = record;
    if (m_queue.size() >= m_limit) return ORX_ERROR_TOO_MANY_ELEMENTS;
    m_queue.push_back(m_lastPushed);
    return 0;
}

ResultCode cQBKMeasurementQueue::PopMeasurement(sQBKMeasurementRecord& record)
{
    std::lock_guard lock(m_lock);
    record.Reset();
    if (m_queue.empty()) return ORX_ERROR_NO_MORE_ELEMENT;
    record = m_queue.front();
    m_queue.pop_front();
    return 0;
}

void cQBKMeasurementQueue::ClearMeasurements()
{
    std::lock_guard lock(m_lock);
    m_queue.clear();
}

uint32_t cQBKMeasurementQueue::CountMeasurements(bool triggeredOnly)
{
    std::lock_guard lock(m_lock);
    if (!triggeredOnly) return static_cast<uint32_t>(m_queue.size());
    return static_cast<uint32_t>(std::ranges::count_if(
        m_queue, [](const sQBKMeasurementRecord& r) { return r.Type == sQBKMeasurementRecord::kTriggered; }));
}

std::string cQBKMeasurementQueue::Statistics()
{
    const uint32_t synced = CountMeasurements(true);
    const uint32_t total = CountMeasurements(false);
    return platform::Format("synced=%ld, total=%ld, max=%ld", synced, total, m_limit);
}

sQBKMeasurementRecord cQBKMeasurementQueue::LastPushed()
{
    std::lock_guard lock(m_lock);
    return m_lastPushed;
}

int32_t cQBKMeasurementQueue::MeasurementStatus()
{
    std::lock_guard lock(m_lock);
    return m_measurementStatus;
}

void cQBKMeasurementQueue::SetMeasurementStatus(int32_t status)
{
    std::lock_guard lock(m_lock);
    m_measurementStatus = status;
}
