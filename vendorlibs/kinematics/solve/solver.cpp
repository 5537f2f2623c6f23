/*
 * Turns the encoder counts of a sample into the frames of the arm and the probe. SolvePose drives
 * the chain: mean counts become joint angles, the angles become the flange frame, an optional
 * extra pose is applied, and the probe mount comes last. Functions that return a code build their
 * result locally and assign the output only on success, so a refused sample leaves the caller's
 * previous pose untouched.
 */
#include "vendorlibs/kinematics/solve/solver.h"

#include <cmath>

#include "platform/format.h"

namespace kinematics {

namespace {

constexpr double kSolverDegToRad = EIGEN_PI / 180.0;

// The transform of one Denavit-Hartenberg link: Rz(theta) Tz(d) Tx(a) Rx(alpha).
Frame LinkFrame(const AxisGeometry& axis, double angleDeg)
{
    // The offset is in degrees, so it is added before the conversion to radians.
    const double theta = (angleDeg + axis.thetaOffsetDeg) * kSolverDegToRad;
    const double alpha = axis.alphaDeg * kSolverDegToRad;
    const double ct = std::cos(theta);
    const double st = std::sin(theta);
    const double ca = std::cos(alpha);
    const double sa = std::sin(alpha);
    Frame link;
    // Eigen's comma initialiser fills row by row: the first three terms are the top row.
    link.rotation << ct, -st * ca, st * sa, st, ct * ca, -ct * sa, 0.0, sa, ca;
    // With theta 90, a 100 and d 50 this gives (0, 100, 50).
    link.translation = Eigen::Vector3d(axis.a * ct, axis.a * st, axis.d);
    return link;
}

}  // namespace

ResultCode SolveJointAngles(const ArmGeometry& arm, const ArmSample& sample, uint32_t axisCount,
                            uint32_t readingCount, const StandardDeviationControl& control,
                            JointState& joints, std::string& error)
{
    if (axisCount != arm.axes.size()) {
        error = platform::Format("the sample has %lu axes, the arm model %zu", axisCount, arm.axes.size());
        return kBadArgument;
    }
    // The count is a divisor below, so zero must be refused.
    if (readingCount == 0 || readingCount > kMaxReadings) {
        error = platform::Format("%lu readings per sample is outside 1 to %lu", readingCount, kMaxReadings);
        return kBadArgument;
    }
    JointState result;
    result.axisCount = axisCount;
    result.readingCount = readingCount;
    for (std::size_t k = 0; k < axisCount; ++k) {
        double sum = 0.0;
        // Counts of 100 and 102 give a mean of 101, squares of 2 and a deviation of sqrt(2 / 2) =
        // 1 count.
        for (std::size_t r = 0; r < readingCount; ++r) sum += sample.readings[r][k].count;
        const double meanCounts = sum / readingCount;
        double squares = 0.0;
        for (std::size_t r = 0; r < readingCount; ++r) {
            const double deviation = sample.readings[r][k].count - meanCounts;
            squares += deviation * deviation;
        }
        const AxisGeometry& axis = arm.axes[k];
        result.anglesDeg[k] = axis.CountsToDegrees(meanCounts);
        // Dividing by the full count gives a single reading a spread of 0 counts. The absolute
        // value drops the sign that an axis's direction may bring in.
        result.standardDeviationDeg[k] = std::abs(axis.CountsToDegrees(std::sqrt(squares / readingCount)));
        // A deviation equal to the threshold passes; the first axis above it ends the solve, with
        // axis 0 reported as A.
        if (control.enabled && result.standardDeviationDeg[k] > control.thresholdDeg) {
            error = platform::Format("axis %c: standard deviation %.5f deg is above %.5f deg",
                                     static_cast<char>('A' + k), result.standardDeviationDeg[k],
                                     control.thresholdDeg);
            return kBadInputData;
        }
    }
    joints = result;
    return kOk;
}

ResultCode ForwardKinematics(const ArmGeometry& arm, std::span<const double> anglesDeg, Frame& flange)
{
    if (anglesDeg.size() < arm.axes.size()) return kBadArgument;
    Frame frame = arm.base;
    // Each link is given in the frame of the link before it, so it multiplies on the right and the
    // axes must run from base to flange.
    for (std::size_t k = 0; k < arm.axes.size(); ++k) frame = frame * LinkFrame(arm.axes[k], anglesDeg[k]);
    flange = frame * arm.flange;
    return kOk;
}

Frame ProbeFrame(const Frame& flange, const ProbeGeometry* probe)
{
    return probe ? flange * probe->mount : flange;
}

ResultCode SolvePose(const ArmGeometry& arm, const ProbeGeometry* probe, const ArmSample& sample,
                     uint32_t axisCount, uint32_t readingCount, const StandardDeviationControl& control,
                     const Frame* extraPose, SolvedPose& pose, std::string& error)
{
    SolvedPose result;
    if (const ResultCode code =
            SolveJointAngles(arm, sample, axisCount, readingCount, control, result.joints, error);
        code != kOk)
        return code;
    // The span is cut to the axes just solved. This step sets no error text of its own.
    if (const ResultCode code = ForwardKinematics(
            arm, std::span<const double>(result.joints.anglesDeg.data(), axisCount), result.armFrame);
        code != kOk)
        return code;
    // The extra pose multiplies on the left, and before the probe step, so that the probe frame is
    // carried along with the arm frame.
    if (extraPose) result.armFrame = *extraPose * result.armFrame;
    result.probeFrame = ProbeFrame(result.armFrame, probe);
    pose = result;
    return kOk;
}

}  // namespace kinematics
