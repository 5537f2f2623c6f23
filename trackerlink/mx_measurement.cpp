/*
 * Builds fixed-size measurement records and queues them between threads. Every queue method takes
 * the same mutex, so each call sees one consistent state. Push writes to two places, the queue and
 * the latest record; Pop and Clear change the queue alone, so the latest record outlives both.
 */
#include "trackerlink/mx_measurement.h"

#include <algorithm>

sMXMeasurementRecord MakeMXMeasurementRecord(int32_t kind, std::span<const std::byte> bytes)
{
    sMXMeasurementRecord record;
    record.lKind = kind;
    // A source over 376 bytes is cut; a 36-byte one leaves bytes 36 to 375 at the zeros they start
    // with.
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.data.size()), record.data.begin());
    return record;
}

ResultCode cMXMeasurementQueue::Push(const sMXMeasurementRecord& record)
{
    std::lock_guard lock(m_csQueue);
    m_Latest = record;
    if (m_Queue.size() >= kCapacity) return ORX_ERROR_TOO_MANY_ELEMENTS;
    m_Queue.push_back(record);
    return 0;
}

ResultCode cMXMeasurementQueue::Pop(sMXMeasurementRecord& out)
{
    out = sMXMeasurementRecord{};
    // The default kind is -1, so a failed Pop leaves 0 here, which is also a real kind; the result
    // code tells the two apart.
    out.lKind = 0;
    std::lock_guard lock(m_csQueue);
    if (m_Queue.empty()) return ORX_ERROR_NO_MORE_ELEMENT;
    out = m_Queue.front();
    m_Queue.pop_front();
    return 0;
}

std::size_t cMXMeasurementQueue::Count() const
{
    std::lock_guard lock(m_csQueue);
    return m_Queue.size();
}

std::pair<std::size_t, std::size_t> cMXMeasurementQueue::CountWithKind(int32_t kind) const
{
    std::lock_guard lock(m_csQueue);
    const auto ofKind =
        std::count_if(m_Queue.begin(), m_Queue.end(),
                      [kind](const sMXMeasurementRecord& record) { return record.lKind == kind; });
    return {m_Queue.size(), static_cast<std::size_t>(ofKind)};
}

void cMXMeasurementQueue::Clear()
{
    std::lock_guard lock(m_csQueue);
    m_Queue.clear();
}

sMXMeasurementRecord cMXMeasurementQueue::Latest() const
{
    std::lock_guard lock(m_csQueue);
    return m_Latest;
}
