// The mover's laser tracking of the arm over the tracker-server link, against the
// simulated tracker server on loopback.
#include <gtest/gtest.h>

#include "movers/laser_tracker_link.h"
#include "movers/mover_context.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/movers/mover_doubles.h"
#include "tests/movers/mover_fixture.h"
#include "tests/trackerlink/support/link_fixture.h"

namespace trackerlinktest {
namespace {

// Connects a mover to the simulated tracker server through the real link factory, so that
// switching laser tracking on in the mover opens a TCP connection. One test follows a pose from
// the server's packet to the mover's twelve-value transform, the other looks at the codes after a
// failed connection. Measurements arrive asynchronously, so the tests wait for the server or the
// mover to reach a state before they check it.
class LaserTrackingLinkTest : public LiveLinkTest {
protected:
    LaserTrackingLinkTest()
    {
        moverstest::LoadTestTranslations();
        context.makeLaserTracker = LaserTrackerLinkFactory(settings, clock, &messageBox);
    }

    moverstest::RecordingMessageBox messageBox;
    sMoverContext context{.clock = clock, .settings = settings};
};

TEST_F(LaserTrackingLinkTest, MoverFollowsTheTrackersProbe)
{
    // A six-degree-of-freedom probe: the stationary profile measures full poses.
    simtracker::sSimTrackerConfig mast;
    mast.measurementStatusInfo = 0x80;
    mast.probeInfo[3] = MX_PROBE_MAST;
    StartServer(mast);
    moverstest::BareMover mover(context);
    std::array<double, 12> transform;
    // The 9s mark an untouched array: with tracking off the call returns 0 but must leave the
    // values alone.
    transform.fill(9);
    EXPECT_EQ(mover.GetLaserTrackingTransform(transform), 0u) << "laser tracking is off";
    EXPECT_EQ(transform[0], 9);

    ASSERT_EQ(mover.EnableLaserTracking(true), 0u);
    // The measurement mode is set late in the initialisation, so a pose is only sent after the
    // tracker has reached it.
    ASSERT_TRUE(WaitUntil([&] { return tracker.State().measurementMode == MX_MM_6DStationary; }));
    EXPECT_EQ(mover.GetLaserTrackingTransform(transform), static_cast<ResultCode>(ORX_ERROR_BAD_INPUT_DATA))
        << "no measurement yet";

    // The first pose of the simulator: (1000, 2000, 300), not turned.
    ASSERT_EQ(server.SendMeasurement(4), 1u);
    ASSERT_TRUE(WaitUntil([&] { return mover.GetLaserTrackingTransform(transform) == 0; }));
    // Nine rotation values come first, then the position. EXPECT_DOUBLE_EQ treats -0.0 and 0.0 as
    // equal, so the signs of the zeros are not checked.
    const std::array<double, 12> expected{-0.0, -0.0, -1, -0.0, -1, -0.0, -1, -0.0, -0.0, 1000, 2000, 300};
    for (std::size_t i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(transform[i], expected[i]) << i;

    EXPECT_EQ(mover.EnableLaserTracking(true), 0u) << "a running link is kept";
    // A second connection would show that the repeated enabling had replaced the link.
    EXPECT_EQ(server.Connections(), 1u);
    EXPECT_EQ(mover.EnableLaserTracking(false), 0u);
    EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; }));
    transform.fill(9);
    EXPECT_EQ(mover.GetLaserTrackingTransform(transform), 0u);
    EXPECT_EQ(transform[0], 9);
}

TEST_F(LaserTrackingLinkTest, UnreachableServerIsReportedWithItsReason)
{
    testsupport::GlobalLogCapture log;
    platform::ReservedPort nobody;
    // The address and port must be set before the mover enables tracking, as that call makes the
    // connection.
    settings.m_LaserTracker.sIPAddress = "127.0.0.1";
    settings.m_LaserTracker.wIPPort = nobody.Port();
    moverstest::BareMover mover(context);
    EXPECT_EQ(mover.EnableLaserTracking(true), static_cast<ResultCode>(ORX_ERROR_UNKNOWN));
    EXPECT_NE(log.Text().find("CPCMM::EnableLaserTracking("), std::string::npos);
    EXPECT_NE(log.Text().find("T10164 (0x25145424, Tcp cannot connect)"), std::string::npos) << log.Text();
    std::array<double, 12> transform{};
    // A failed start differs from switched-off tracking: the caller gets an error here, not the 0
    // with an untouched array.
    EXPECT_EQ(mover.GetLaserTrackingTransform(transform), static_cast<ResultCode>(ORX_ERROR_NOT_INITIALIZED));
}

}  // namespace
}  // namespace trackerlinktest
