// The scanner's face of the kinematic model library, on the simulated arm's
// specs with its QZ3 scanner probe.
#include "movers/scanning/scanner_kinetra_kinematics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "sim/specs/arm_poses.h"
#include "sim/specs/simulated_arm_specs.h"
#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/model/pose_block.h"

namespace {

using namespace kinematics;

// Holds a model prepared with the scanner probe and the adapter under test on top of it. Tests put
// the same arm sample to both and compare: the adapter gets it as a block of bytes, the model as a
// structure. Members are built in the order of declaration, so the clock has to stay before the
// model and the model before the adapter.
class ScannerKinetraKinematicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: specs first, then the assembly and probe chosen from them, then the
        // models of that choice. A fatal failure here keeps the test body from running.
        ASSERT_EQ(m_model.InitUsingSpecsBlob(m_specs.userSpecs), 0u) << m_model.LastErrorText();
        ASSERT_EQ(m_model.SelectAssemblyUsingIndex(0), kOk);
        ASSERT_EQ(m_model.SelectProbeUsingID(sim::specs::kScannerProbeID), kOk);
        ASSERT_EQ(m_model.InitSubModels(), kOk) << m_model.LastErrorText();
        // Seven joint angles in degrees; the first comes back in radians in the solver state.
        const double angles[] = {30, -45, 60, 90, -30, 45, 15};
        m_sample = sim::specs::SampleForAngles(sim::specs::SimulatedArmGeometry(), angles, 2);
        // Packs the sample into the bytes that Block() hands out, so both paths start from equal
        // input.
        WriteArmSample(m_sample, m_block);
    }
    const uint8_t* Block() const { return reinterpret_cast<const uint8_t*>(m_block.data()); }

    platform::FakeClock m_clock;
    sim::specs::SimulatedArmSpecs m_specs = sim::specs::MakeSimulatedArmSpecs();
    cKinetra m_model{m_clock};
    ArmSample m_sample;
    std::array<std::byte, kArmSampleBytes> m_block{};
    std::vector<const double*> m_solved;
    // The callback keeps the pointer it is given, not the twelve values, so a test can check which
    // matrix was announced.
    cScannerKinetraKinematics m_adapter{m_model, [this](const double* pose) { m_solved.push_back(pose); }};
};

TEST_F(ScannerKinetraKinematicsTest, SolvesArmBlocksAndSensorPoints)
{
    // Twelve doubles describe a frame: nine for the rotation, then the position at indexes 9 to
    // 11.
    std::array<double, 12> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::array<uint8_t, kKinematicStateBytes> state1{}, state2{};
    // The 7 and 2 are the arm info word and the position word, as the latch request further down
    // names them.
    ASSERT_EQ(m_adapter.SolveV2(7, 2, Block(), state1.data(), state2.data(), matrix.data()), kOk);
    // The flange of the solved angles, the library's own answer.
    SolvedPose pose;
    ASSERT_EQ(m_model.SolveV2(7, 2, m_sample, pose), kOk);
    const std::array<double, 12> flange = pose.armFrame.ToExchange();
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(matrix[i], flange[i], 1e-12) << i;
    // Fixed numbers catch a change that shifts the adapter and the model alike, which the
    // comparison above would miss.
    const double golden[3] = {-388.813787942, 413.331429282, 849.107111822};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(matrix[9 + i], golden[i], 1e-6) << i;
    // State 1 holds the joint angles in radians.
    double angleA = 0;
    // The first double of the state is the first joint angle: 30 degrees, about 0.5236 radians.
    std::memcpy(&angleA, state1.data(), sizeof(angleA));
    EXPECT_NEAR(angleA, 30 * kRadiansPerDegree, 1e-6);

    // Sensor points through the scanner's probe model.
    const double points[6] = {0, 0, 150, 10, -5, 120};
    double frame[12] = {};
    double measured[6] = {};
    ASSERT_EQ(m_adapter.SolveProbeModel(matrix.data(), 2, points, frame, measured), kOk);
    Frame probeFrame;
    ASSERT_EQ(m_model.SolveProbeModel(pose.armFrame, probeFrame), kOk);
    for (int p = 0; p < 2; ++p) {
        // Works the result out independently: the probe frame applied to the raw sensor point.
        const Eigen::Vector3d expected =
            probeFrame * Eigen::Vector3d(points[3 * p], points[3 * p + 1], points[3 * p + 2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(measured[3 * p + i], expected[i], 1e-9);
    }
    const double goldenPoint[3] = {-254.451531409, 610.355294338, 857.070253004};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(measured[i], goldenPoint[i], 1e-6) << i;
    // Bit for bit what the model's own call for points gives.
    const std::vector<Eigen::Vector3d> modelIn = {{points[0], points[1], points[2]},
                                                  {points[3], points[4], points[5]}};
    std::vector<Eigen::Vector3d> modelOut(2);
    Frame modelFrame;
    // The exact comparison below holds only while the adapter and the model do the same arithmetic
    // in the same order; a reordered formula could still pass the 1e-9 check above but fail here.
    ASSERT_EQ(m_model.SolveProbeModel(pose.armFrame, modelIn, modelFrame, modelOut), kOk);
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(measured[3 * p + i], modelOut[p][i]) << p << i;
    // Solved in place, the points come out the same.
    double inPlace[6];
    std::copy(std::begin(points), std::end(points), inPlace);
    // Input and output are one array here. A result written before its point was fully read would
    // spoil the remaining coordinates.
    ASSERT_EQ(m_adapter.SolveProbeModel(matrix.data(), 2, inPlace, frame, inPlace), kOk);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(inPlace[i], measured[i]) << i;
    double only[12] = {};
    // The form without points has to give the same probe frame as the form with them.
    ASSERT_EQ(m_adapter.SolveProbeModel(matrix.data(), only), kOk);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(only[i], frame[i], 1e-12);

    m_adapter.PoseSolved(matrix.data());
    ASSERT_EQ(m_solved.size(), 1u);
    EXPECT_EQ(m_solved[0], matrix.data());
}

TEST_F(ScannerKinetraKinematicsTest, ExtraPoseCarriesTheSolvedFrame)
{
    std::array<double, 12> plain{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::array<double, 12> moved = plain;
    std::array<uint8_t, kKinematicStateBytes> state1{}, state2{};
    // A null extra pose means none, which gives the position to compare with.
    ASSERT_EQ(m_adapter.SolveV3(7, 2, Block(), state1.data(), state2.data(), plain.data(), nullptr), kOk);
    const double extra[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, -20, 5};
    ASSERT_EQ(m_adapter.SolveV3(7, 2, Block(), state1.data(), state2.data(), moved.data(), extra), kOk);
    // The position shifts by exactly the extra translation although the flange is rotated. So the
    // extra pose acts in the frame the pose is expressed in, not along the flange's own axes.
    EXPECT_NEAR(moved[9] - plain[9], 100, 1e-9);
    EXPECT_NEAR(moved[10] - plain[10], -20, 1e-9);
    EXPECT_NEAR(moved[11] - plain[11], 5, 1e-9);
}

// The sensor pose of a BRX latch: from an arm frame's block (with its extra pose)
// or from the pose a frame carries, the scanner frame of the model.
TEST_F(ScannerKinetraKinematicsTest, LatchPosesAreTheScannerFramesOfTheirMoverFrames)
{
    SolvedPose pose;
    ASSERT_EQ(m_model.SolveV2(7, 2, m_sample, pose), kOk);
    Frame scanner;
    ASSERT_EQ(m_model.SolveProbeModel(pose.armFrame, scanner), kOk);
    // Both kinds of request below have to arrive at this one scanner frame.
    const std::array<double, 12> expected = scanner.ToExchange();

    ::sLatchPoseRequest arm;
    // Type 2 solves the pose from an arm block with its two words; type 1 takes a finished pose
    // instead.
    arm.MoverInputType = 2;
    arm.ArmInfoWord = 7;
    arm.PositionWord = 2;
    arm.pArmBlock = Block();
    double latch[12] = {};
    ASSERT_EQ(m_adapter.SolveV4(arm, latch), kOk);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(latch[i], expected[i], 1e-9) << i;

    const double extra[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, -20, 5};
    // The request holds pointers only, so the arrays behind them have to live until the call
    // returns.
    arm.pExtraPose = extra;
    ASSERT_EQ(m_adapter.SolveV4(arm, latch), kOk);
    EXPECT_NEAR(latch[9] - expected[9], 100, 1e-9);
    EXPECT_NEAR(latch[11] - expected[11], 5, 1e-9);

    // Kept in a named variable because the request points into it; a temporary would be gone
    // before SolveV4 reads it.
    const std::array<double, 12> flange = pose.armFrame.ToExchange();
    ::sLatchPoseRequest given;
    given.MoverInputType = 1;
    given.pPose = flange.data();
    ASSERT_EQ(m_adapter.SolveV4(given, latch), kOk);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(latch[i], expected[i], 1e-9) << i;

    // A type other than the two above is refused even though a pose is set.
    given.MoverInputType = 3;
    EXPECT_EQ(m_adapter.SolveV4(given, latch), kBadArgument);
}

// The probe the BRX combination follows: read, selected and its model prepared.
TEST_F(ScannerKinetraKinematicsTest, TheScannerSelectsTheProbeOfItsFace)
{
    uint64_t selected = 0;
    ASSERT_EQ(m_adapter.GetSelectedProbeID(&selected), kOk);
    EXPECT_EQ(selected, sim::specs::kScannerProbeID);
    ASSERT_EQ(m_adapter.SelectProbeUsingID(sim::specs::kBall6ProbeID), kOk);
    ASSERT_EQ(m_adapter.GetSelectedProbeID(&selected), kOk);
    EXPECT_EQ(selected, sim::specs::kBall6ProbeID);
    // Choosing another probe drops the prepared model. Until InitProbeModel has run there is none
    // to solve with, so the two calls belong together.
    EXPECT_EQ(m_model.GetCurrentProbeModel(), nullptr);
    ASSERT_EQ(m_adapter.InitProbeModel(), kOk);
    EXPECT_NE(m_model.GetCurrentProbeModel(), nullptr);
    // A null target is reported as a bad argument.
    EXPECT_EQ(m_adapter.GetSelectedProbeID(nullptr), kBadArgument);
}

TEST_F(ScannerKinetraKinematicsTest, FailuresOfTheModelReachTheScanner)
{
    std::array<double, 12> matrix{};
    std::array<uint8_t, kKinematicStateBytes> state1{}, state2{};
    // Same block as before, but with the info word 6 instead of 7: the model's refusal is passed
    // on unchanged.
    EXPECT_EQ(m_adapter.SolveV2(6, 2, Block(), state1.data(), state2.data(), matrix.data()), kBadArgument);
    cKinetra empty(m_clock);
    // A model that never read its specs, behind an adapter built without a callback.
    cScannerKinetraKinematics bare(empty);
    double frame[12] = {};
    EXPECT_EQ(bare.SolveProbeModel(matrix.data(), frame), kNotInitialized);
}

}  // namespace
