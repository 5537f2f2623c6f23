/*
 * Holds measurement records in arrival order under one mutex. A push shapes a copy according to
 * the probe settings last handed over and appends it if there is room; a pop takes from the front.
 * The mutex is not recursive, so a method that holds it must not call another one that locks,
 * which is why Statistics takes no lock around its two counts.
 */
#include "trackers/qbk/measurement_queue.h"

#include <algorithm>

#include "foundation/error_raising.h"
#include "movers/probes/current_probe.h"
#include "platform/format.h"

ResultCode cQBKMeasurementQueue::QueueMeasurement(const sQBKMeasurementRecord& record)
{
    std::lock_guard lock(m_lock);
    // Set before the checks below, so a record that is refused or raises is still the last pushed
    // one.
    m_lastPushed = record;
    if (m_PushProbe.nProbeType == PROBE_TYPE_TRACKER_SCANNER) {
        // The tracker measures the face it sees; the scanner's pose is that face's
        // turned. Another face keeps the pose as measured.
        RotateForFace(record.Rotation, record.ProbeFaceID, m_lastPushed.Rotation);
        if (m_PushProbe.bScannerAttached) {
            // A raise here leaves through the lock guard, which frees the mutex.
            RaiseIfFailed(!m_PushProbe.bMoverScannerSettings, "m_pMoverScanner != NULL");
            if (m_PushProbe.lLoggingLevel >= 30) m_lastPushed.Log("PushQBK");
        }
    }
    // With a limit of 300, the push that finds 300 records waiting is refused.
    if (m_queue.size() >= m_limit) return ORX_ERROR_TOO_MANY_ELEMENTS;
    m_queue.push_back(m_lastPushed);
    return 0;
}

ResultCode cQBKMeasurementQueue::PopMeasurement(sQBKMeasurementRecord& record)
{
    std::lock_guard lock(m_lock);
    // Emptied before the test, so a caller that ignores the code does not see the previous
    // record's values.
    record.Reset();
    if (m_queue.empty()) return ORX_ERROR_NO_MORE_ELEMENT;
    record = m_queue.front();
    m_queue.pop_front();
    return 0;
}

void cQBKMeasurementQueue::SetPushProbe(const sQBKPushProbe& probe)
{
    std::lock_guard lock(m_lock);
    m_PushProbe = probe;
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
