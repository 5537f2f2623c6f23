/*
 * Turns joint angles into the encoder counts an arm would report, and finds the joint angles for a
 * wanted flange frame. The inverse solution has no closed formula: SolveAnglesForFlange runs
 * ForwardKinematics again and again and steps along a numerical Jacobian of PoseError until the
 * error is small enough. Angles pass between the functions in degrees, while the solver works in
 * radians inside.
 */
#include "sim/specs/arm_poses.h"

#include <cmath>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "vendorlibs/kinematics/solve/solver.h"

namespace sim::specs {

namespace {

constexpr double kDegToRad = EIGEN_PI / 180.0;
constexpr int kMaxIterations = 200;

// Position and rotation error of `frame` towards `target` (rotation as a rotation vector).
Eigen::Matrix<double, 6, 1> PoseError(const kinematics::Frame& frame, const kinematics::Frame& target)
{
    Eigen::Matrix<double, 6, 1> error;
    error.head<3>() = target.translation - frame.translation;
    // The turn that takes the frame's rotation to the target's when applied from the left, so its
    // axis is given in base axes.
    const Eigen::AngleAxisd turn(target.rotation * frame.rotation.transpose());
    error.tail<3>() = turn.angle() * turn.axis();
    return error;
}

}  // namespace

kinematics::ArmSample SampleForAngles(const kinematics::ArmGeometry& arm, std::span<const double> anglesDeg,
                                      uint32_t readingCount, std::mt19937* noise, double noiseDeg)
{
    kinematics::ArmSample sample;
    // The distribution needs a positive deviation; without noise the 1.0 merely satisfies that, as
    // nothing is drawn from it.
    std::normal_distribution<double> distribution(0.0, noiseDeg > 0.0 ? noiseDeg : 1.0);
    for (uint32_t reading = 0; reading < readingCount && reading < kinematics::kMaxReadings; ++reading) {
        // The shorter of the two lists decides, so an axis without an angle keeps the sample's
        // initial count.
        for (std::size_t axis = 0; axis < arm.axes.size() && axis < anglesDeg.size(); ++axis) {
            double degrees = anglesDeg[axis];
            if (noise && noiseDeg > 0.0) degrees += distribution(*noise);
            const double counts = arm.axes[axis].DegreesToCounts(degrees);
            sample.readings[reading][axis].count = static_cast<int32_t>(std::lround(counts));
        }
    }
    return sample;
}

Eigen::Matrix3d RandomDownwardTilt(std::mt19937& random, double maxTiltDeg)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const Eigen::Vector3d axis = Eigen::Vector3d(unit(random), unit(random), 0.0).normalized();
    const double tilt = maxTiltDeg * std::abs(unit(random)) * EIGEN_PI / 180.0;
    const double spin = unit(random) * EIGEN_PI;
    // Read from the right: spin about the probe's own z, then tilt, then the half turn about x.
    // With no tilt, z ends up as (0, 0, -1).
    return (Eigen::AngleAxisd(EIGEN_PI, Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(tilt, axis) *
            Eigen::AngleAxisd(spin, Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

bool SolveAnglesForFlange(const kinematics::ArmGeometry& arm, const kinematics::Frame& target,
                          std::vector<double>& anglesDeg)
{
    const auto axisCount = static_cast<Eigen::Index>(arm.axes.size());
    // Keeps the given angles as the start of the search and adds zeros for missing axes.
    anglesDeg.resize(arm.axes.size(), 0.0);
    const double damping = 1e-3;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        kinematics::Frame frame;
        if (kinematics::ForwardKinematics(arm, anglesDeg, frame) != kinematics::kOk) return false;
        const Eigen::Matrix<double, 6, 1> error = PoseError(frame, target);
        if (error.head<3>().norm() < 1e-6 && error.tail<3>().norm() < 1e-9) return true;
        Eigen::MatrixXd jacobian(6, axisCount);
        const double stepDeg = 1e-6;
        for (Eigen::Index axis = 0; axis < axisCount; ++axis) {
            std::vector<double> moved = anglesDeg;
            moved[static_cast<std::size_t>(axis)] += stepDeg;
            kinematics::Frame movedFrame;
            kinematics::ForwardKinematics(arm, moved, movedFrame);
            const Eigen::Matrix<double, 6, 1> movedError = PoseError(movedFrame, target);
            // The error shrinks by what the flange moved, so the difference is that motion per
            // radian. An axis 600 mm away moves the flange 1.047e-5 mm in a step of 1e-6 degrees,
            // which gives 600 mm per radian.
            jacobian.col(axis) = (error - movedError) / (stepDeg * kDegToRad);
        }
        // A 6 by 6 system whatever the number of axes. The damping adds 1e-6 to its diagonal,
        // which keeps it solvable where the arm loses a direction of motion.
        const Eigen::MatrixXd normal =
            jacobian * jacobian.transpose() + damping * damping * Eigen::MatrixXd::Identity(6, 6);
        const Eigen::VectorXd step = jacobian.transpose() * normal.ldlt().solve(error);
        for (Eigen::Index axis = 0; axis < axisCount; ++axis)
            anglesDeg[static_cast<std::size_t>(axis)] += step(axis) / kDegToRad;
    }
    // The iterations ran out; anglesDeg holds the last attempt, not the caller's start.
    return false;
}

}  // namespace sim::specs
