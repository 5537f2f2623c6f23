// cVentrelTrackerMoverQBK: the triggered measurements of the tracker-mounted
// scanner and the scanning slots through which the scanner loop starts, stops,
// empties and reads the tracker's pose stream.
#include "foundation/log/log.h"
#include "scanners/scanner.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/qbk_tracker_mover.h"

namespace {

constexpr const char* kQBKTriggeredPushMethod = "cVentrelTrackerMoverQBK::PushTriggeredMeasurement";
constexpr uint32_t kQBKReadyReads = 10;
constexpr uint32_t kQBKReadyPauseMs = 50;
constexpr uint32_t kQBKFlushPasses = 10;
constexpr uint32_t kQBKFlushPauseMs = 50;
// Flags of a pose the tracker measured with a hardware fault.
constexpr uint32_t kQBKHardwareErrorFlags = 0x1080;

}  // namespace

ResultCode cVentrelTrackerMoverQBK::PushTriggeredMeasurement(qbk::IUnknown* measurement)
{
    // The batch call returns one code for each pose handed in, so a batch of one has a front
    // element to return.
    return PushTriggeredMeasurements(std::span(&measurement, 1)).front();
}

// Works in two passes: each pose is read into its own record, then the readable ones are numbered
// and queued in the order they came. The returned codes stand in the order of the poses. A pose
// that fails does not stop the rest of its batch, but its code is kept in the series and stops
// synchronised feeding.
std::vector<ResultCode> cVentrelTrackerMoverQBK::PushTriggeredMeasurements(
    std::span<qbk::IUnknown* const> measurements)
{
    cQBKTriggeredSeries& series = m_TriggeredSeries;
    // fetch_add gives the count before this call, so anything but 0 means another push is still
    // running. That is only logged; the trigger lock below keeps the two batches' numbers apart.
    if (const int32_t previous = series.m_lPushesRunning.fetch_add(1); previous != 0)
        LogError("PushTriggeredMeasurement called twice simultaneously! Value=%d", previous);
    // The poses are read first, with no lock held while the library is called.
    std::vector<sQBKMeasurementRecord> records(measurements.size());
    std::vector<ResultCode> results(measurements.size(), 0);
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        // The entry is bound by reference and handed on, so ReadTriggeredMeasurement can store a
        // more specific code in it before raising.
        ResultCode& result = results[i] = ORX_ERROR_UNKNOWN;
        result = KELT_GUARDED(kQBKTriggeredPushMethod, result, [&]() -> ResultCode {
            ReadTriggeredMeasurement(measurements[i], records[i], result);
            return 0;
        });
    }
    {
        // The whole batch is numbered and queued under the trigger lock.
        std::lock_guard lock(series.Lock());
        for (std::size_t i = 0; i < records.size(); ++i) {
            // An unreadable pose takes no number, so the next one gets the number it would have
            // had. If the second of three poses fails in a new series, the third becomes trigger
            // 2; this is why one failure bars the whole series from synchronised feeding.
            if (results[i] != 0) continue;
            if (series.m_fnBeforeNumbering) series.m_fnBeforeNumbering(i);
            ResultCode& result = results[i] = ORX_ERROR_UNKNOWN;
            result = KELT_GUARDED(kQBKTriggeredPushMethod, result, [&]() -> ResultCode {
                // Must come before queueing, since the queued record has to carry its trigger
                // number. When Number raises, the record is not queued.
                series.Number(records[i], result);
                return m_Queue.QueueMeasurement(records[i]);
            });
        }
        // NoteFailure takes the same lock again, which works because the mutex is recursive. Codes
        // go in by batch order, so the earliest failing pose is the one remembered; zeros are
        // ignored.
        for (const ResultCode code : results) series.NoteFailure(code);
    }
    // A return added above this line would leave the count raised, and every later push would then
    // be logged as simultaneous.
    series.m_lPushesRunning.fetch_sub(1);
    return results;
}

ResultCode cVentrelTrackerMoverQBK::Scanning_EnableTriggering()
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::Scanning_EnableTriggering";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        LogTrace("%s...", kMethod);
        // Comes before StartMeasurement, so that the first pose of the new run gets number 1.
        // Restarting afterwards could wipe the count of a pose already delivered.
        m_TriggeredSeries.Restart();
        const auto measurement = TrackerMeasurement();
        CheckCall(measurement->StartMeasurement(), "StartMeasurement");
        const auto status = GetInterface<qbk::IMeasurementStatus>(
            [&](qbk::IUnknown** o) { return measurement->get_Status(o); }, qbk::IID_MeasurementStatus,
            "Status");
        int32_t value = 0;
        // The tracker takes a moment to start measuring; a status read after the
        // last pause that says it measures counts too.
        for (uint32_t read = 0;; ++read) {
            CheckCall(status->get_Value(&value), "Status.Value");
            if (value == kQBKStatusMeasuring) return 0;
            // Leaves at read 10, which is the eleventh, after ten pauses of 50 ms: about half a
            // second of waiting.
            if (read == kQBKReadyReads) break;
            m_context.clock.Sleep(kQBKReadyPauseMs);
        }
        RaiseError("Tracker is not ready to handle incoming triggers, last status=%ld",
                   static_cast<long>(value));
    });
}

ResultCode cVentrelTrackerMoverQBK::Scanning_DisableTriggering()
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::Scanning_DisableTriggering";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        LogTrace("%s...", kMethod);
        // The series' count and its kept failure stay as they are, and this method leaves queued
        // poses alone; Scanning_FlushMoverEvents discards those.
        CheckCall(TrackerMeasurement()->StopMeasurement(), "StopMeasurement");
        return 0;
    });
}

// Empties the queue repeatedly until a pass finds no synced pose waiting, because poses may still
// arrive while it is being cleared.
ResultCode cVentrelTrackerMoverQBK::Scanning_FlushMoverEvents()
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::Scanning_FlushMoverEvents";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        LogTrace("%s...", kMethod);
        {
            // The current record no longer counts as a triggered pose.
            std::lock_guard lock(m_csCurrentRecord);
            // Scanning_IsTriggeredPosAvailable now gives 0 even if the record is still new.
            m_CurrentRecord.Type = 3;
        }
        for (uint32_t pass = 0; pass < kQBKFlushPasses; ++pass) {
            // Counted before clearing. With 5 synced poses waiting, the first pass clears them and
            // pauses 50 ms; if none arrived meanwhile, the second pass counts 0 and returns.
            const uint32_t synced = m_Queue.CountMeasurements(true);
            LogTrace("Mover measurements remaining - synced/total = %lu/%lu", synced,
                     m_Queue.CountMeasurements(false));
            m_Queue.ClearMeasurements();
            // Tested after the clearing, so poses that are not synced are discarded on the last
            // pass too.
            if (synced == 0) return 0;
            m_context.clock.Sleep(kQBKFlushPauseMs);
        }
        RaiseError("Unable to clear mover events buffer");
    });
}

ResultCode cVentrelTrackerMoverQBK::Scanning_IsTriggeredPosAvailable(uint8_t& available)
{
    std::lock_guard lock(m_csCurrentRecord);
    available = m_bNewRecord && m_CurrentRecord.Type == sQBKMeasurementRecord::kTriggered ? 1 : 0;
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::Scanning_MoverProvidesTriggerCounter(uint8_t& provides)
{
    provides = 1;
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::Scanning_SetTriggerGenerator(uint32_t)
{
    // The scanner triggers itself; the tracker follows its triggers.
    return 0;
}

// Makes the next queued pose the current record. A `more` of 0 means either that nothing was
// dequeued or that the pose was not a triggered one; a failed dequeue raises instead.
ResultCode cVentrelTrackerMoverQBK::Scanning_DequeueNextSyncedMoverFrame(uint8_t& more)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(
        "cVentrelTrackerMoverQBK::Scanning_DequeueNextSyncedMoverFrame", result, [&]() -> ResultCode {
            bool dequeued = false;
            if (const ResultCode code = DequeueMeasurement(dequeued); code != 0)
                RaiseError("DequeueMeasurement -> 0x%lx (%s)", code, ::GetErrorText(code));
            std::lock_guard lock(m_csCurrentRecord);
            more = dequeued && m_CurrentRecord.Type == sQBKMeasurementRecord::kTriggered ? 1 : 0;
            return 0;
        });
}

// Turns the current record into a frame for the scanner loop. Without a pose it returns
// ORX_ERROR_NOT_FOUND, and a flagged pose is turned down only when `synchronised` is set.
ResultCode cVentrelTrackerMoverQBK::Scanning_FeedMoverFrame(uint32_t synchronised, sMoverFrame& frame)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::Scanning_FeedMoverFrame";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        frame = sMoverFrame{};
        if (synchronised != 0) {
            // A series whose push failed once delivers no pose that could be paired wrongly.
            if (const ResultCode failed = m_TriggeredSeries.FirstFailure(); failed != 0)
                RaiseErrorCode(result, failed, "rcPushTriggeredMeasurement = 0x%lx (%s)", failed,
                               ::GetErrorText(failed));
        }
        sQBKMeasurementRecord record;
        {
            std::lock_guard lock(m_csCurrentRecord);
            // Copied so that the checks, logging and raising below work on one consistent record
            // without holding the lock.
            record = m_CurrentRecord;
        }
        // Taken as signed so that -1 can be told from a type out of range. Of the accepted range
        // -1 to 4, only 1, 3 and 4 go on to fill a frame.
        const auto type = static_cast<int32_t>(record.Type);
        if (type < -1 || type > 4)
            RaiseErrorCode(result, kQBKUnexpectedMeasurementType, "Unexpected measurement type %ld",
                           static_cast<long>(type));
        if (type == -1 || type == 0 || type == 2) {
            if (synchronised != 0 && m_context.dwLoggingLevel >= 20)
                LogError("%s - Unexpected MeasType (%lu)", kMethod, record.Type);
            return ORX_ERROR_NOT_FOUND;
        }
        FillQBKMoverFrame(record, frame);
        if (record.dwFlags != 0 && synchronised != 0) {
            const uint32_t trigger = record.dwTriggerIndex;
            const double stamp = record.dtTimestamp;
            const uint32_t flags = record.dwFlags;
            if (record.Type != sQBKMeasurementRecord::kTriggered)
                RaiseErrorCode(result, kQBKSynchronisationIssue,
                               "Trigger=%lu, Timestamp=%lf, Flags=%lu -> We want a triggered measurement",
                               trigger, stamp, flags);
            // Number counts from 1, so 0 belongs to a record that was not numbered.
            if (trigger == 0)
                RaiseErrorCode(result, kQBKSynchronisationIssue,
                               "Trigger=%lu, Timestamp=%lf, Flags=%lu -> There is not trigger index", trigger,
                               stamp, flags);
            // One of the two bits is enough: flags 0x0080 raise here, while flags 0x0001 go on to
            // the bad-accuracy refusal, which returns a code without raising.
            if ((flags & kQBKHardwareErrorFlags) != 0)
                RaiseErrorCode(result, kQBKSynchronisationIssue,
                               "Trigger=%lu, Timestamp=%lf, Flags=%lu -> HW error", trigger, stamp, flags);
            if (m_context.dwLoggingLevel >= 20)
                LogError("%s - Trigger=%lu, Timestamp=%lf, Flags=%lu -> Bad accuracy", kMethod, trigger,
                         stamp, flags);
            return kQBKPoseRefused;
        }
        // Set last, so a pose refused above leaves a filled frame without this mark.
        frame.ArmPosition[0] = 1;
        return 0;
    });
}

// True when a new triggered pose is waiting, or when the scanner is in preview, capture or end of
// capture and still holds mover or scanner frames.
bool cVentrelTrackerMoverQBK::BoostFrequency()
{
    bool result = false;
    return KELT_GUARDED("cVentrelTrackerMoverQBK::BoostFrequency", result, [&]() -> bool {
        uint8_t available = 0;
        if (const ResultCode code = Scanning_IsTriggeredPosAvailable(available); code != 0)
            RaiseError("Scanning_IsTriggeredPosAvailable -> 0x%lx (%s)", code, ::GetErrorText(code));
        if (available != 0) return true;
        // The availability check has released m_csCurrentRecord by now, so the two locks are not
        // nested here.
        std::lock_guard recordLock(m_csRecord);
        CScanner* scanner = ScannerDriver();
        if (scanner == nullptr) return false;
        const uint32_t mode = scanner->GetScannerMode();
        if (mode != SCANNER_MODE_PREVIEW && mode != SCANNER_MODE_CAPTURE &&
            mode != SCANNER_MODE_END_OF_CAPTURE)
            return false;
        return scanner->GetNbMoverFrames() != 0 || scanner->GetNbScannerFrames() != 0;
    });
}
