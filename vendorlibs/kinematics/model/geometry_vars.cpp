/*
 * Converts between keyed vars and the arm and probe geometry used for solving. A VarsReader
 * fetches each number with its allowed range and remembers failure, so the parsers read several
 * values and then check it. They fill a local result and hand it over only when all is valid, so a
 * failed parse leaves the caller's geometry unchanged. The sensor type decides which probe keys
 * are read and which are required.
 */
#include "vendorlibs/kinematics/model/geometry_vars.h"

#include <array>
#include <cmath>
#include <span>

#include <Eigen/Geometry>

#include "platform/format.h"
#include "platform/text.h"

namespace kinematics {

namespace {

constexpr double kDegToRad = EIGEN_PI / 180.0;
constexpr double kMaxArmLength = 100000.0;   // mm
constexpr double kMaxProbeLength = 10000.0;  // mm
constexpr double kMaxAngle = 3600.0;         // degrees
constexpr std::array<const char*, 12> kBeamKeys{"B1RX", "B2RX", "B1MX", "B2MX", "B1MY", "B2MY",
                                                "B1MZ", "B2MZ", "B1RY", "B2RY", "B1RZ", "B2RZ"};

// Keys count axes from 1 while the code counts from 0: axis 0 with "A" gives "Axis1.A".
std::string AxisKey(std::size_t axis, const char* name)
{
    return platform::Format("Axis%zu.%s", axis + 1, name);
}

// The size comes from the array type, so the writer gets the true length of each field.
template <std::size_t N>
std::span<std::byte> FieldOf(char (&field)[N])
{
    return std::as_writable_bytes(std::span<char>(field, N));
}

// The older arm's probe files name three probe keys differently ("Type",
// "ProbeManagementCategory", "NumberOfDataPerEvent"); either name is read, the
// current one first.
std::string KeyOf(const VarsBlock& vars, const char* key, const char* olderKey)
{
    // If neither name is present the current one is returned, so a missing required value is
    // looked up under the current name.
    return vars.Has(key) || !vars.Has(olderKey) ? key : olderKey;
}

}  // namespace

// Missing values read as 0, so a prefix with no keys gives a frame without shift or rotation.
// Values out of range are left as a failure in the reader, which the caller has to check.
Frame FrameFromVars(VarsReader& reader, const std::string& prefix)
{
    const auto value = [&](const char* name, double limit) {
        return reader.NumberOr(prefix + "." + name, 0.0, -limit, limit);
    };
    return Frame::FromXyzRxRyRz(value("X", kMaxArmLength), value("Y", kMaxArmLength),
                                value("Z", kMaxArmLength), value("RX", kMaxAngle), value("RY", kMaxAngle),
                                value("RZ", kMaxAngle));
}

void FrameToVars(const Frame& frame, const std::string& prefix, VarsBlock& vars)
{
    // Fixed-axis x, y, z angles of R = Rz(c) Ry(b) Rx(a).
    const Eigen::Matrix3d& r = frame.rotation;
    // In this rotation r(2,0) is -sin(b). Rounding can push it slightly beyond 1, where asin would
    // give NaN, hence the clamp.
    const double b = std::asin(std::clamp(-r(2, 0), -1.0, 1.0));
    double a = 0.0;
    double c = 0.0;
    // With b at 90 or -90 degrees the elements used here vanish, and only a combination of a and c
    // is determined. The other branch leaves a at 0 and puts the whole turn into c: angles of 30,
    // 90, 50 come back as 0, 90, 20, which is the same rotation.
    if (std::abs(std::cos(b)) > 1e-12) {
        a = std::atan2(r(2, 1), r(2, 2));
        c = std::atan2(r(1, 0), r(0, 0));
    } else {
        c = std::atan2(-r(0, 1), r(1, 1));
    }
    vars.SetNumber(prefix + ".X", frame.translation.x());
    vars.SetNumber(prefix + ".Y", frame.translation.y());
    vars.SetNumber(prefix + ".Z", frame.translation.z());
    vars.SetNumber(prefix + ".RX", a / kDegToRad);
    vars.SetNumber(prefix + ".RY", b / kDegToRad);
    vars.SetNumber(prefix + ".RZ", c / kDegToRad);
}

// "A", "Alpha", "D", "Theta" and "Resolution" are required for each axis; encoder, direction and
// limits have defaults. The loop ends at the first axis that fails, and the reader's error is
// returned after it.
ResultCode ArmGeometryFromVars(const VarsBlock& vars, ArmGeometry& geometry, std::string& error)
{
    VarsReader reader(vars, "arm specs");
    ArmGeometry result;
    const auto axisCount = static_cast<std::size_t>(reader.Integer("AxisCount", 0, kMaxAxes));
    result.base = FrameFromVars(reader, "Base");
    result.flange = FrameFromVars(reader, "Flange");
    for (std::size_t axis = 0; axis < axisCount && reader.Ok(); ++axis) {
        AxisGeometry geometryOfAxis;
        geometryOfAxis.a = reader.Number(AxisKey(axis, "A"), -kMaxArmLength, kMaxArmLength);
        geometryOfAxis.alphaDeg = reader.Number(AxisKey(axis, "Alpha"), -kMaxAngle, kMaxAngle);
        geometryOfAxis.d = reader.Number(AxisKey(axis, "D"), -kMaxArmLength, kMaxArmLength);
        geometryOfAxis.thetaOffsetDeg = reader.Number(AxisKey(axis, "Theta"), -kMaxAngle, kMaxAngle);
        geometryOfAxis.encoder = static_cast<EncoderKind>(reader.IntegerOr(
            AxisKey(axis, "Encoder"), static_cast<int64_t>(EncoderKind::Lines),
            static_cast<int64_t>(EncoderKind::Lines), static_cast<int64_t>(EncoderKind::RawAngle)));
        // The largest allowed resolution depends on the encoder kind, so the encoder has to be
        // read first.
        const uint32_t maxResolution =
            geometryOfAxis.encoder == EncoderKind::RawAngle ? kZtEncoderCountsPerTurn : kMaxEncoderResolution;
        geometryOfAxis.resolution =
            static_cast<uint32_t>(reader.Integer(AxisKey(axis, "Resolution"), 1, maxResolution));
        const int64_t direction = reader.IntegerOr(AxisKey(axis, "Direction"), 1, -1, 1);
        // The range -1 to 1 lets 0 through, which is no direction, so it is refused separately.
        if (direction == 0) {
            error = platform::Format("arm specs: '%s' must be 1 or -1", AxisKey(axis, "Direction"));
            return kInvalidSpecs;
        }
        geometryOfAxis.direction = static_cast<int>(direction);
        geometryOfAxis.lowerLimit = reader.NumberOr(AxisKey(axis, "LowerLimit"), 0.0, -kMaxAngle, kMaxAngle);
        geometryOfAxis.upperLimit = reader.NumberOr(AxisKey(axis, "UpperLimit"), 0.0, -kMaxAngle, kMaxAngle);
        result.axes.push_back(geometryOfAxis);
    }
    if (!reader.Ok()) {
        error = reader.Error();
        return kInvalidSpecs;
    }
    geometry = std::move(result);
    return kOk;
}

// Writes the keys that ArmGeometryFromVars reads. An encoder key is left out for line-counting
// encoders, and the reader takes its absence to mean that same kind, so the geometry comes back
// unchanged.
VarsBlock ArmGeometryToVars(const ArmGeometry& geometry)
{
    VarsBlock vars;
    vars.SetNumber("AxisCount", static_cast<double>(geometry.axes.size()));
    FrameToVars(geometry.base, "Base", vars);
    FrameToVars(geometry.flange, "Flange", vars);
    for (std::size_t axis = 0; axis < geometry.axes.size(); ++axis) {
        const AxisGeometry& a = geometry.axes[axis];
        vars.SetNumber(AxisKey(axis, "A"), a.a);
        vars.SetNumber(AxisKey(axis, "Alpha"), a.alphaDeg);
        vars.SetNumber(AxisKey(axis, "D"), a.d);
        vars.SetNumber(AxisKey(axis, "Theta"), a.thetaOffsetDeg);
        // Line-counting encoders, the first kind, are written as before there were others.
        if (a.encoder != EncoderKind::Lines)
            vars.SetNumber(AxisKey(axis, "Encoder"), static_cast<double>(a.encoder));
        vars.SetNumber(AxisKey(axis, "Resolution"), a.resolution);
        vars.SetNumber(AxisKey(axis, "Direction"), a.direction);
        vars.SetNumber(AxisKey(axis, "LowerLimit"), a.lowerLimit);
        vars.SetNumber(AxisKey(axis, "UpperLimit"), a.upperLimit);
    }
    return vars;
}

// Splits the types in the same way as ProbeGeometryFromVars: contact sensors, type 1, and
// everything else as a scanner. The two have to be changed together.
uint32_t EngineOfSensorType(uint8_t sensorType)
{
    if (IsContactSensor(sensorType)) return ENGINE_CONTACT_PROBE;
    if (sensorType == 1) return ENGINE_NON_CONTACT_PROBE;
    return ENGINE_SCANNER_PROBE;
}

ResultCode ProbeGeometryFromVars(const VarsBlock& vars, ProbeGeometry& geometry, std::string& error)
{
    VarsReader reader(vars, "probe specs");
    ProbeGeometry result;
    result.sensorType =
        static_cast<uint8_t>(reader.Integer(KeyOf(vars, "SensorType", "Type"), 0, kMaxSensorType));
    // These values are read only for their range check and then dropped. ProbeCommonDataFromVars
    // reads the same keys without reporting errors, so bad values there show up through the
    // failure of this function.
    reader.IntegerOr(KeyOf(vars, "NumberOfReadings", "NumberOfDataPerEvent"), 1, 1, 8);
    reader.IntegerOr("EventManagement", 0, 0, 255);
    reader.IntegerOr(KeyOf(vars, "ProbeManagement", "ProbeManagementCategory"), 0, 0, 255);
    reader.IntegerOr("DelayBetweenReadings", 0, 0, 65535);
    reader.IntegerOr("PLOC", 0, 0, 255);
    reader.IntegerOr("PCOD", 0, 0, 255);
    result.expansionCoefficient = reader.NumberOr("ExpansionCoefficient", 0.0, -1e-3, 1e-3);
    // Checked before branching, because a sensor type that failed to read must not choose the keys
    // that follow.
    if (!reader.Ok()) {
        error = reader.Error();
        return kInvalidSpecs;
    }
    if (IsContactSensor(result.sensorType)) {
        // For contact sensors the sideways offsets may be missing and count as 0, but the length
        // and diameter must be given.
        const double dx = reader.NumberOr("Dx", 0.0, -kMaxProbeLength, kMaxProbeLength);
        const double dy = reader.NumberOr("Dy", 0.0, -kMaxProbeLength, kMaxProbeLength);
        const double dz = reader.Number("Dz", -kMaxProbeLength, kMaxProbeLength);
        result.diameter = reader.Number("Diameter", 0.0, kMaxProbeLength);
        result.mount.translation = Eigen::Vector3d(dx, dy, dz);
        result.values = {dx, dy, dz, result.diameter};
    } else if (result.sensorType == 1) {
        // The list keeps a fixed order: "Dz", the twelve beam values in the order of kBeamKeys,
        // then the diameter, 14 values in all. The mount below relies on "Dz" being first.
        result.values.push_back(reader.Number("Dz", -kMaxProbeLength, kMaxProbeLength));
        for (const char* key : kBeamKeys)
            result.values.push_back(reader.NumberOr(key, 0.0, -kMaxProbeLength, kMaxProbeLength));
        result.diameter = reader.Number("BDiameter", 0.0, kMaxProbeLength);
        result.values.push_back(result.diameter);
        result.mount.translation = Eigen::Vector3d(0.0, 0.0, result.values.front());
    } else {
        // Scanners need all three offsets, while the angles default to 0. Only this kind gets a
        // rotated mount, and its diameter is not read.
        const double dx = reader.Number("Dx", -kMaxProbeLength, kMaxProbeLength);
        const double dy = reader.Number("Dy", -kMaxProbeLength, kMaxProbeLength);
        const double dz = reader.Number("Dz", -kMaxProbeLength, kMaxProbeLength);
        const double rx = reader.NumberOr("RX", 0.0, -kMaxAngle, kMaxAngle);
        const double ry = reader.NumberOr("RY", 0.0, -kMaxAngle, kMaxAngle);
        const double rz = reader.NumberOr("RZ", 0.0, -kMaxAngle, kMaxAngle);
        result.mount = Frame::FromXyzRxRyRz(dx, dy, dz, rx, ry, rz);
        result.values = {dx, dy, dz, rx, ry, rz};
    }
    if (!reader.Ok()) {
        error = reader.Error();
        return kInvalidSpecs;
    }
    geometry = std::move(result);
    return kOk;
}

// Fills the record as far as the vars allow and ignores the reader's errors. The preset bValid of
// 1 is therefore no verdict; callers replace it with the result of ProbeGeometryFromVars.
sProbeCommonData ProbeCommonDataFromVars(const VarsBlock& vars)
{
    VarsReader reader(vars, "probe specs");
    sProbeCommonData data;
    data.bValid = 1;
    data.Version = 1;
    data.Type =
        static_cast<uint8_t>(reader.IntegerOr(KeyOf(vars, "SensorType", "Type"), 0, 0, kMaxSensorType));
    data.ProbeManagementCategory = static_cast<uint8_t>(
        reader.IntegerOr(KeyOf(vars, "ProbeManagement", "ProbeManagementCategory"), 0, 0, 255));
    data.EventManagement = static_cast<uint8_t>(reader.IntegerOr("EventManagement", 0, 0, 255));
    data.NumberOfDataPerEvent = static_cast<uint8_t>(
        reader.IntegerOr(KeyOf(vars, "NumberOfReadings", "NumberOfDataPerEvent"), 1, 1, 8));
    data.DelayBetweenReadings = static_cast<uint16_t>(reader.IntegerOr("DelayBetweenReadings", 0, 0, 65535));
    platform::WriteAnsiField(reader.TextOr("Description", ""), FieldOf(data.Description));
    data.PLOC = static_cast<uint8_t>(reader.IntegerOr("PLOC", 0, 0, 255));
    data.PCOD = static_cast<uint8_t>(reader.IntegerOr("PCOD", 0, 0, 255));
    platform::WriteAnsiField(reader.TextOr("SerialNumber", ""), FieldOf(data.szSerialNumber));
    data.byHardwareVersion = static_cast<uint8_t>(reader.IntegerOr("HardwareVersion", 0, 0, 255));
    data.dwFirmwareVersion = static_cast<uint32_t>(reader.IntegerOr("FirmwareVersion", 0, 0, 0xFFFFFFFF));
    data.dwFlags = static_cast<uint32_t>(reader.IntegerOr("Flags", 0, 0, 0xFFFFFFFF));
    return data;
}

}  // namespace kinematics
