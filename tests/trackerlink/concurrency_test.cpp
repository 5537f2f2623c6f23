// Threads around a running link: commands from other threads while the receive
// thread alone reads the socket, waits that end when the link closes, and values
// read while the receive thread writes them.
#include <gtest/gtest.h>

#include <future>

#include "tests/trackerlink/support/link_fixture.h"

namespace trackerlinktest {
namespace {

class ConcurrencyTest : public LiveLinkTest {
protected:
    void SetUp() override
    {
        StartServer();
        InitUntilStep(MX_STEP_READY);
    }
};

TEST_F(ConcurrencyTest, OnlyTheReceiveThreadReads)
{
    // Commands and waits from a thread of their own, as the widget's.
    auto fromAnotherThread = std::async(std::launch::async, [&] {
        ResultCode worst = 0;
        for (int i = 0; i < 5; ++i) {
            worst |= link->SetDisplayRTPos(i % 2 == 0);
            worst |= link->SetMeasurementProfile(i % 2 == 0 ? 2 : 1, false);
        }
        return worst;
    });
    EXPECT_EQ(fromAnotherThread.get(), 0u);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetEnvironmentParams).Bytes()));
        EXPECT_EQ(link->WaitForAnswer(MX_C_GetEnvironmentParams, 2000), 0u);
    }
    EXPECT_EQ(sockets.ReadingThreads().size(), 1u) << "one thread read the socket";
    EXPECT_EQ(link->GetCurrentProfile(), 2);
    EXPECT_EQ(link->GetProfileChangeCounter(), 1 + 5);
}

TEST_F(ConcurrencyTest, WaitOnAnotherThreadEndsWhenTheLinkCloses)
{
    tracker.AddFault({.kind = simtracker::eSimTrackerFault::NoAnswer, .command = MX_C_GetSystemSettings});
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetSystemSettings).Bytes()));
    auto waiter =
        std::async(std::launch::async, [&] { return link->WaitForAnswer(MX_C_GetSystemSettings, 2000); });
    ASSERT_TRUE(WaitForCommands(MX_C_GetSystemSettings));
    // No clock advance: only the stop can end the wait.
    link->Close();
    EXPECT_EQ(waiter.get(), static_cast<ResultCode>(ORX_ERROR_END_OF_THREAD));
    EXPECT_FALSE(link->IsCommandPending());
}

TEST_F(ConcurrencyTest, ValuesAreReadAsSnapshotsWhileTheyChange)
{
    std::atomic<bool> done{false};
    std::atomic<uint32_t> reads{0};
    auto reader = std::async(std::launch::async, [&] {
        while (!done) {
            link->GetStatusText();
            link->GetReflectors();
            link->GetTipAdapters();
            link->GetSystemStatus();
            link->GetStepText();
            link->GetLatestMeasurement();
            ++reads;
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return reads > 0; }));
    for (int round = 0; round < 20; ++round) {
        server.SendMeasurement(round % 2 == 0 ? 3 : 4);
        server.SendStatusChange(MX_SC_Button130);
        if (link->SendPacket(MXCommand(MX_C_GetReflectors).Bytes())) {
            EXPECT_EQ(link->WaitForAnswer(MX_C_GetReflectors, 2000), 0u);
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return link->GetMeasurementCount() == 40; }));
    done = true;
    reader.get();
    // The list command appends; only the configuration step clears the list first.
    EXPECT_EQ(link->GetReflectors().size(), 2u + 20 * 2);
}

}  // namespace
}  // namespace trackerlinktest
