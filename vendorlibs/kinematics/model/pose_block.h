#pragma once
// The solver's outputs in the byte layouts of the machine-state record's position
// record, so that a mover copies them without knowing the solver.
//
// Kinematic state 1 (512 bytes, position record 21152 for the current sample):
//   float64 joint angle in radians per axis, axis 1 first; the rest zero. Clients
//   and the mover read the angles there in radians; the solver keeps degrees.
// Kinematic state 2 (512 bytes, position record 21664):
//   float64 standard deviation in degrees per axis over the sample's readings at
//   offsets 0 to 63; uint32 reading count at 64; the rest zero.
// Solver frame (96 bytes): the frame's axes (9 float64, see frame.h), then its
//   origin (3 float64).
// Solved-pose block (1,128 bytes, position record 21148 for the current sample,
//   8740 and 9868 for the scanner stripe's poses): uint32 solved flag 1 at 0, state 1
//   at 4, state 2 at 516, the arm frame's origin (3 float64) at 1028 and axes
//   (9 float64) at 1052, uint32 time stamp at 1124.
// Probe position (position record 22276, 3 float64) and orientation (22300,
//   9 float64, the probe frame's axes).

#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>

#include "vendorlibs/kinematics/base/frame.h"
#include "vendorlibs/kinematics/base/solved_pose.h"

namespace kinematics {

inline constexpr std::size_t kKinematicStateBytes = 512;
// Angles leave the library in radians (state 1, the assembly data's joint limits).
inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
inline constexpr std::size_t kSolverFrameBytes = 96;
inline constexpr std::size_t kSolvedPoseBlockBytes = 1128;

void WriteKinematicState1(const JointState& joints, std::span<std::byte, kKinematicStateBytes> bytes);
void WriteKinematicState2(const JointState& joints, std::span<std::byte, kKinematicStateBytes> bytes);
// Reads the joint angles back from state 1 into degrees (axisCount at most 8).
JointState ReadKinematicState1(std::span<const std::byte, kKinematicStateBytes> bytes, uint32_t axisCount);

void WriteSolverFrame(const Frame& frame, std::span<std::byte, kSolverFrameBytes> bytes);
Frame ReadSolverFrame(std::span<const std::byte, kSolverFrameBytes> bytes);

void WriteSolvedPoseBlock(const SolvedPose& pose, uint32_t timeStamp,
                          std::span<std::byte, kSolvedPoseBlockBytes> bytes);
void WriteProbePosition(const Frame& probeFrame, std::span<std::byte, 24> position,
                        std::span<std::byte, 72> orientation);

}  // namespace kinematics
