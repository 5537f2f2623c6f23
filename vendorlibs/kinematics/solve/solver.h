#pragma once
// The solvers: pure functions from a model (arm and probe geometry, values) and a
// sample to a pose. They keep no state between samples.
//  - SolveJointAngles: encoder counts to joint angles, axis by axis with its
//    resolution and direction, averaged over the readings of the sample, with the
//    standard deviation of each axis over those readings.
//  - ForwardKinematics: the probe mount (flange) frame for joint angles: the base
//    frame, then one Denavit-Hartenberg link per axis, then the flange frame.
//  - SolvePose: both, plus the probe frame (flange frame times the probe's mount)
//    and, when given, an extra pose (the arm's base measured by a laser tracker)
//    that carries both frames into the tracker's coordinates.

#include <array>
#include <span>
#include <string>

#include "vendorlibs/kinematics/base/arm_geometry.h"
#include "vendorlibs/kinematics/base/frame.h"
#include "vendorlibs/kinematics/base/probe_geometry.h"
#include "vendorlibs/kinematics/base/solved_pose.h"
#include "vendorlibs/kinematics/result.h"
#include "vendorlibs/kinematics/solve/arm_sample.h"

namespace kinematics {

// With `enabled`, a sample whose standard deviation exceeds the threshold on any
// axis is refused (kBadInputData).
struct StandardDeviationControl {
    bool enabled = false;
    double thresholdDeg = 0.0;
};

// kBadArgument when the axis count is not the geometry's or the reading count is
// not 1 to 8; kBadInputData for a sample above the standard-deviation threshold.
ResultCode SolveJointAngles(const ArmGeometry& arm, const ArmSample& sample, uint32_t axisCount,
                            uint32_t readingCount, const StandardDeviationControl& control,
                            JointState& joints, std::string& error);

// `anglesDeg` holds at least one angle per axis of the geometry (more are ignored);
// fewer give kBadArgument and leave `flange` as it stands.
ResultCode ForwardKinematics(const ArmGeometry& arm, std::span<const double> anglesDeg, Frame& flange);

// The probe frame for a flange frame; without a probe it is the flange frame.
Frame ProbeFrame(const Frame& flange, const ProbeGeometry* probe);

ResultCode SolvePose(const ArmGeometry& arm, const ProbeGeometry* probe, const ArmSample& sample,
                     uint32_t axisCount, uint32_t readingCount, const StandardDeviationControl& control,
                     const Frame* extraPose, SolvedPose& pose, std::string& error);

}  // namespace kinematics
