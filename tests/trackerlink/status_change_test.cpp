// Packets the tracker server sends unprompted to a ready link: measurements of
// every kind into the queue, probe buttons, probe changes and the server's exit.
#include <gtest/gtest.h>

#include "sim/tracker/sim_tracker_packets.h"
#include "tests/trackerlink/support/link_fixture.h"

namespace trackerlinktest {
namespace {

class StatusChangeTest : public LiveLinkTest {
protected:
    void SetUp() override
    {
        StartServer();
        InitUntilStep(MX_STEP_READY);
        tracker.ClearCommands();
    }
};

TEST_F(StatusChangeTest, MeasurementsOfEveryKindReachTheQueue)
{
    const struct {
        int32_t type;
        std::vector<int32_t> kinds;
    } cases[] = {
        {2, {2}}, {3, {3, 3, 3}}, {4, {4}}, {5, {5, 5, 5}}, {7, {7}}, {11, {11}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(server.SendMeasurement(c.type), 1u);
        ASSERT_TRUE(WaitUntil([&] { return link->GetMeasurementCount() == c.kinds.size(); })) << c.type;
        std::vector<int32_t> kinds;
        sMXMeasurementRecord record;
        while (link->PopMeasurement(record) == 0) kinds.push_back(record.lKind);
        EXPECT_EQ(kinds, c.kinds) << c.type;
    }
}

TEST_F(StatusChangeTest, OnlyTheMeasureButtonStartsAMeasurement)
{
    for (int32_t code : {100, 120, 130, 140, 110}) server.SendStatusChange(code);
    ASSERT_TRUE(WaitForCommands(MX_C_StartMeasurement));
    // The packets are handled in order: the other buttons sent nothing before.
    EXPECT_EQ(tracker.CommandIds(), std::vector<int32_t>{MX_C_StartMeasurement});
    ASSERT_TRUE(WaitUntil([&] { return link->GetMeasurementCount() == 1; }));
    EXPECT_EQ(link->GetLatestMeasurement().lKind, 2) << "the stationary reflector gives a single measurement";
}

// Records, after the base handler ran, what a status-change packet says: it must
// still be the status change, although the handler read other packets meanwhile.
class cCheckingLink : public cMXAPI {
public:
    using cMXAPI::cMXAPI;
    std::atomic<int32_t> codeAfterHandler{-1};
    std::atomic<int32_t> typeAfterHandler{-1};

protected:
    void OnSystemStatusChange(const cMXPacket& packet) override
    {
        cMXAPI::OnSystemStatusChange(packet);
        typeAfterHandler = packet.Type();
        codeAfterHandler = packet.DataStatus();
    }
};

TEST_F(StatusChangeTest, ProbeChangeIsEvaluatedOnACopyOfItsPacket)
{
    auto& checking = NewLink<cCheckingLink>();
    InitUntilStep(MX_STEP_READY);
    simtracker::sSimTrackerConfig wand;
    wand.measurementStatusInfo = 0x80;
    tracker.SetConfig(wand);
    tracker.ClearCommands();
    const uint32_t completed = widget.Count(MX_WU_CommandCompleted);

    server.SendStatusChange(MX_SC_ProbeChanged36);
    const std::vector<int32_t> expected{122, 119, 120, 96, 24, 106};
    // The counter moves inside the base handler: wait for the override's record too.
    ASSERT_TRUE(
        WaitUntil([&] { return link->GetProbeChangeCounter() == 2 && checking.codeAfterHandler != -1; }));
    EXPECT_EQ(checking.typeAfterHandler, MX_DT_SystemStatusChange);
    EXPECT_EQ(checking.codeAfterHandler, MX_SC_ProbeChanged36);
    EXPECT_EQ(tracker.CommandIds(), expected);
    EXPECT_EQ(widget.Count(MX_WU_CommandCompleted) - completed, expected.size())
        << "each command completes once";
    EXPECT_EQ(link->GetCurrentProfile(), 3);
    EXPECT_EQ(link->GetStep(), MX_STEP_READY);
}

TEST_F(StatusChangeTest, ServerExitEndsTheReceiveThread)
{
    server.SendStatusChange(MX_SC_ServerExit);
    ASSERT_TRUE(WaitUntil([&] { return !link->IsRunning(); }));
    EXPECT_EQ(link->GetStep(), MX_STEP_EXIT_THREAD);
    ASSERT_TRUE(WaitForCommands(MX_C_StopMeasurement));
    EXPECT_EQ(widget.closes, 1);
    ASSERT_EQ(link->Init(), 0u);
    EXPECT_TRUE(WaitForStep(MX_STEP_READY));
}

}  // namespace
}  // namespace trackerlinktest
