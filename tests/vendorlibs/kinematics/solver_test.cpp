/*
 * Checks the path from raw encoder counts to frames in space: counts and an arm geometry give
 * averaged joint angles, the angles give a flange frame, and a probe offset and a tracker frame
 * are applied on top. Expected values are worked out by hand for a planar two-link arm and stored
 * as golden numbers for a simulated seven-axis arm. Angles are in degrees and lengths in
 * millimetres. Refused input is covered too, by the return code together with either the untouched
 * output or the error text.
 */
#include "vendorlibs/kinematics/solve/solver.h"

#include <cmath>

#include <gtest/gtest.h>

#include "sim/specs/arm_poses.h"
#include "sim/specs/simulated_arm_specs.h"
#include "vendorlibs/kinematics/model/geometry_vars.h"

namespace {

using namespace kinematics;

constexpr double kMm = 1e-9;

// Two parallel hinges with links of 300 and 200 mm, so plane trigonometry gives the flange: x =
// 300 cos t1 + 200 cos(t1 + t2), and y the same with sines. A resolution of 10000 stands for
// 40,000 counts a turn, so 100 counts are 0.9 degrees.
ArmGeometry PlanarTwoLink()
{
    ArmGeometry arm;
    AxisGeometry first;
    first.a = 300.0;
    first.resolution = 10000;
    AxisGeometry second;
    second.a = 200.0;
    second.resolution = 10000;
    arm.axes = {first, second};
    return arm;
}

void ExpectPoint(const Eigen::Vector3d& actual, double x, double y, double z, double tolerance = kMm)
{
    EXPECT_NEAR(actual.x(), x, tolerance);
    EXPECT_NEAR(actual.y(), y, tolerance);
    EXPECT_NEAR(actual.z(), z, tolerance);
}

TEST(ForwardKinematics, PlanarTwoLinkGoldens)
{
    const ArmGeometry arm = PlanarTwoLink();
    struct Case {
        double theta1, theta2, x, y;
    };
    // The second angle is measured from the first link. In the last row the first link points
    // along -X and the second folds back over it: -300 + 200 = -100.
    const Case cases[] = {
        {0.0, 0.0, 500.0, 0.0},
        {90.0, 0.0, 0.0, 500.0},
        {0.0, 90.0, 300.0, 200.0},
        {30.0, 45.0, 311.571431, 343.185165},  // 300 cos 30 + 200 cos 75, 300 sin 30 + 200 sin 75
        {180.0, -180.0, -100.0, 0.0},
    };
    for (const Case& c : cases) {
        const double angles[] = {c.theta1, c.theta2};
        Frame flange;
        ASSERT_EQ(ForwardKinematics(arm, angles, flange), kOk);
        ExpectPoint(flange.translation, c.x, c.y, 0.0, 1e-6);
        // With parallel hinges the two angles add up, so 30 and 45 degrees turn the flange by 75.
        // Its X axis is the first column of the rotation and must be (cos, sin) of that sum.
        const double heading = (c.theta1 + c.theta2) * EIGEN_PI / 180.0;
        EXPECT_NEAR(flange.rotation(0, 0), std::cos(heading), 1e-12);
        EXPECT_NEAR(flange.rotation(1, 0), std::sin(heading), 1e-12);
    }
}

TEST(ForwardKinematics, SevenAxisArmGoldens)
{
    const ArmGeometry arm = sim::specs::SimulatedArmGeometry();
    struct Case {
        std::array<double, 7> angles;
        std::array<double, 3> position;
        std::array<double, 9> axes;  // X, Y and Z axis of the flange
    };
    const Case cases[] = {
        // Straight up: 165 + 610 + 585 + 105; the two hinge offsets cancel.
        {{0, 0, 0, 0, 0, 0, 0}, {0.0, 0.0, 1465.0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // Shoulder at 90 degrees: horizontal along X, 30 mm below the shoulder pivot offset.
        {{0, 90, 0, 0, 0, 0, 0}, {1300.0, 0.0, 165.0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {{30, -45, 60, 90, -30, 45, 15},
         {-388.813788462, 413.331431342, 849.107110043},
         {0.619674585, -0.393002674, -0.679376410, -0.548678822, 0.402026966, -0.733025149, 0.561208481,
          0.826996503, 0.033493649}},
    };
    for (const Case& c : cases) {
        Frame flange;
        ASSERT_EQ(ForwardKinematics(arm, c.angles, flange), kOk);
        // The goldens are written with nine decimals, so the tolerances here and below allow for
        // their rounding.
        ExpectPoint(flange.translation, c.position[0], c.position[1], c.position[2], 1e-8);
        const std::array<double, 9> axes = flange.AxesRowByRow();
        for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(axes[i], c.axes[i], 1e-9) << i;
    }
}

// ZT encoder boards report raw angles of 2^29 counts a turn.
TEST(SolveJointAngles, ZtQuarterTurnSolvesToNinetyDegrees)
{
    // Encoder type 1 makes the resolution the counts of a whole turn, while the two-link arm above
    // counts four times its resolution. 2^27 of 2^29 counts are therefore 90 degrees.
    VarsBlock vars;
    std::string error;
    ASSERT_EQ(VarsBlock::Parse("AxisCount\t2\r\n"
                               "Axis1.A\t300\r\nAxis1.Alpha\t0\r\nAxis1.D\t0\r\nAxis1.Theta\t0\r\n"
                               "Axis1.Encoder\t1\r\nAxis1.Resolution\t536870912\r\n"
                               "Axis2.A\t200\r\nAxis2.Alpha\t0\r\nAxis2.D\t0\r\nAxis2.Theta\t0\r\n"
                               "Axis2.Encoder\t1\r\nAxis2.Resolution\t536870912\r\nAxis2.Direction\t-1\r\n",
                               vars, error),
              kOk)
        << error;
    ArmGeometry arm;
    ASSERT_EQ(ArmGeometryFromVars(vars, arm, error), kOk) << error;
    ArmSample sample;
    sample.readings[0][0].count = 1 << 27;  // a quarter turn
    sample.readings[0][1].count = 3 << 27;  // three quarters, counted the other way
    JointState joints;
    ASSERT_EQ(SolveJointAngles(arm, sample, 2, 1, {}, joints, error), kOk) << error;
    EXPECT_DOUBLE_EQ(joints.anglesDeg[0], 90.0);
    // The angle keeps its sign and is not wrapped: 3 * 2^27 of 2^29 counts are 270 degrees, and
    // the direction of -1 makes that -270, not the equivalent +90.
    EXPECT_DOUBLE_EQ(joints.anglesDeg[1], -270.0);
    Frame flange;
    ASSERT_EQ(ForwardKinematics(arm, std::span<const double>(joints.anglesDeg.data(), 2), flange), kOk);
    // The first link points along Y and the second, at 90 - 270 = -180 degrees, along -X.
    ExpectPoint(flange.translation, -200.0, 300.0, 0.0, 1e-6);
}

TEST(ForwardKinematics, RefusesFewerAnglesThanAxes)
{
    const ArmGeometry arm = sim::specs::SimulatedArmGeometry();
    const double sixAngles[] = {0, 45, 0, 60, 0, 45};
    Frame flange;
    // A recognisable value, so that the check below can tell an untouched output from one that was
    // reset or half computed.
    flange.translation = Eigen::Vector3d(1, 2, 3);
    EXPECT_EQ(ForwardKinematics(arm, sixAngles, flange), kBadArgument);
    EXPECT_EQ(flange.translation, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(ForwardKinematics(arm, {}, flange), kBadArgument);
}

TEST(SolveJointAngles, UsesEachAxisResolutionAndDirection)
{
    // The axes get different scales, so that using one axis's resolution for both would show:
    // 15000 of 60,000 and 1000 of 4,000 counts are both 90 degrees.
    ArmGeometry arm = PlanarTwoLink();
    arm.axes[0].resolution = 15000;  // 60,000 counts a turn
    arm.axes[1].resolution = 1000;   // 4,000 counts a turn
    arm.axes[1].direction = -1;
    ArmSample sample;
    sample.readings[0][0].count = 15000;  // a quarter turn
    sample.readings[0][1].count = 1000;   // a quarter turn the other way
    JointState joints;
    std::string error;
    ASSERT_EQ(SolveJointAngles(arm, sample, 2, 1, {}, joints, error), kOk) << error;
    EXPECT_DOUBLE_EQ(joints.anglesDeg[0], 90.0);
    EXPECT_DOUBLE_EQ(joints.anglesDeg[1], -90.0);
    EXPECT_EQ(joints.readingCount, 1u);
}

TEST(SolveJointAngles, AveragesTheReadingsAndMeasuresTheirSpread)
{
    const ArmGeometry arm = PlanarTwoLink();  // 40,000 counts a turn: 0.009 degree a count
    ArmSample sample;
    // The mean is 100 counts, or 0.9 degrees. The squared deviations 0, 4, 4 and 0 add up to 8,
    // and dividing by all four readings (not by three) gives a deviation of sqrt(2) counts, about
    // 0.0127 degrees. The first index of readings is the reading, the second the axis.
    const int32_t counts[] = {100, 102, 98, 100};
    for (std::size_t r = 0; r < 4; ++r) sample.readings[r][0].count = counts[r];
    sample.readings[7][0].count = 1'000'000;  // beyond the reading count: ignored
    JointState joints;
    std::string error;
    ASSERT_EQ(SolveJointAngles(arm, sample, 2, 4, {}, joints, error), kOk);
    EXPECT_NEAR(joints.anglesDeg[0], 0.9, 1e-12);
    EXPECT_NEAR(joints.standardDeviationDeg[0], std::sqrt(2.0) * 0.009, 1e-12);
    EXPECT_DOUBLE_EQ(joints.standardDeviationDeg[1], 0.0);

    // The standard-deviation control refuses the sample only above its threshold.
    EXPECT_EQ(SolveJointAngles(arm, sample, 2, 4, {true, 0.02}, joints, error), kOk);
    // The spread of 0.0127 degrees lies between the two thresholds, so 0.02 lets the same sample
    // pass and 0.01 refuses it.
    EXPECT_EQ(SolveJointAngles(arm, sample, 2, 4, {true, 0.01}, joints, error), kBadInputData);
    EXPECT_NE(error.find("axis A"), std::string::npos) << error;
}

TEST(SolveJointAngles, RefusesSamplesThatDoNotFitTheArm)
{
    const ArmGeometry arm = PlanarTwoLink();
    const ArmSample sample;
    struct Case {
        uint32_t axes, readings;
    };
    // For an arm of two axes: one axis too many, one too few, no reading to average, and more
    // readings than a sample may have.
    for (const Case c : {Case{3, 1}, Case{1, 1}, Case{2, 0}, Case{2, 9}}) {
        JointState joints;
        std::string error;
        EXPECT_EQ(SolveJointAngles(arm, sample, c.axes, c.readings, {}, joints, error), kBadArgument)
            << c.axes << " " << c.readings;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SolvePose, ProbeFrameCarriesTheTipAndTheExtraPoseMovesBoth)
{
    const ArmGeometry arm = sim::specs::SimulatedArmGeometry();
    const double angles[] = {30, -45, 60, 90, -30, 45, 15};
    // The angles are turned into whole counts here, so the solved angles differ slightly from the
    // ones above. One count is 360 / 2^29 degrees, which moves a point 1465 mm away by less than
    // 0.00002 mm.
    const ArmSample sample = sim::specs::SampleForAngles(arm, angles);
    ProbeGeometry probe;
    probe.mount.translation = Eigen::Vector3d(0.013, -0.021, 92.032);
    SolvedPose pose;
    std::string error;
    ASSERT_EQ(SolvePose(arm, &probe, sample, 7, 1, {}, nullptr, pose, error), kOk) << error;
    // The tip is the flange frame of the solved angles applied to the probe's offset...
    Frame flange;
    // Uses the solved angles, not the requested ones, so that count rounding drops out and the
    // tight tolerances below can hold.
    ASSERT_EQ(ForwardKinematics(arm, pose.joints.anglesDeg, flange), kOk);
    EXPECT_TRUE(pose.armFrame.translation.isApprox(flange.translation, 1e-12));
    EXPECT_LT((pose.probeFrame.translation - flange * probe.mount.translation).norm(), 1e-9);
    // ...and lies at the golden tip within what whole encoder counts (2^29 a turn) allow.
    ExpectPoint(pose.probeFrame.translation, -337.145071537, 489.428021941, 852.196159187, 0.001);
    // The mount only shifts the tip and has no rotation of its own, so both frames must point the
    // same way.
    EXPECT_TRUE(pose.probeFrame.rotation.isApprox(pose.armFrame.rotation));

    // The extra pose is applied from the left, after the arm's own chain: it turns and shifts the
    // finished frames. The null pointer above left them in the arm's own coordinates.
    const Frame tracker = Frame::FromXyzRxRyRz(1000.0, -500.0, 20.0, 0.0, 0.0, 90.0);
    SolvedPose tracked;
    ASSERT_EQ(SolvePose(arm, &probe, sample, 7, 1, {}, &tracker, tracked, error), kOk);
    EXPECT_TRUE(tracked.probeFrame.translation.isApprox(tracker * pose.probeFrame.translation, 1e-12));
    EXPECT_TRUE(tracked.armFrame.rotation.isApprox(tracker.rotation * pose.armFrame.rotation, 1e-12));
}

TEST(Frame, ExchangeFormListsTheAxesThenTheOrigin)
{
    const Frame frame = Frame::FromXyzRxRyRz(1.0, 2.0, 3.0, 0.0, 90.0, 0.0);  // Z axis turned onto X
    const std::array<double, 12> values = frame.ToExchange();
    // Read in threes: the X axis now points along -Z, Y is unchanged, Z points along X, and the
    // origin comes last. A transposed rotation would swap the signs of the first and third triple.
    const double expected[] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 1, 2, 3};
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(values[i], expected[i], 1e-15) << i;
    const Frame back = Frame::FromExchange(values);
    EXPECT_TRUE(back.rotation.isApprox(frame.rotation));
    EXPECT_TRUE((frame * frame.Inverse()).rotation.isIdentity(1e-15));
}

}  // namespace
