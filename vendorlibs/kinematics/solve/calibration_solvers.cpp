/*
 * Finds where a probe sits on the arm's flange by least squares over many poses. The fixed-tip
 * case is linear and solved in one step. The scanner case is not: a linear sphere fit supplies the
 * starting centre and radius, and Gauss-Newton steps then refine these together with the mount
 * offset. Each solve is preceded by the same rank test, which turns poses that leave an unknown
 * open into an error instead of an arbitrary answer.
 */
#include "vendorlibs/kinematics/solve/calibration_solvers.h"

#include <cmath>

#include <Eigen/Dense>

#include "platform/format.h"

namespace kinematics {

namespace {

// Singular values below this fraction of the largest one mean an undetermined unknown.
constexpr double kRankTolerance = 1e-7;
// Compared with the length of the whole step, over offset, centre and, when fitted, radius.
constexpr double kConvergedStep = 1e-9;  // mm

// Eigen sorts singular values in falling order, so the last is the smallest. There are only as
// many as the shorter side of the matrix, so the test means something only with at least as many
// rows as unknowns; the callers' minimum counts ensure that. A matrix of zeros fails, as 0 is not
// greater than 0.
bool FullRank(const Eigen::JacobiSVD<Eigen::MatrixXd>& svd)
{
    const auto& values = svd.singularValues();
    return values.size() > 0 && values(values.size() - 1) > kRankTolerance * values(0);
}

// Linear sphere fit: |x|^2 = 2 c.x + (r^2 - |c|^2).
bool FitSphere(const std::vector<Eigen::Vector3d>& points, Eigen::Vector3d& centre, double& radius)
{
    Eigen::MatrixXd a(static_cast<Eigen::Index>(points.size()), 4);
    Eigen::VectorXd b(static_cast<Eigen::Index>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto row = static_cast<Eigen::Index>(i);
        a.block<1, 3>(row, 0) = 2.0 * points[i].transpose();
        a(row, 3) = 1.0;
        b(row) = points[i].squaredNorm();
    }
    // Points in one plane make the columns dependent and are refused by the rank test, since many
    // spheres pass through a single circle.
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
    if (!FullRank(svd)) return false;
    const Eigen::Vector4d x = svd.solve(b);
    centre = x.head<3>();
    // The fourth unknown is r^2 - |c|^2, so adding |c|^2 gives the squared radius. For centre (3,
    // 0, 0) and radius 5 it is 25 - 9 = 16, and 16 + 9 = 25 leads back to 5.
    const double squared = x(3) + centre.squaredNorm();
    if (squared <= 0.0) return false;
    radius = std::sqrt(squared);
    return true;
}

}  // namespace

ResultCode CalibrateFixedTip(std::span<const Frame> flangeFrames, FixedTipSolution& solution,
                             std::string& error)
{
    const std::size_t count = flangeFrames.size();
    // Two poses give six equations for six unknowns but are still not enough: the turn between
    // them has an axis, and the tip can slide along it unnoticed.
    if (count < 3) {
        error = platform::Format("%zu poses are too few to find the tip (at least 3)", count);
        return kBadInputData;
    }
    Eigen::MatrixXd a(static_cast<Eigen::Index>(3 * count), 6);
    Eigen::VectorXd b(static_cast<Eigen::Index>(3 * count));
    for (std::size_t i = 0; i < count; ++i) {
        const auto row = static_cast<Eigen::Index>(3 * i);
        // Three rows per pose state R t - P = -p, with the tip offset t in columns 0 to 2 and the
        // fixed point P in columns 3 to 5.
        a.block<3, 3>(row, 0) = flangeFrames[i].rotation;
        a.block<3, 3>(row, 3) = -Eigen::Matrix3d::Identity();
        b.segment<3>(row) = -flangeFrames[i].translation;
    }
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
    // If the poses turn about z only, for example, the z of the tip and of the fixed point can
    // shift together without changing an equation.
    if (!FullRank(svd)) {
        error = "the poses do not turn the probe about two different axes; its tip is not determined";
        return kBadInputData;
    }
    const Eigen::VectorXd x = svd.solve(b);
    FixedTipSolution result;
    result.tipOffset = x.head<3>();
    result.fixedPoint = x.tail<3>();
    double squares = 0.0;
    for (const Frame& frame : flangeFrames) {
        const double deviation = (frame * result.tipOffset - result.fixedPoint).norm();
        squares += deviation * deviation;
        result.maxDeviation = std::max(result.maxDeviation, deviation);
    }
    result.residualRms = std::sqrt(squares / static_cast<double>(count));
    solution = result;
    return kOk;
}

ResultCode CalibrateScannerOnSphere(std::span<const SphereScan> scans, const Eigen::Matrix3d& mountRotation,
                                    const Eigen::Vector3d& initialOffset, double knownDiameter,
                                    ScannerMountSolution& solution, std::string& error)
{
    // A diameter of 0 or less means unknown: the radius becomes the seventh unknown. At least 9
    // points are then needed with a known diameter and 10 without.
    const bool fitRadius = knownDiameter <= 0.0;
    const Eigen::Index unknowns = fitRadius ? 7 : 6;
    std::size_t pointCount = 0;
    for (const SphereScan& scan : scans) pointCount += scan.sensorPoints.size();
    if (pointCount < static_cast<std::size_t>(unknowns) + 3) {
        error = platform::Format("%zu scanned points are too few to calibrate the scanner", pointCount);
        return kBadInputData;
    }

    ScannerMountSolution estimate;
    estimate.mountOffset = initialOffset;
    // Captures the estimate by reference, so each call uses the mount offset as last updated. The
    // rotation stays as given.
    const auto measured = [&](const SphereScan& scan, const Eigen::Vector3d& point) {
        return scan.flange * (mountRotation * point + estimate.mountOffset);
    };
    std::vector<Eigen::Vector3d> points;
    points.reserve(pointCount);
    for (const SphereScan& scan : scans)
        for (const Eigen::Vector3d& point : scan.sensorPoints) points.push_back(measured(scan, point));
    if (!FitSphere(points, estimate.sphereCentre, estimate.radius)) {
        error = "the scanned points do not lie on a sphere";
        return kBadInputData;
    }
    // The fit above is still needed for the centre; only its radius gives way to the known one.
    if (!fitRadius) estimate.radius = knownDiameter / 2.0;

    bool converged = false;
    for (int iteration = 0; iteration < kMaxScannerCalibrationIterations && !converged; ++iteration) {
        Eigen::MatrixXd jacobian(static_cast<Eigen::Index>(pointCount), unknowns);
        Eigen::VectorXd residuals(static_cast<Eigen::Index>(pointCount));
        Eigen::Index row = 0;
        for (const SphereScan& scan : scans) {
            for (const Eigen::Vector3d& point : scan.sensorPoints) {
                const Eigen::Vector3d fromCentre = measured(scan, point) - estimate.sphereCentre;
                const double distance = fromCentre.norm();
                // A point exactly on the centre has no direction; an arbitrary unit vector avoids
                // dividing by zero.
                const Eigen::Vector3d direction =
                    distance > 0.0 ? Eigen::Vector3d(fromCentre / distance) : Eigen::Vector3d::UnitX();
                residuals(row) = distance - estimate.radius;
                // Derivatives of the distance to the sphere's surface: moving the offset acts
                // through the flange rotation, moving the centre acts directly with opposite sign,
                // and a larger radius lowers each residual one for one.
                jacobian.block<1, 3>(row, 0) = direction.transpose() * scan.flange.rotation;
                jacobian.block<1, 3>(row, 3) = -direction.transpose();
                if (fitRadius) jacobian(row, 6) = -1.0;
                ++row;
            }
        }
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(jacobian, Eigen::ComputeThinU | Eigen::ComputeThinV);
        // If every scan has the same flange rotation, a shift of the offset and a matching shift
        // of the centre cancel out, and the columns become dependent.
        if (!FullRank(svd)) {
            error =
                "the scans do not determine the scanner's offset (scan the sphere from differently turned "
                "poses)";
            return kBadInputData;
        }
        const Eigen::VectorXd step = svd.solve(-residuals);
        estimate.mountOffset += step.head<3>();
        estimate.sphereCentre += step.segment<3>(3);
        if (fitRadius) estimate.radius += step(6);
        // Tested after the step is applied, so the final small step is part of the result.
        converged = step.norm() < kConvergedStep;
    }

    // Computed afresh, because the residuals of the loop belong to the estimate before its last
    // step.
    double squares = 0.0;
    for (const SphereScan& scan : scans) {
        for (const Eigen::Vector3d& point : scan.sensorPoints) {
            const double deviation = (measured(scan, point) - estimate.sphereCentre).norm() - estimate.radius;
            squares += deviation * deviation;
        }
    }
    estimate.residualRms = std::sqrt(squares / static_cast<double>(pointCount));
    // Stored before the convergence check, so that a timeout still hands over the last estimate.
    // The earlier error returns leave the caller's solution unchanged.
    solution = estimate;
    if (!converged) {
        error = platform::Format("the scanner calibration did not converge in %d iterations",
                                 kMaxScannerCalibrationIterations);
        return kTimeout;
    }
    return kOk;
}

}  // namespace kinematics
