// What a client receives of the arm's pose through the server program, from the
// simulated arm program held still at a known pose.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "tests/service/server_process_fixture.h"

namespace {

using namespace servertest;

TEST_F(SimulatedArmServerTest, TheClientReceivesTheJointAnglesInRadians)
{
    const std::vector<double> pose{0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    TestClient test;
    ASSERT_TRUE(ServeSimulatedArm(test, {"--pose", "0.3,0.4,0.5,0.6,0.7,0.8,0.9"}));

    // The first valid position.
    sPositionDigest digest{};
    const auto valid = [&] { return test.FirstValidPosition(digest); };
    ASSERT_TRUE(test.Client().PumpUntil(valid, 120000)) << Log();
    double angles[8] = {};
    std::memcpy(angles, digest.btJointAngles, sizeof angles);
    for (std::size_t axis = 0; axis < pose.size(); ++axis)
        EXPECT_NEAR(angles[axis], pose[axis], 1e-3) << "axis " << axis;
    EXPECT_EQ(angles[7], 0.0);  // a seven-axis arm

    int64_t answer = 0;
    ASSERT_TRUE(test.Client().Unregister(&answer));
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    EXPECT_EQ(m_server->WaitForExit(kStopMs), 0) << m_server->Stderr();
}

}  // namespace
