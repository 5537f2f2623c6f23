#pragma once
// The triggered measurements of the tracker-mounted scanner: the tracker measures
// the scanner's pose at each scanner trigger and delivers the poses in batches.
// A series numbers them from 1 in arrival order; the scanner loop pairs each
// scanner frame with the pose of the same number.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/result_codes.h"
#include "scanners/mover_frame.h"
#include "trackers/qbk/com_ptr.h"
#include "trackers/qbk/measurement_record.h"

// A pose refused for the scanner: not a triggered one, or flagged by the tracker.
inline constexpr ResultCode kQBKSynchronisationIssue = 0x25145E4D;
inline constexpr ResultCode kQBKPoseRefused = 0x25145E4C;
inline constexpr ResultCode kQBKNoMeasurementInfo = 0x25145E3A;
inline constexpr ResultCode kQBKUnexpectedMeasurementType = 0x25145E0A;

// The numbering state of one series, under the trigger lock. A whole batch holds
// the lock while it is numbered and queued, so that two batches delivered at the
// same time never interleave their trigger numbers.
class cQBKTriggeredSeries {
public:
    std::recursive_mutex& Lock() { return m_lock; }

    // A new series: no trigger counted, no time stamp, no failure.
    void Restart();
    // Gives `record` the series' next trigger number and checks its time stamp:
    // the first of a series must carry the first-measurement mark, every later one
    // must be later than the one before. A refusal raises with code
    // kQBKSynchronisationIssue stored into `result`; the counter has advanced all
    // the same. The caller holds the lock.
    void Number(sQBKMeasurementRecord& record, ResultCode& result);
    // Keeps `code` as the series' first failure unless one is kept already.
    void NoteFailure(ResultCode code);
    ResultCode FirstFailure();

    // The pushes running now, to detect two batches at once.
    std::atomic<int32_t> m_lPushesRunning{0};
    // Called with a record's place in its batch just before the record is
    // numbered; tests set it to act between two records of one batch.
    std::function<void(std::size_t)> m_fnBeforeNumbering;

private:
    std::recursive_mutex m_lock;
    uint32_t m_dwCount = 0;
    double m_dtFirstTimeStamp = 0;
    double m_dtLastTimeStamp = 0;
    ResultCode m_FirstFailure = 0;
};

// Reads a triggered measurement (an object answering the triggered-measurement
// interface) into `record` (made new, Type 4): X = D sin a sin b, Y = D cos a sin b,
// Z = D cos b with D = 1000 d from the angles a, b and the distance d. Raises
// "Unsupported measurement type", or kQBKNoMeasurementInfo into `result` without
// the measurement information; a failed library call raises sQBKComError.
void ReadTriggeredMeasurement(qbk::IUnknown* measurement, sQBKMeasurementRecord& record, ResultCode& result);

// The date as "dd.mm.yyyy hh:mm:ss.mmm"; the number itself when it does not convert.
std::string QBKCalendarText(double date);
// Milliseconds since midnight of the date (the day is dropped); 0 when it does not convert.
uint32_t QBKMillisecondsOfDay(double date);

// The frame of a pose record: kind 1 (a pose), count 1, position, rotation, the
// time of day and trigger number in the arm block, and the face, flags, LED count
// and auxiliary word as the frame's last four words. Its valid byte stays clear.
void FillQBKMoverFrame(const sQBKMeasurementRecord& record, sMoverFrame& frame);
