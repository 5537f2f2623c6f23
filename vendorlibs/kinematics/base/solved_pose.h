#pragma once
// What a solver hands out for a sample: the joint angles and their spread over the
// sample's readings, and the solved frames of the flange and the probe. The model's
// byte layouts (pose_block.h) write these; the solvers (solver.h) fill them.

#include <array>
#include <cstdint>

#include "vendorlibs/kinematics/base/arm_geometry.h"
#include "vendorlibs/kinematics/base/frame.h"

namespace kinematics {

struct JointState {
    uint32_t axisCount = 0;
    uint32_t readingCount = 0;
    std::array<double, kMaxAxes> anglesDeg{};             // mean over the readings
    std::array<double, kMaxAxes> standardDeviationDeg{};  // over the readings
};

struct SolvedPose {
    JointState joints;
    Frame armFrame;    // the probe mount (flange) in the measuring frame
    Frame probeFrame;  // the probe (tip or sensor) in the measuring frame
};

}  // namespace kinematics
