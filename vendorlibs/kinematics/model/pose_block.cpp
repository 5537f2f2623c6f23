/*
 * Copies solver results to and from fixed byte layouts with memcpy, converting joint angles
 * between the solver's degrees and the record's radians. WriteSolvedPoseBlock builds its block
 * from the two kinematic state writers plus the arm frame, while the solver frame and probe
 * position have writers of their own. Nothing is kept between calls.
 */
#include "vendorlibs/kinematics/model/pose_block.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kinematics {

namespace {

// The caller must make sure that offset plus size fits, as nothing is checked here. memcpy also
// works where the target is not aligned for a double, such as state 1 at byte 4 of the solved-pose
// block.
void StoreDoubles(std::span<std::byte> bytes, std::size_t offset, std::span<const double> values)
{
    std::memcpy(bytes.data() + offset, values.data(), values.size_bytes());
}

std::array<double, 3> OriginOf(const Frame& frame)
{
    return {frame.translation.x(), frame.translation.y(), frame.translation.z()};
}

}  // namespace

void WriteKinematicState1(const JointState& joints, std::span<std::byte, kKinematicStateBytes> bytes)
{
    std::fill(bytes.begin(), bytes.end(), std::byte{0});
    std::array<double, kMaxAxes> radians{};
    const uint32_t axes = std::min(joints.axisCount, kMaxAxes);
    // 90 degrees is stored as about 1.5708.
    for (uint32_t k = 0; k < axes; ++k) radians[k] = joints.anglesDeg[k] * kRadiansPerDegree;
    StoreDoubles(bytes, 0, std::span<const double>(radians.data(), axes));
}

void WriteKinematicState2(const JointState& joints, std::span<std::byte, kKinematicStateBytes> bytes)
{
    std::fill(bytes.begin(), bytes.end(), std::byte{0});
    StoreDoubles(bytes, 0, std::span<const double>(joints.standardDeviationDeg.data(), joints.axisCount));
    // The count has a fixed place behind the slots of all kMaxAxes axes, however many are in use.
    std::memcpy(bytes.data() + 8 * kMaxAxes, &joints.readingCount, sizeof(uint32_t));
}

// Restores only the axis count and angles; the deviations and reading count of the result keep
// their defaults, since state 1 does not hold them.
JointState ReadKinematicState1(std::span<const std::byte, kKinematicStateBytes> bytes, uint32_t axisCount)
{
    JointState joints;
    joints.axisCount = std::min(axisCount, kMaxAxes);
    std::memcpy(joints.anglesDeg.data(), bytes.data(), sizeof(double) * joints.axisCount);
    for (uint32_t k = 0; k < joints.axisCount; ++k) joints.anglesDeg[k] /= kRadiansPerDegree;
    return joints;
}

void WriteSolverFrame(const Frame& frame, std::span<std::byte, kSolverFrameBytes> bytes)
{
    StoreDoubles(bytes, 0, frame.ToExchange());
}

Frame ReadSolverFrame(std::span<const std::byte, kSolverFrameBytes> bytes)
{
    std::array<double, 12> values{};
    std::memcpy(values.data(), bytes.data(), sizeof(values));
    return Frame::FromExchange(values);
}

void WriteSolvedPoseBlock(const SolvedPose& pose, uint32_t timeStamp,
                          std::span<std::byte, kSolvedPoseBlockBytes> bytes)
{
    std::fill(bytes.begin(), bytes.end(), std::byte{0});
    // The flag is always 1, so call this only for a pose that was solved.
    const uint32_t solved = 1;
    std::memcpy(bytes.data(), &solved, sizeof(solved));
    WriteKinematicState1(pose.joints, bytes.subspan<4, kKinematicStateBytes>());
    WriteKinematicState2(pose.joints, bytes.subspan<516, kKinematicStateBytes>());
    // The parts join without gaps: 4 + 512 = 516, + 512 = 1028, + 24 = 1052, + 72 = 1124, and the
    // 4-byte time stamp ends at 1128.
    StoreDoubles(bytes, 1028, OriginOf(pose.armFrame));
    StoreDoubles(bytes, 1052, pose.armFrame.AxesRowByRow());
    std::memcpy(bytes.data() + 1124, &timeStamp, sizeof(timeStamp));
}

void WriteProbePosition(const Frame& probeFrame, std::span<std::byte, 24> position,
                        std::span<std::byte, 72> orientation)
{
    StoreDoubles(position, 0, OriginOf(probeFrame));
    StoreDoubles(orientation, 0, probeFrame.AxesRowByRow());
}

}  // namespace kinematics
