// The solver's inputs and outputs in the byte layout of the machine-state record's
// position record (22,544 bytes).

#include "vendorlibs/kinematics/model/pose_block.h"

#include <cstring>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "movers/machine_state.h"
#include "vendorlibs/kinematics/solve/arm_sample.h"

namespace {

using namespace kinematics;

constexpr std::size_t kPositionRecordBytes = 22544;
constexpr std::size_t kSampleBlock = 4;      // the arm sample block: a 32-bit word, then the sample
constexpr std::size_t kCurrentPose = 21148;  // the solved-pose block of the current sample
// Follows directly on the 4-byte time stamp at 22272. Its three doubles end at 22300, where the
// nine doubles of the orientation begin, and those end at 22372.
constexpr std::size_t kProbePosition = 22276;
constexpr std::size_t kProbeOrientation = 22300;

// Copies the bytes out instead of casting the pointer, because offsets such as 22276 are not
// multiples of 8 and a double there is misaligned. The offset is not checked against the record
// size, so the caller must keep offset + sizeof(T) inside it.
template <class T>
T At(const std::vector<std::byte>& record, std::size_t offset)
{
    T value;
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}

// Gives every axis its own angle and spread, so a swapped or shifted slot shows up: axis 0 is at
// -25.5 degrees, axis 2 at -5.5 and axis 6 at 34.5.
SolvedPose SomePose()
{
    SolvedPose pose;
    pose.joints.axisCount = 7;
    pose.joints.readingCount = 4;
    for (std::size_t k = 0; k < 7; ++k) {
        pose.joints.anglesDeg[k] = 10.0 * static_cast<double>(k) - 25.5;
        pose.joints.standardDeviationDeg[k] = 0.001 * static_cast<double>(k + 1);
    }
    // Quarter turns leave only entries near 0, 1 or -1 in the rotation, and their signs tell a
    // matrix from its transpose.
    pose.armFrame = Frame::FromXyzRxRyRz(100.0, 200.0, 300.0, 0.0, 90.0, 0.0);
    pose.probeFrame = Frame::FromXyzRxRyRz(-1.0, -2.0, -3.0, 90.0, 0.0, 0.0);
    return pose;
}

TEST(PositionRecord, SolvedPoseLandsAtTheRecordOffsets)
{
    // The 0xCC fill makes untouched bytes recognisable, both for the checks at the block borders
    // and to show that zeros were really written.
    std::vector<std::byte> record(kPositionRecordBytes, std::byte{0xCC});
    const SolvedPose pose = SomePose();
    WriteSolvedPoseBlock(pose, 123456, std::span(record).subspan<kCurrentPose, kSolvedPoseBlockBytes>());
    WriteProbePosition(pose.probeFrame, std::span(record).subspan<kProbePosition, 24>(),
                       std::span(record).subspan<kProbeOrientation, 72>());

    EXPECT_EQ(At<uint32_t>(record, 21148), 1u);  // solved flag
    for (std::size_t k = 0; k < 7; ++k) {
        // Joint angles in radians, their spread as the solver keeps it.
        EXPECT_DOUBLE_EQ(At<double>(record, 21152 + 8 * k), pose.joints.anglesDeg[k] * std::numbers::pi / 180)
            << k;
        EXPECT_EQ(At<double>(record, 21664 + 8 * k), pose.joints.standardDeviationDeg[k]) << k;
    }
    // The eighth angle slot held 0xCC before, so a zero here means the writer clears slots beyond
    // axisCount.
    EXPECT_EQ(At<double>(record, 21152 + 8 * 7), 0.0);  // unused axes are zero
    EXPECT_EQ(At<uint32_t>(record, 21664 + 64), 4u);    // readings of the sample
    EXPECT_EQ(At<double>(record, 22176), 100.0);        // arm frame origin
    EXPECT_EQ(At<double>(record, 22192), 300.0);
    // The orientation is stored axis by axis, three doubles each: +16 is the Z component of the X
    // axis, +48 the X component of the Z axis. Stored row by row, the two signs would be
    // exchanged.
    EXPECT_NEAR(At<double>(record, 22200 + 16), -1.0, 1e-15);  // arm frame X axis turned onto -Z
    EXPECT_NEAR(At<double>(record, 22200 + 48), 1.0, 1e-15);   // Z axis onto X
    EXPECT_EQ(At<uint32_t>(record, 22272), 123456u);           // time stamp
    EXPECT_EQ(At<double>(record, 22276), -1.0);                // probe position
    EXPECT_EQ(At<double>(record, 22292), -3.0);
    EXPECT_NEAR(At<double>(record, 22300 + 64), 0.0, 1e-15);  // probe direction K after Rx(90): (0, -1, 0)
    EXPECT_NEAR(At<double>(record, 22300 + 56), -1.0, 1e-15);
    EXPECT_EQ(record[kCurrentPose - 1], std::byte{0xCC});  // nothing written before the block
    EXPECT_EQ(record[22372], std::byte{0xCC});             // nor behind the probe orientation

    // The state starts 4 bytes into the block, behind the solved flag. The axis count is passed
    // in, and the radians come back as degrees, hence the small tolerance.
    const JointState back =
        ReadKinematicState1(std::span<const std::byte>(record).subspan<21152, kKinematicStateBytes>(), 7);
    for (std::size_t k = 0; k < 7; ++k) EXPECT_NEAR(back.anglesDeg[k], pose.joints.anglesDeg[k], 1e-12) << k;
}

TEST(PositionRecord, FitsTheMoversRecord)
{
    // The movers' record is packed: it is reached through bytes, never through references to its fields.
    sPositionRecord record{};
    // The fixed extent lets the compiler reject a subspan below that would run past the end of the
    // record.
    const std::span<std::byte, sizeof(sPositionRecord)> bytes =
        std::as_writable_bytes(std::span<sPositionRecord, 1>(&record, 1));
    const SolvedPose pose = SomePose();
    WriteSolvedPoseBlock(pose, 99,
                         bytes.subspan<offsetof(sPositionRecord, stCurrentPose), kSolvedPoseBlockBytes>());
    WriteProbePosition(pose.probeFrame, bytes.subspan<offsetof(sPositionRecord, dProbePosition), 24>(),
                       bytes.subspan<offsetof(sPositionRecord, dProbeOrientation), 72>());
    const std::vector<std::byte> copy(bytes.begin(), bytes.end());
    const std::size_t current = offsetof(sPositionRecord, stCurrentPose);
    EXPECT_EQ(At<uint32_t>(copy, current + offsetof(sSolvedPose, dwSolved)), 1u);
    EXPECT_EQ(At<uint32_t>(copy, current + offsetof(sSolvedPose, dwTimeStamp)), 99u);
    EXPECT_EQ(At<double>(copy, current + offsetof(sSolvedPose, dPosition) + 8), 200.0);
    EXPECT_DOUBLE_EQ(JointAngle(record.stCurrentPose, 2), pose.joints.anglesDeg[2] * std::numbers::pi / 180);
    EXPECT_EQ(At<double>(copy, offsetof(sPositionRecord, dProbePosition) + 16), -3.0);
}

TEST(PositionRecord, ArmSampleBlockLayout)
{
    std::vector<std::byte> record(kPositionRecordBytes, std::byte{0});
    ArmSample sample;
    // First, middle and last reading together pin both strides: 12 bytes per reading and 96 per
    // row of eight.
    sample.readings[0][0] = {-123456, 0, 0};
    sample.readings[2][5] = {987654, -300, 400};
    sample.readings[7][7] = {42, 1, -1};
    // The top bit is set and all four bytes differ, so sign or byte order mistakes would change
    // the value.
    sample.timeStamp = 0xA1B2C3D4;
    sample.triggerIndex = 77;
    WriteArmSample(sample, std::span(record).subspan<kSampleBlock + 4, kArmSampleBytes>());

    EXPECT_EQ(At<int32_t>(record, 4 + 4), -123456);
    // Reading [2][5] lies at 8 + 192 + 60 = 260, with its two 16-bit values 6 and 8 bytes further
    // on.
    EXPECT_EQ(At<int32_t>(record, 4 + 4 + 96 * 2 + 12 * 5), 987654);
    EXPECT_EQ(At<int16_t>(record, 4 + 4 + 96 * 2 + 12 * 5 + 6), -300);
    EXPECT_EQ(At<int16_t>(record, 4 + 4 + 96 * 2 + 12 * 5 + 8), 400);
    EXPECT_EQ(At<int32_t>(record, 4 + 4 + 96 * 7 + 12 * 7), 42);
    // Eight rows of 96 bytes from offset 8 end at 776.
    EXPECT_EQ(At<uint32_t>(record, 776), 0xA1B2C3D4u);  // TimeStamp of the record
    EXPECT_EQ(At<uint32_t>(record, 780), 77u);          // TriggerIndex

    ArmSample back;
    // The span runs to the end of the record, so input longer than a sample is accepted.
    ASSERT_EQ(ReadArmSample(std::span<const std::byte>(record).subspan(kSampleBlock + 4), back), kOk);
    EXPECT_EQ(back.readings[2][5].count, 987654);
    EXPECT_EQ(back.readings[2][5].interpolation1, -300);
    EXPECT_EQ(back.timeStamp, 0xA1B2C3D4u);
    EXPECT_EQ(back.triggerIndex, 77u);
    // One byte too few must be refused.
    EXPECT_EQ(ReadArmSample(std::span<const std::byte>(record).subspan(0, kArmSampleBytes - 1), back),
              kBadArgument);
}

TEST(PositionRecord, SolverFrameRoundTrips)
{
    // Three different angles and a negative coordinate keep a transposed rotation or exchanged
    // components from passing unnoticed.
    const Frame frame = Frame::FromXyzRxRyRz(5.0, -6.0, 7.0, 10.0, 20.0, 30.0);
    std::array<std::byte, kSolverFrameBytes> bytes{};
    WriteSolverFrame(frame, bytes);
    const Frame back = ReadSolverFrame(bytes);
    EXPECT_TRUE(back.rotation.isApprox(frame.rotation, 1e-15));
    EXPECT_TRUE(back.translation.isApprox(frame.translation, 1e-15));
}

}  // namespace
