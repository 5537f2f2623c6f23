// What the orchestrator does about clients that do not read: nothing waits for a
// client thread stuck in a send, queues are capped one by one and all together,
// and a failing client does not keep reference events and video frames from the
// clients after it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/messages/chunk_types.h"
#include "references/reference_event.h"
#include "tests/api/orchestrator_test_support.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace Halvik::KeltService::APIServer;
using testing::Contains;
using testing::HasSubstr;
using testsupport::Envelope;
using testsupport::TaggedChunk;

class OrchestratorDeliveryTest : public testing::Test, public testsupport::OrchestratorFixture {
protected:
    void SetUp() override { ASSERT_TRUE(orchestrator.Initialise()); }
    void TearDown() override
    {
        // Hung sends end, so that every client thread can be stopped.
        listener->Release();
        orchestrator.Terminate();
    }

    // The client's window takes nothing: each of its sends waits until Release.
    void RegisterHungClient(uint32_t window)
    {
        listener->Hang(window);
        ASSERT_EQ(Register(window), 0);
    }
    // Pushes result chunks of `bytes` payload bytes to the client until one is refused.
    int FillUntilRefused(int32_t clientId, std::size_t bytes)
    {
        const std::vector<uint8_t> payload(bytes, 0x5A);
        for (int pushed = 0; pushed < 100000; ++pushed)
            if (orchestrator.SendResultChunk(clientId, 2100, 0, payload) != 0) return pushed;
        return -1;
    }
    std::vector<sClientEvent> Disconnections()
    {
        std::vector<sClientEvent> found;
        for (const sClientEvent& event : events.Events())
            if (event.lEventId == CLIENT_EVENT_DISCONNECTED) found.push_back(event);
        return found;
    }
};

// An unregistration, which may arrive while the listener thread waits for a send
// of its own, never waits for a client thread that is sending to a client window.
TEST_F(OrchestratorDeliveryTest, UnregisteringDoesNotWaitForAClientThreadThatIsSending)
{
    RegisterHungClient(0x100);
    ASSERT_TRUE(listener->WaitForWaitingSends(1));  // the answer to the registration

    auto unregistering =
        std::async(std::launch::async, [&] { return Receive(0x100, Envelope(2001, 0x100)); });
    ASSERT_EQ(unregistering.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(unregistering.get(), 0);
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 0);
    EXPECT_EQ(listener->GetSessionCount(), 0u);
    ASSERT_TRUE(events.WaitFor(2));
    EXPECT_EQ(events.Events()[1].lEventId, CLIENT_EVENT_DISCONNECTED);
}

// A client whose queue goes past its cap is dropped with one log line, and its
// window may register again.
TEST_F(OrchestratorDeliveryTest, AClientPastItsQueueCapIsDisconnected)
{
    testsupport::GlobalLogCapture log;
    orchestrator.SetQueueCaps(64 * 1024, cOrchestrator::kDefaultMaxAllQueuedBytes);
    RegisterHungClient(0x200);
    ASSERT_EQ(Register(0x201), 0);
    EXPECT_GT(FillUntilRefused(0, 1000), 0);
    ASSERT_TRUE(events.WaitFor(3));
    const auto disconnected = Disconnections();
    ASSERT_EQ(disconnected.size(), 1u);
    EXPECT_EQ(disconnected[0].lClientId, 0);
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 1);
    EXPECT_EQ(listener->GetSessionCount(), 1u);
    int capLines = 0;
    for (const std::string& line : log.Lines())
        if (line.find("Client0 queue went past its cap") != std::string::npos) ++capLines;
    EXPECT_EQ(capLines, 1);

    ASSERT_EQ(Register(0x200), 0);
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 2);
}

// The memory of a client that stopped reading goes back to the system once its
// queue is past its cap, not only back to the allocator.
TEST_F(OrchestratorDeliveryTest, AClientPastItsCapGivesItsMemoryBack)
{
#if defined(KELT_TEST_ASAN) || defined(KELT_TEST_TSAN)
    GTEST_SKIP() << "the sanitizers keep freed memory in quarantine";
#endif
    constexpr std::size_t kCap = 64u << 20;
    orchestrator.SetQueueCaps(kCap, cOrchestrator::kDefaultMaxAllQueuedBytes);
    RegisterHungClient(0x500);
    const testsupport::QueueFill fill = testsupport::FillQueueUntilRefused(orchestrator, 0);
    EXPECT_GT(fill.peak - fill.before, static_cast<long>(kCap / 1024 / 2)) << "the queue held its memory";
    EXPECT_LT(fill.after - fill.before, static_cast<long>(kCap / 1024 / 8)) << "and gave it back";
}

// All queues together are capped too: past that cap the largest queue goes.
TEST_F(OrchestratorDeliveryTest, AllClientQueuesTogetherAreCapped)
{
    orchestrator.SetQueueCaps(cClient::kDefaultMaxQueuedBytes, 96 * 1024);
    RegisterHungClient(0x300);
    RegisterHungClient(0x301);
    const std::vector<uint8_t> payload(1000, 1);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(orchestrator.SendResultChunk(1, 2100, 0, payload), 0u);
    EXPECT_GT(FillUntilRefused(0, 1000), 0);
    ASSERT_TRUE(events.WaitFor(3));
    const auto disconnected = Disconnections();
    ASSERT_EQ(disconnected.size(), 1u);
    EXPECT_EQ(disconnected[0].lClientId, 0) << "the largest queue";
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 1);
    EXPECT_EQ(orchestrator.SendResultChunk(1, 2100, 0, payload), 0u);
}

// A client that fails comes first; the one after it still gets reference events and
// video frames, and the failure is returned.
TEST_F(OrchestratorDeliveryTest, ReferenceEventsAndVideoFramesGoOnPastAFailingClient)
{
    testsupport::TempFolder folder;
    const std::string image = (folder.Path() / "frame.jpg").string();
    std::ofstream(image, std::ios::binary) << "JPEGDATA";
    orchestrator.SetQueueCaps(16 * 1024, cOrchestrator::kDefaultMaxAllQueuedBytes);
    RegisterHungClient(0x400);
    ASSERT_EQ(Register(0x401), 0);
    ASSERT_TRUE(requests.WaitFor(4));  // 2013 and 2014 of both clients
    ASSERT_EQ(orchestrator.VideoFrameSuscribeOnOff(0, true), 0u);
    ASSERT_EQ(orchestrator.VideoFrameSuscribeOnOff(1, true), 0u);

    // The orchestrator thread, which would disconnect the failing client, waits in a
    // request meanwhile: the failing client stays registered.
    struct Gate {
        std::promise<void> entered;
        std::promise<void> hold;
        std::shared_future<void> held = hold.get_future().share();
        std::atomic<bool> used{false};
    };
    auto gate = std::make_shared<Gate>();
    requests.onRequest = [gate](const sClientRequest&) {
        if (gate->used.exchange(true)) return;
        gate->entered.set_value();
        gate->held.wait();
    };
    ASSERT_EQ(Receive(0x401, Envelope(2100, 0x401)), 0);
    gate->entered.get_future().wait();
    EXPECT_GT(FillUntilRefused(0, 1000), 0);
    ASSERT_EQ(orchestrator.GetNbConnectedClients(false), 2);

    sReferenceEvent event{};
    EXPECT_EQ(orchestrator.SendReferenceToAllClients(event), 8u);
    EXPECT_EQ(orchestrator.SendVideoFrameToAllClients(image), 8u);
    gate->hold.set_value();
    ASSERT_TRUE(listener->WaitForSentTo(0x401, 3));
    std::vector<int32_t> types;
    for (const auto& message : listener->SentTo(0x401)) types.push_back(message.Type());
    EXPECT_THAT(types, Contains(KELTCI_REFERENCE_EVENT));
    EXPECT_THAT(types, Contains(KELTCI_VIDEO_FRAME));
}

}  // namespace
