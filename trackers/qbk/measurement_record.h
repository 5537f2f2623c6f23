#pragma once
// One tracker measurement as the QBK mover queues it between the library's event
// threads and the main loop.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/result_codes.h"
#include "trackers/qbk/tracker_records.h"

struct sQBKMeasurementRecord {
    // Measurement kinds of `Type`.
    static constexpr uint32_t kNoRecord = 0xFFFFFFFF;
    static constexpr uint32_t kTriggered = 4;

    uint32_t Type = kNoRecord;  // 0, 2 position; 1, 3 six degrees of freedom; 4 triggered
    double dtTimestamp = 0;     // OLE automation date
    double X = 0, Y = 0, Z = 0;
    std::array<double, 9> Rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    uint8_t bDRO = 0;  // 1: a live read-out of the target, not a measurement
    uint32_t dwTriggerIndex = 0;
    int32_t ProbeFaceID = 0;
    uint32_t dwFlags = 0;
    uint32_t dwNbLEDsUsed = 0;
    uint32_t dwAuxiliary = 0;
    uint8_t bFirstMeasurement = 0;
    sQBKEnvironment Environment;

    sQBKMeasurementRecord() = default;
    sQBKMeasurementRecord(const sQBKMeasurementRecord&) = default;
    sQBKMeasurementRecord& operator=(const sQBKMeasurementRecord&) = default;

    void Reset()
    {
        *this = sQBKMeasurementRecord{};
        Environment.Reset();
    }
    std::string ToString() const;
    void Log(const char* caption) const;
};

// The rotation of a scanner face: `rotation`'s triples A, B, C rearranged for faces
// 1 to 4 into `target`. Another face gives ORX_ERROR_UNSUPPORTED_VALUE and leaves
// `target` as it is.
ResultCode RotateForFace(const std::array<double, 9>& rotation, int32_t face, std::array<double, 9>& target);
