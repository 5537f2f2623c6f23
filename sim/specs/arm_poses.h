#pragma once
// Poses of a simulated arm: the encoder sample an arm reports for joint angles, and
// joint angles that put its flange at a wanted frame. The simulated arm and the
// tests use them to produce realistic samples (for example a probe tip held in one
// cone for a probe calibration).

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "vendorlibs/kinematics/base/arm_geometry.h"
#include "vendorlibs/kinematics/base/frame.h"
#include "vendorlibs/kinematics/solve/arm_sample.h"

namespace sim::specs {

// The encoder counts of the joint angles (degrees), rounded to whole counts, in
// each of `readingCount` readings. With a generator, each reading of each axis
// also gets a normal noise of `noiseDeg` degrees (standard deviation).
kinematics::ArmSample SampleForAngles(const kinematics::ArmGeometry& arm, std::span<const double> anglesDeg,
                                      uint32_t readingCount = 1, std::mt19937* noise = nullptr,
                                      double noiseDeg = 0.0);

// A rotation that points a probe straight down, then tilts it by up to
// `maxTiltDeg` about a random horizontal axis and spins it about its own axis:
// the poses an operator takes around a fixed point.
Eigen::Matrix3d RandomDownwardTilt(std::mt19937& random, double maxTiltDeg);

// Joint angles (degrees) that put the flange frame at `target`, found by damped
// least squares from the angles given in `anglesDeg` (one per axis). False when
// the target is not reached within 1e-6 mm and 1e-9 rad.
bool SolveAnglesForFlange(const kinematics::ArmGeometry& arm, const kinematics::Frame& target,
                          std::vector<double>& anglesDeg);

}  // namespace sim::specs
