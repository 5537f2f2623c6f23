// The simulated arm's ZT encoders, decoded by the link, solved with the specs the
// specs generator writes for that arm: the joint angles are the arm's own.
#include <gtest/gtest.h>

#include <chrono>
#include <numbers>

#include "arm/motherboard/motherboard.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/arm/support/arm_fixtures.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace {

TEST(RawAngleKinematicsTest, DecodedZtReadingsSolveToTheArmsJointAngles)
{
    platform::FakeClock clock;
    // The simulator and the model share this clock; the scripted link has a separate one of its
    // own. Advancing it therefore moves the arm's motion without touching the link's time.
    simarm::cSimArm sim(simarm::DefaultSimArmConfig(), clock);
    armtest::cScriptedLink link(&sim);
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.Board().Initialize());
    COrxMotherboard& board = link.Board();

    kinematics::cKinetra model(clock);
    ASSERT_EQ(model.InitUsingSpecsBlob(sim::specs::MakeSimulatedArmSpecs().factorySpecs), kinematics::kOk);
    ASSERT_EQ(model.SelectAssemblyUsingIndex(0), kinematics::kOk);
    ASSERT_EQ(model.InitSubModels(), kinematics::kOk) << model.LastErrorText();

    for (int set = 0; set < 5; ++set) {
        // The clock moves before the set is queued, so each of the five sets is taken at a new
        // moment, 37 ms after the last, and the joints are checked in different positions.
        clock.Advance(std::chrono::milliseconds(37));
        sim.QueuePositionSets(1);
        ASSERT_TRUE(board.GetEvents());
        int32_t type = -1;
        ASSERT_TRUE(board.DequeueEvent(type, 0));
        ASSERT_EQ(type, ARM_EVENT_POSITION);
        kinematics::ArmSample sample;
        for (uint32_t axis = 0; axis < 7; ++axis)
            sample.readings[0][axis].count =
                static_cast<int32_t>(board.GetEncoderBoardData(axis)->encoder.readings[0].dwRawAngle);
        kinematics::SolvedPose pose;
        ASSERT_EQ(model.SolveV2(7, 1, sample, pose), kinematics::kOk) << model.LastErrorText();
        // The expected angles are evaluated at the time stamp carried by the reading, not at the
        // clock's present value. Axis 0's stamp serves for all seven axes of the set. The
        // simulator's motion is in radians and the solved pose in degrees, hence the conversion.
        const uint32_t time = board.GetEncoderBoardData(0)->encoder.readings[0].dwTime;
        for (uint32_t axis = 0; axis < 7; ++axis) {
            const double expected = sim.Motion().Angle(axis, time) * 180.0 / std::numbers::pi;
            EXPECT_NEAR(pose.joints.anglesDeg[axis], expected, 1e-5) << "axis " << axis << ", set " << set;
        }
    }
}

}  // namespace
