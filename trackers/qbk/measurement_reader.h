#pragma once
// Reads one of the library's measurement objects into a measurement record: the
// object is asked for the four measurement interfaces in turn, and each one it
// answers sets the record's kind and gives its part (the later answer's kind wins).

#include <string>

#include "trackers/qbk/com_ptr.h"
#include "trackers/qbk/measurement_record.h"

// A failed call into the tracker library: its code and what it was doing.
struct sQBKComError {
    qbk::HResult hr;
    std::string what;
};

// Fills `record` (made new first) from `measurement` and sets its read-out flag.
// A failed call raises sQBKComError; an object that answers none of the
// interfaces gives a record of Type kNoRecord.
void ReadMeasurement(qbk::IUnknown* measurement, bool dro, sQBKMeasurementRecord& record);

class cQBKMeasurementQueue;

// Reads `measurement` and queues it: 0, ORX_ERROR_TOO_MANY_ELEMENTS when the queue
// is full, ORX_ERROR_UNKNOWN (logged, nothing queued) when reading it failed.
ResultCode PushMeasurement(cQBKMeasurementQueue& queue, qbk::IUnknown* measurement, bool dro);
