#pragma once
// Least-squares solvers of probe calibration, pure functions over arm poses.
//  - CalibrateFixedTip: a contact probe whose tip rests in one fixed point (a cone)
//    while the arm takes many poses. Every flange frame F_i = (R_i, p_i) then
//    satisfies R_i t + p_i = P; the stacked linear system gives the tip offset t in
//    the flange frame and the fixed point P.
//  - CalibrateScannerOnSphere: a scanner that scans a sphere from several poses.
//    With the scanner's mount rotation known, Gauss-Newton finds its mount offset,
//    the sphere's centre and (unless its diameter is known) its radius so that
//    every measured point lies on the sphere.

#include <span>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "vendorlibs/kinematics/base/frame.h"
#include "vendorlibs/kinematics/result.h"

namespace kinematics {

struct FixedTipSolution {
    Eigen::Vector3d tipOffset = Eigen::Vector3d::Zero();   // in the flange frame
    Eigen::Vector3d fixedPoint = Eigen::Vector3d::Zero();  // in the measuring frame
    double residualRms = 0.0;                              // of the tip positions around the fixed point, mm
    double maxDeviation = 0.0;                             // mm
};

// kBadInputData when fewer than 3 poses are given or the poses do not turn the
// probe about two different axes (the tip is then not determined).
ResultCode CalibrateFixedTip(std::span<const Frame> flangeFrames, FixedTipSolution& solution,
                             std::string& error);

struct SphereScan {
    Frame flange;                               // the arm's flange frame of the scan
    std::vector<Eigen::Vector3d> sensorPoints;  // points in the scanner's coordinates
};

struct ScannerMountSolution {
    Eigen::Vector3d mountOffset = Eigen::Vector3d::Zero();   // the scanner origin in the flange frame
    Eigen::Vector3d sphereCentre = Eigen::Vector3d::Zero();  // in the measuring frame
    double radius = 0.0;
    double residualRms = 0.0;  // of the points' distances to the sphere, mm
};

inline constexpr int kMaxScannerCalibrationIterations = 50;

// kBadInputData for too few points or poses that do not determine the offset;
// kTimeout when the iteration did not converge (the solution is still the last
// estimate).
ResultCode CalibrateScannerOnSphere(std::span<const SphereScan> scans, const Eigen::Matrix3d& mountRotation,
                                    const Eigen::Vector3d& initialOffset, double knownDiameter,
                                    ScannerMountSolution& solution, std::string& error);

}  // namespace kinematics
