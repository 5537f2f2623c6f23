/*
 * Converts an arm's geometry between a flat block of named numbers and the ArmGeometry value, in
 * both directions. Reading passes one VarsReader through the frames and the axes and asks it at
 * the end whether a read failed, so the single reads carry no checks of their own. Frames are
 * stored as a translation and three angles in degrees, which FrameToVars recovers from the
 * rotation matrix. Both directions build their axis keys with AxisKey, so the names stay the same.
 */
#include "vendorlibs/kinematics/solve/arm_geometry.h"

#include <cmath>

#include <Eigen/Geometry>

#include "platform/format.h"

namespace kinematics {

namespace {

constexpr double kDegToRad = EIGEN_PI / 180.0;
constexpr double kMaxLength = 100000.0;  // mm
constexpr double kMaxAngle = 3600.0;     // degrees

// Axes count from 0 in the code but from 1 in the keys: axis 0 with the name A gives Axis1.A.
std::string AxisKey(std::size_t axis, const char* name)
{
    return platform::Format("Axis%zu.%s", axis + 1, name);
}

}  // namespace

Frame FrameFromVars(VarsReader& reader, const std::string& prefix)
{
    // A missing key reads as 0, so a prefix with no keys at all gives a frame without shift or
    // turn. The limit applies to both signs.
    const auto value = [&](const char* name, double limit) {
        return reader.NumberOr(prefix + "." + name, 0.0, -limit, limit);
    };
    return Frame::FromXyzRxRyRz(value("X", kMaxLength), value("Y", kMaxLength), value("Z", kMaxLength),
                                value("RX", kMaxAngle), value("RY", kMaxAngle), value("RZ", kMaxAngle));
}

void FrameToVars(const Frame& frame, const std::string& prefix, VarsBlock& vars)
{
    // Fixed-axis x, y, z angles of R = Rz(c) Ry(b) Rx(a).
    const Eigen::Matrix3d& r = frame.rotation;
    // In this product r(2, 0) is -sin(b). Rounding can push it just past 1, where asin gives NaN,
    // hence the clamp. The result lies within -90 to 90 degrees, so a turn of 100 about y comes
    // back as 80 with RX and RZ each half a turn: other numbers, same rotation.
    const double b = std::asin(std::clamp(-r(2, 0), -1.0, 1.0));
    double a = 0.0;
    double c = 0.0;
    if (std::abs(std::cos(b)) > 1e-12) {
        a = std::atan2(r(2, 1), r(2, 2));
        c = std::atan2(r(1, 0), r(0, 0));
    } else {
        // With b at 90 or -90 degrees the x and z turns share one axis and only their combination
        // is defined. RX stays 0 and RZ takes the whole turn, read from the two entries that do
        // not vanish there.
        c = std::atan2(-r(0, 1), r(1, 1));
    }
    vars.SetNumber(prefix + ".X", frame.translation.x());
    vars.SetNumber(prefix + ".Y", frame.translation.y());
    vars.SetNumber(prefix + ".Z", frame.translation.z());
    vars.SetNumber(prefix + ".RX", a / kDegToRad);
    vars.SetNumber(prefix + ".RY", b / kDegToRad);
    vars.SetNumber(prefix + ".RZ", c / kDegToRad);
}

ResultCode ArmGeometryFromVars(const VarsBlock& vars, ArmGeometry& geometry, std::string& error)
{
    VarsReader reader(vars, "arm specs");
    ArmGeometry result;
    const auto axisCount = static_cast<std::size_t>(reader.Integer("AxisCount", 0, kMaxAxes));
    result.base = FrameFromVars(reader, "Base");
    result.flange = FrameFromVars(reader, "Flange");
    // Stops at the first axis with a failed read; the check after the loop then reports it. With
    // an axis count of 0 the loop is skipped and the geometry has no axes.
    for (std::size_t axis = 0; axis < axisCount && reader.Ok(); ++axis) {
        AxisGeometry geometryOfAxis;
        geometryOfAxis.a = reader.Number(AxisKey(axis, "A"), -kMaxLength, kMaxLength);
        geometryOfAxis.alphaDeg = reader.Number(AxisKey(axis, "Alpha"), -kMaxAngle, kMaxAngle);
        geometryOfAxis.d = reader.Number(AxisKey(axis, "D"), -kMaxLength, kMaxLength);
        geometryOfAxis.thetaOffsetDeg = reader.Number(AxisKey(axis, "Theta"), -kMaxAngle, kMaxAngle);
        // The permitted range runs from the first to the last kind, so a kind added after RawAngle
        // needs a new upper bound here.
        geometryOfAxis.encoder = static_cast<EncoderKind>(reader.IntegerOr(
            AxisKey(axis, "Encoder"), static_cast<int64_t>(EncoderKind::Lines),
            static_cast<int64_t>(EncoderKind::Lines), static_cast<int64_t>(EncoderKind::RawAngle)));
        // The encoder kind must be read before the resolution, because it decides the upper bound:
        // 2^29 for a raw angle, 16383 for lines.
        const uint32_t maxResolution =
            geometryOfAxis.encoder == EncoderKind::RawAngle ? kZtEncoderCountsPerTurn : kMaxEncoderResolution;
        geometryOfAxis.resolution =
            static_cast<uint32_t>(reader.Integer(AxisKey(axis, "Resolution"), 1, maxResolution));
        const int64_t direction = reader.IntegerOr(AxisKey(axis, "Direction"), 1, -1, 1);
        // The range -1 to 1 lets 0 through, which would turn every count into angle 0, so it is
        // refused separately.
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
    // The caller's geometry is replaced only here, so it keeps its old value on every error
    // return.
    geometry = std::move(result);
    return kOk;
}

VarsBlock ArmGeometryToVars(const ArmGeometry& geometry)
{
    VarsBlock vars;
    // Values go out in the units of the fields, without conversion. The axis count must match the
    // axes written below, since ArmGeometryFromVars reads exactly that many.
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

}  // namespace kinematics
