#pragma once
// The QBK mover's measurement queue: records pushed by the library's event threads
// (and by the main thread for stationary measurements) wait here, at most `limit`
// of them in arrival order, until the main loop takes one per cycle. The same lock
// guards the last reported measurement status. A push never waits for the main
// loop; a full queue drops the new record.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "foundation/result_codes.h"
#include "trackers/qbk/measurement_record.h"

// What a push needs of the mover's current probe (the main thread tells the queue
// whenever it may have changed): with the tracker-mounted scanner current, each
// queued pose is turned for the face that measured it; with a scanner attached,
// its mover-scanner settings must exist and their logging level may ask for a
// "PushQBK" line per record.
struct sQBKPushProbe {
    int32_t nProbeType = 0;
    bool bScannerAttached = false;
    bool bMoverScannerSettings = false;
    int32_t lLoggingLevel = 0;
};

class cQBKMeasurementQueue {
public:
    static constexpr uint32_t kDefaultLimit = 300;

    explicit cQBKMeasurementQueue(uint32_t limit = kDefaultLimit) : m_limit(limit) {}

    // 0 when appended; ORX_ERROR_TOO_MANY_ELEMENTS when full (the queue is unchanged).
    // The record, its pose turned for its face when the scanner is the probe, also
    // becomes the last pushed record. Raises "m_pMoverScanner != NULL" when a scanner
    // is attached without its mover-scanner settings (nothing is queued).
    ResultCode QueueMeasurement(const sQBKMeasurementRecord& record);
    void SetPushProbe(const sQBKPushProbe& probe);
    // The oldest record, removed; ORX_ERROR_NO_MORE_ELEMENT and a new record when empty.
    ResultCode PopMeasurement(sQBKMeasurementRecord& record);
    void ClearMeasurements();
    // The queued records, or only the triggered ones.
    uint32_t CountMeasurements(bool triggeredOnly);
    // "synced=%ld, total=%ld, max=%ld".
    std::string Statistics();
    sQBKMeasurementRecord LastPushed();

    int32_t MeasurementStatus();
    void SetMeasurementStatus(int32_t status);

    uint32_t Limit() const { return m_limit; }

private:
    const uint32_t m_limit;
    std::mutex m_lock;
    int32_t m_measurementStatus = 2;
    sQBKPushProbe m_PushProbe;
    std::deque<sQBKMeasurementRecord> m_queue;
    sQBKMeasurementRecord m_lastPushed;
};
