// Faults of the simulated tracker server against a running link: each ends as
// the protocol says or as a damaged stream must (the connection is dropped), and
// the link ends connected again or cleanly closed, never hung.
#include <gtest/gtest.h>

#include "tests/foundation/global_log_capture.h"
#include "tests/trackerlink/support/link_fixture.h"

namespace trackerlinktest {
namespace {

using simtracker::eSimTrackerFault;
using simtracker::sSimTrackerFault;

enum class eEnd { Ready, ErrorStep, Dropped };

struct sFaultCase {
    const char* name;
    sSimTrackerFault fault;
    eEnd end;
    bool needsTime;      // the link waits out a time-out on the clock
    std::string logged;  // a line the link logs
    ResultCode lastError = 0;
};

using FaultTableTest = LiveLinkTest;

TEST_F(FaultTableTest, EachFaultEndsAsItShould)
{
    const uint32_t status = MX_C_GetSystemStatus;
    const sFaultCase cases[] = {
        {"non-zero status",
         {.kind = eSimTrackerFault::Status, .command = status, .status = 5},
         eEnd::ErrorStep,
         false,
         "Error|OnCommandAnswer: cmd=1, status=5, packet_type=0, packet_size=16"},
        {"error packet",
         {.kind = eSimTrackerFault::ErrorPacket, .command = status, .status = 6},
         eEnd::ErrorStep,
         true,
         "Error|OnErrorAnswer: cmd=1, status=6, packet_type=1, packet_size=16"},
        {"no answer",
         {.kind = eSimTrackerFault::NoAnswer, .command = status},
         eEnd::ErrorStep,
         true,
         "Error|cMXAPI::WaitForAnswer - Command=1 -> Time-out 2000"},
        {"split with delays",
         {.kind = eSimTrackerFault::SplitWrites, .command = status, .delayMs = 5, .pieceSize = 3},
         eEnd::Ready,
         false,
         ""},
        {"split list",
         {.kind = eSimTrackerFault::SplitWrites, .command = MX_C_GetReflectors, .delayMs = 2, .pieceSize = 7},
         eEnd::Ready,
         false,
         ""},
        {"slow list",
         {.kind = eSimTrackerFault::SlowList, .command = MX_C_GetTipAdapters, .delayMs = 30},
         eEnd::Ready,
         false,
         ""},
        {"size field 3",
         {.kind = eSimTrackerFault::SizeField, .command = status, .sizeField = 3},
         eEnd::Dropped,
         false,
         "Packet size 3 out of range: connection dropped",
         ORX_ERROR_INVALID_SIZE},
        {"size field 65536",
         {.kind = eSimTrackerFault::SizeField, .command = status, .sizeField = 65536},
         eEnd::Dropped,
         false,
         "Packet size 65536 out of range",
         ORX_ERROR_INVALID_SIZE},
        {"size field -1",
         {.kind = eSimTrackerFault::SizeField, .command = status, .sizeField = -1},
         eEnd::Dropped,
         false,
         "Packet size -1 out of range",
         ORX_ERROR_INVALID_SIZE},
        // The short packet is refused; the rest of the answer reads as packets of
        // its own until a size is out of range.
        {"size field below the packet",
         {.kind = eSimTrackerFault::SizeField, .command = status, .sizeField = 20},
         eEnd::Dropped,
         false,
         "Answer to command 1 refused: 20 bytes, at least 56 needed",
         ORX_ERROR_INVALID_SIZE},
        {"closed inside a packet",
         {.kind = eSimTrackerFault::CloseMidPacket, .command = status},
         eEnd::Dropped,
         false,
         "Connection closed by the server inside a packet",
         ORX_COMM_DISCONNECTED},
        {"closed inside a list",
         {.kind = eSimTrackerFault::CloseMidPacket, .command = MX_C_GetReflectors},
         eEnd::Dropped,
         false,
         "Connection closed by the server inside a packet",
         ORX_COMM_DISCONNECTED},
    };
    StartServer();
    for (const sFaultCase& c : cases) {
        testsupport::GlobalLogCapture log;
        tracker.ClearFaults();
        tracker.ClearCommands();
        tracker.AddFault(c.fault);
        NewLink();
        ASSERT_EQ(link->Init(), 0u) << c.name;
        bool ended = false;
        switch (c.end) {
            case eEnd::Ready:
                ended = WaitForStep(MX_STEP_READY);
                break;
            case eEnd::ErrorStep:
                if (c.needsTime) {
                    // The faulted command's wait has begun once the clock was read twice.
                    ASSERT_TRUE(WaitForCommands(c.fault.command)) << c.name;
                    ASSERT_TRUE(clock.WaitForReads(2)) << c.name;
                    clock.Advance(std::chrono::milliseconds(2000));
                }
                ended = WaitForStep(MX_STEP_ERROR);
                EXPECT_TRUE(link->IsRunning()) << c.name;
                EXPECT_TRUE(link->IsConnected()) << c.name;
                break;
            case eEnd::Dropped:
                // At once: no time-out is waited for.
                ended = WaitUntil([&] { return !link->IsRunning(); });
                EXPECT_FALSE(link->IsConnected()) << c.name;
                EXPECT_EQ(link->GetLastErrorCode(), c.lastError) << c.name;
                EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; })) << c.name;
                break;
        }
        ASSERT_TRUE(ended) << c.name << ": " << link->GetStepText() << " / " << link->GetStatusText();
        if (!c.logged.empty()) {
            EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.name << "\n" << log.Text();
        }

        // Whatever happened, the link closes and connects again.
        link->Close();
        tracker.ClearFaults();
        ASSERT_EQ(link->Init(), 0u) << c.name;
        EXPECT_TRUE(WaitForStep(MX_STEP_READY)) << c.name;
        link->Close();
        EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; })) << c.name;
    }
}

TEST_F(FaultTableTest, DroppedConnectionEndsAWaitAtOnce)
{
    StartServer();
    InitUntilStep(MX_STEP_READY);
    tracker.AddFault({.kind = eSimTrackerFault::NoAnswer, .command = MX_C_GetEnvironmentParams});
    // The start sent the command once already: the fault is taken by this one, not
    // left for the next start, whose wait for it no clock advance would end.
    const std::size_t sent = CommandCount(MX_C_GetEnvironmentParams);
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetEnvironmentParams).Bytes()));
    ASSERT_TRUE(WaitForCommands(MX_C_GetEnvironmentParams, sent + 1));
    server.DropConnections();
    // No clock advance: only the lost connection can end this wait.
    EXPECT_EQ(link->WaitForAnswer(MX_C_GetEnvironmentParams, 2000),
              static_cast<ResultCode>(ORX_ERROR_NOT_CONNECTED));
    EXPECT_TRUE(WaitUntil([&] { return !link->IsRunning(); }));
    EXPECT_EQ(link->GetStep(), MX_STEP_ERROR);
    EXPECT_FALSE(link->SendPacket(MXCommand(MX_C_GetSystemStatus).Bytes()));
    ASSERT_EQ(link->Init(), 0u);
    EXPECT_TRUE(WaitForStep(MX_STEP_READY)) << link->GetStepText() << " / " << link->GetStatusText();
}

TEST_F(FaultTableTest, UnpromptedPacketSplitAcrossDelayedWritesIsAssembled)
{
    StartServer();
    InitUntilStep(MX_STEP_READY);
    server.Send(tracker.DataPacket(4), 16, 3);
    ASSERT_TRUE(WaitUntil([&] { return link->GetMeasurementCount() == 1; }));
    EXPECT_EQ(link->GetLatestMeasurement().lKind, 4);
    EXPECT_TRUE(link->IsRunning());
}

}  // namespace
}  // namespace trackerlinktest
