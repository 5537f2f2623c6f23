// The server program with the tracker-server tracker mover (type 20) against the
// simulated tracker program over loopback: the positions it streams reach a client.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/service/server_process_fixture.h"

namespace {

using namespace servertest;

class TrackerServerTest : public ServerProcessTest {
protected:
    // Starts the simulated tracker streaming single measurements, with `more`
    // options; its port, or 0.
    uint16_t StartSimulatedTracker(const std::vector<std::string>& more = {})
    {
        std::vector<std::string> arguments{"--stream", "2", "--rate", "50"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        m_tracker = std::make_unique<testsupport::ProgramProcess>(KELT_SIM_TRACKER_PROGRAM, arguments,
                                                                  m_folder.Path());
        std::string port;
        testsupport::WaitFor(
            [&] {
                const std::string out = m_tracker->Stdout();
                const auto at = out.find("127.0.0.1:");
                const auto end = out.find('\n', at);
                if (at == std::string::npos || end == std::string::npos) return false;
                port = out.substr(at + 10, end - at - 10);
                return true;
            },
            kStartMs);
        return static_cast<uint16_t>(std::strtoul(port.c_str(), nullptr, 10));
    }

    // The server program with the tracker mover pointed at `port`, the tracker's
    // specs in place.
    std::unique_ptr<testsupport::ProgramProcess> StartServerFor(uint16_t port)
    {
        CKeltSettings settings;
        settings.m_Arm.eType = MOVER_TRACKER_MX;
        settings.m_LaserTracker.sIPAddress = "127.0.0.1";
        settings.m_LaserTracker.wIPPort = port;
        EXPECT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
        std::string error;
        EXPECT_EQ(sim::specs::WriteTrackerSpecsFile(
                      platform::ToNativePath(settings.m_Directories.sCommonAppData) / "ArmSpecs", error),
                  0u)
            << error;
        return Start({"-debug"});
    }

    std::unique_ptr<testsupport::ProgramProcess> m_tracker;
};

TEST_F(TrackerServerTest, PositionsOfTheSimulatedTrackerReachTheClient)
{
    const uint16_t port = StartSimulatedTracker();
    ASSERT_NE(port, 0u) << m_tracker->Stderr();
    auto server = StartServerFor(port);
    TestClient test;
    // A client that registers with its payload needs the tracker, which is then
    // connected.
    ASSERT_TRUE(RegisterNeedingTheMover(test, *server));

    sPositionDigest digest{};
    const auto valid = [&] { return test.FirstValidPosition(digest); };
    ASSERT_TRUE(test.Client().PumpUntil(valid, 60000)) << Log();
    // A taken point of the simulated tracker's path.
    EXPECT_EQ(digest.dwPositionFlags & 0x210001u, 0x210001u);
    EXPECT_GE(digest.dProbePosition[0], 1000.0);
    EXPECT_GE(digest.dProbePosition[1], 2000.0);

    int64_t answer = 0;
    ASSERT_TRUE(test.Client().Unregister(&answer));
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    EXPECT_EQ(server->WaitForExit(kStopMs), 0) << server->Stderr();
}

// A tracker server that cuts the connection and comes back 4 s later: the data
// of the lost link ends, the main loop connects the tracker again and the
// positions resume within a few seconds once the server listens again.
TEST_F(TrackerServerTest, PositionsResumeWhenTheTrackerServerComesBack)
{
    const uint16_t port = StartSimulatedTracker({"--drop-after", "1500", "--down", "4000"});
    ASSERT_NE(port, 0u) << m_tracker->Stderr();
    auto server = StartServerFor(port);
    TestClient test;
    ASSERT_TRUE(RegisterNeedingTheMover(test, *server));
    sPositionDigest digest{};
    ASSERT_TRUE(test.Client().PumpUntil([&] { return test.FirstValidPosition(digest); }, 60000)) << Log();

    const auto said = [&](const char* line) { return m_tracker->Stdout().find(line) != std::string::npos; };
    ASSERT_TRUE(test.Client().PumpUntil([&] { return said("kelt-sim-tracker up"); }, 30000))
        << m_tracker->Stdout() << m_tracker->Stderr();
    const std::size_t before = test.CountOf(KELTCI_POSITION);
    EXPECT_TRUE(test.Client().PumpUntil([&] { return test.CountOf(KELTCI_POSITION) >= before + 10; }, 20000))
        << "positions after the server came back: " << test.CountOf(KELTCI_POSITION) - before << "\n"
        << Log();

    int64_t answer = 0;
    ASSERT_TRUE(test.Client().Unregister(&answer));
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    EXPECT_EQ(server->WaitForExit(kStopMs), 0) << server->Stderr();
}

}  // namespace
