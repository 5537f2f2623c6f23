/*
 * Decides whether a measurement was taken inside the temperature and joint angle ranges of a
 * profile. ReadMeasurementConditions takes the actual values from a binary record,
 * ConditionLimitsFromVars takes the permitted ranges from named parameters, and CheckConditions
 * compares the two. Both readers fill a local result and hand it over only on success. A limit
 * that is not given stays an empty optional and is not checked.
 */
#include "vendorlibs/kinematics/solve/measurement_conditions.h"

#include <cstring>

#include "platform/format.h"
#include "vendorlibs/kinematics/model/pose_block.h"

namespace kinematics {

namespace {

constexpr std::size_t kAxisCountOffset = 0;
// The axis count takes the first 4 bytes of the record, and the state begins 4 bytes into the pose
// block that follows.
constexpr std::size_t kJointAnglesOffset = 4 + 4;  // kinematic state 1 of the pose block
constexpr std::size_t kTemperatureOffset = 1228;

std::string AxisKey(std::size_t axis, const char* name)
{
    return platform::Format("Axis%zu.%s", axis + 1, name);
}

}  // namespace

ResultCode ReadMeasurementConditions(std::span<const std::byte> record, MeasurementConditions& conditions)
{
    // This one check covers every fixed offset below; the temperature ends exactly at 1228 + 4 =
    // 1232.
    if (record.size() < kConditionsRecordBytes) return kBadArgument;
    MeasurementConditions result;
    std::memcpy(&result.axisCount, record.data() + kAxisCountOffset, sizeof(uint32_t));
    // Must come before the count is used: it goes to ReadKinematicState1 and later bounds the loop
    // over 8-element arrays in CheckConditions.
    if (result.axisCount > kMaxAxes) return kBadArgument;
    const JointState joints = ReadKinematicState1(
        record.subspan(kJointAnglesOffset).first<kKinematicStateBytes>(), result.axisCount);
    result.jointAnglesDeg = joints.anglesDeg;
    std::memcpy(&result.temperature, record.data() + kTemperatureOffset, sizeof(float));
    conditions = result;
    return kOk;
}

ResultCode ConditionLimitsFromVars(const VarsBlock& vars, ConditionLimits& limits, std::string& error)
{
    VarsReader reader(vars, "profile conditions");
    ConditionLimits result;
    const auto optional = [&](const std::string& key, double limit) -> std::optional<double> {
        // Asking for the key first keeps a missing limit apart from a limit of 0, which is a real
        // bound. The default of 0.0 therefore does not stand for a missing key.
        if (!vars.Has(key)) return std::nullopt;
        return reader.NumberOr(key, 0.0, -limit, limit);
    };
    result.minTemperature = optional("TemperatureMin", 200.0);
    result.maxTemperature = optional("TemperatureMax", 200.0);
    // The profile's axis count is not known here, so keys for 8 axes are looked up. Limits for
    // axes the arm lacks have no effect, as the check stops at the record's count.
    for (std::size_t axis = 0; axis < kMaxAxes; ++axis) {
        result.minAngle[axis] = optional(AxisKey(axis, "MinAngle"), 3600.0);
        result.maxAngle[axis] = optional(AxisKey(axis, "MaxAngle"), 3600.0);
    }
    if (!reader.Ok()) {
        error = reader.Error();
        return kInvalidSpecs;
    }
    limits = result;
    return kOk;
}

// Temperature is checked first, then the axes in order, each minimum before its maximum; the first
// breach ends the check. The bounds themselves are allowed: with a minimum of -90, an angle of -90
// passes and -90.5 does not. The axis count must not exceed kMaxAxes.
bool CheckConditions(const ConditionLimits& limits, const MeasurementConditions& conditions,
                     std::string& message)
{
    message.clear();
    const double temperature = conditions.temperature;
    if (temperature != 0.0) {
        if (limits.minTemperature && temperature < *limits.minTemperature) {
            message = platform::Format("Temperature %.1f C is below the profile's minimum of %.1f C",
                                       temperature, *limits.minTemperature);
            return false;
        }
        if (limits.maxTemperature && temperature > *limits.maxTemperature) {
            message = platform::Format("Temperature %.1f C is above the profile's maximum of %.1f C",
                                       temperature, *limits.maxTemperature);
            return false;
        }
    }
    for (std::size_t axis = 0; axis < conditions.axisCount; ++axis) {
        const double angle = conditions.jointAnglesDeg[axis];
        // Messages name axes by letter while the keys use numbers: a breach of Axis3.MinAngle is
        // reported as Axis C.
        const char letter = static_cast<char>('A' + axis);
        if (limits.minAngle[axis] && angle < *limits.minAngle[axis]) {
            message = platform::Format("Axis %c at %.2f deg is below the profile's minimum of %.2f deg",
                                       letter, angle, *limits.minAngle[axis]);
            return false;
        }
        if (limits.maxAngle[axis] && angle > *limits.maxAngle[axis]) {
            message = platform::Format("Axis %c at %.2f deg is above the profile's maximum of %.2f deg",
                                       letter, angle, *limits.maxAngle[axis]);
            return false;
        }
    }
    return true;
}

}  // namespace kinematics
