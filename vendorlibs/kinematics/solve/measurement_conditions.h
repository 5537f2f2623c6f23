#pragma once
// Measurement conditions of a calibration profile: the ranges of temperature and
// joint angles inside which the profile's calibration holds.
//
// Parameters of a profile component (a vars block, besides any arm keys that the
// profile replaces; all optional):
//   TemperatureMin  TemperatureMax           degrees Celsius
//   Axis<n>.MinAngle  Axis<n>.MaxAngle       degrees, axis n (1-based)
//
// The conditions record that the arm builds for a check (1,232 bytes):
//   0     uint32    axis count
//   4     1,128     the solved-pose block of the sample (pose_block.h)
//   1132  float64 x 3   probe position
//   1156  float64 x 9   probe orientation
//   1228  float32   temperature in degrees Celsius; 0 = not measured (not checked)

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "vendorlibs/kinematics/base/arm_geometry.h"
#include "vendorlibs/kinematics/model/vars_block.h"
#include "vendorlibs/kinematics/result.h"

namespace kinematics {

inline constexpr std::size_t kConditionsRecordBytes = 1232;

struct MeasurementConditions {
    uint32_t axisCount = 0;
    std::array<double, kMaxAxes> jointAnglesDeg{};
    float temperature = 0.0f;
};

struct ConditionLimits {
    std::optional<double> minTemperature;
    std::optional<double> maxTemperature;
    std::array<std::optional<double>, kMaxAxes> minAngle;
    std::array<std::optional<double>, kMaxAxes> maxAngle;
};

// kBadArgument for a record shorter than 1,232 bytes or an axis count above 8.
ResultCode ReadMeasurementConditions(std::span<const std::byte> record, MeasurementConditions& conditions);
ResultCode ConditionLimitsFromVars(const VarsBlock& vars, ConditionLimits& limits, std::string& error);
// True when the conditions are met; else false and `message` tells the first
// condition that is not.
bool CheckConditions(const ConditionLimits& limits, const MeasurementConditions& conditions,
                     std::string& message);

}  // namespace kinematics
