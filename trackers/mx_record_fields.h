#pragma once
// The fields of a tracker measurement record by kind: the position, the
// orientation quaternion, the time and the buttons, at the record byte offsets
// the tracker-server link stores them.

#include <array>
#include <cstdint>
#include <optional>

#include "trackerlink/mx_measurement.h"

struct sMXRecordPose {
    std::array<double, 3> position{};
    std::optional<std::array<double, 4>> quaternion;  // q0 (scalar) to q3
    bool bValid = false;                              // a taken measurement
};

// The pose of kinds 2, 3, 4, 5, 7 and 11; none for any other kind.
std::optional<sMXRecordPose> MXRecordPose(const sMXMeasurementRecord& record);
// Seconds and microseconds of kinds 5 and 11, as milliseconds cut to 32 bits.
uint32_t MXRecordTimeMs(const sMXMeasurementRecord& record);
// The status of a kind-1 record.
int32_t MXRecordStatus(const sMXMeasurementRecord& record);
// The left, middle and right button bytes of a kind-0 record.
std::array<uint8_t, 3> MXRecordButtons(const sMXMeasurementRecord& record);
// The rotation of a quaternion as it comes (not normalised), row by row.
std::array<double, 9> MXQuaternionMatrix(const std::array<double, 4>& q);
