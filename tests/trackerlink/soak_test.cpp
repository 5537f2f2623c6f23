// Soak: a simulated tracker server on loopback that spoils answers at random,
// drops the connection now and then and sends unprompted packets, while a link
// runs and other threads send commands. Time-outs pass on a fake clock that a
// ticker moves quickly. The link must end ready again, and leave no thread or
// descriptor behind (leaked memory is found by AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "tests/trackerlink/support/link_fixture.h"

namespace trackerlinktest {
namespace {

using simtracker::eSimTrackerFault;
using simtracker::sSimTrackerFault;

sSimTrackerFault RandomFault(std::mt19937& random)
{
    const int32_t commands[] = {-1, 1, 21, 42, 48, 105, 119, 121, 122, 41, 24, 96, 49, 47};
    sSimTrackerFault fault;
    fault.command = commands[random() % std::size(commands)];
    fault.skip = random() % 3;
    switch (random() % 8) {
        case 0:
            fault.kind = eSimTrackerFault::Status;
            fault.status = static_cast<int32_t>(1 + random() % 100);
            break;
        case 1:
            fault.kind = eSimTrackerFault::ErrorPacket;
            break;
        case 2:
            fault.kind = eSimTrackerFault::NoAnswer;
            break;
        case 3:
            // Pieces of a few bytes, some a millisecond apart (a list of such
            // pieces is slow: long pieces then).
            fault.kind = eSimTrackerFault::SplitWrites;
            fault.delayMs = random() % 2;
            fault.pieceSize = fault.delayMs == 0 ? 1 + random() % 9 : 64 + random() % 64;
            break;
        case 4: {
            const int32_t sizes[] = {0, 3, -5, 65536, 1 << 30, 8, 11};
            fault.kind = eSimTrackerFault::SizeField;
            fault.sizeField = sizes[random() % std::size(sizes)];
            break;
        }
        case 5:
            fault.kind = eSimTrackerFault::CloseMidPacket;
            break;
        default:
            fault.kind = eSimTrackerFault::SlowList;
            fault.delayMs = random() % 5;
            break;
    }
    return fault;
}

void RunOneOperation(LiveLinkTest& test, simtracker::cSimTrackerServer& server, cMXAPI& link,
                     std::mt19937& random)
{
    switch (random() % 8) {
        case 0:
            server.SendStatusChange(random() % 2 ? MX_SC_ProbeChanged : MX_SC_ButtonMeasure);
            break;
        case 1: {
            const int32_t types[] = {2, 3, 4, 5, 7, 11};
            server.SendMeasurement(types[random() % std::size(types)]);
            break;
        }
        case 2:
            link.SetDisplayRTPos(random() % 2 == 0);
            break;
        case 3:
            link.SetMeasurementProfile(static_cast<int32_t>(1 + random() % 2), false);
            break;
        case 4:
            if (link.SendPacket(MXCommand(MX_C_GetReflectors).Bytes()))
                link.WaitForAnswer(MX_C_GetReflectors, 2000);
            break;
        case 5: {
            sMXMeasurementRecord record;
            while (link.PopMeasurement(record) == 0) {
            }
            break;
        }
        case 6:
            if (random() % 4 == 0) server.DropConnections();
            break;
        default:
            link.GetStepText();
            link.GetStatusText();
            break;
    }
    (void)test;
}

class SoakTest : public LiveLinkTest {
protected:
    static constexpr int kSteps = 300;
    // How often the faults take the link down depends on how its threads meet the
    // faults; at least once, so that the restart was covered.
    static constexpr int kMinimumRestarts = 1;
};

TEST_F(SoakTest, RandomFaultsEndWithTheLinkReady)
{
    StartServer();
    const std::size_t threads = ThreadCount();
    const std::size_t descriptors = OpenDescriptors();
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        while (ticking) {
            clock.Advance(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::mt19937 random(20240611);
    int restarts = 0;
    NewLink();
    ASSERT_EQ(link->Init(), 0u);
    // Driven by steps alone, so that a slow machine covers as much as a fast one.
    for (int steps = 0; steps < kSteps; ++steps) {
        if (random() % 2 == 0) tracker.AddFault(RandomFault(random));
        RunOneOperation(*this, server, *link, random);
        if (!link->IsRunning() || link->GetStep() == MX_STEP_ERROR) {
            ++restarts;
            ASSERT_EQ(link->Init(), 0u) << steps;
        } else {
            // Lets the link get on a little, most often to its ready step.
            WaitUntil([&] { return link->GetStep() == MX_STEP_READY || !link->IsRunning(); }, 20);
        }
    }
    tracker.ClearFaults();
    // Whatever state the faults left, a new start reaches the ready step.
    ASSERT_EQ(link->Init(), 0u);
    ASSERT_TRUE(WaitForStep(MX_STEP_READY)) << link->GetStepText() << " / " << link->GetStatusText();
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetSystemStatus).Bytes()));
    EXPECT_EQ(link->WaitForAnswer(MX_C_GetSystemStatus, 2000), 0u);
    link.reset();
    ticking = false;
    ticker.join();
    EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0 && ThreadCount() == threads; }));
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_GE(restarts, kMinimumRestarts);
    RecordProperty("restarts", restarts);
}

}  // namespace
}  // namespace trackerlinktest
