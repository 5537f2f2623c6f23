// The orchestrator with its window-message listener, reached by client programs in
// a second process.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/orchestrator.h"
#include "platform/windows/windows.h"
#include "tests/api/orchestrator_test_support.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/platform/message_clock_scope.h"
#include "tests/platform/peer_process.h"
#include "tests/support/sanitizers.h"

namespace {

using namespace Halvik::KeltService::APIServer;
using testsupport::PeerProcess;

// The orchestrator with its window-message listener, on a step clock. Requests are
// answered "success" once `answerRequests` is set.
class ApiServerTest : public testing::Test {
protected:
    ApiServerTest()
    {
        requests.onRequest = [this](const sClientRequest& request) {
            if (answerRequests) orchestrator.SendResultChunk(request.lClientId, request.lRequestId, 0);
        };
        orchestrator.SetEventHandler(&events);
        orchestrator.SetRequestHandler(&requests);
    }
    void SetUp() override
    {
        ASSERT_TRUE(orchestrator.Initialise());
        server = platform::FindWindow("KELT_SERVICEMESSAGEWINDOW");
        ASSERT_NE(server, platform::kNoWindow);
    }

    testsupport::GlobalLogCapture log;
    testsupport::StepClock clock;
    testsupport::MessageClockScope messageClock{clock};
    testsupport::TestApiOptions options;
    cLoggingLevel serviceLogging;
    testsupport::RecordingEventHandler events;
    testsupport::RecordingRequestHandler requests;
    std::atomic<bool> answerRequests{false};
    cOrchestrator orchestrator{options, serviceLogging, clock};
    platform::HWND server = platform::kNoWindow;
};

TEST_F(ApiServerTest, ClientRegistersIsProtectedFromForgedMessagesAndIsDroppedWhenItsWindowDies)
{
    PeerProcess client({testsupport::HexText(server), "1", "2000:60"});
    const platform::HWND window = client.ReadWindow();
    // The answer may come while the client still waits for its send to return.
    std::vector<std::string> lines{client.ReadLine(), client.ReadLine()};
    EXPECT_THAT(lines,
                testing::UnorderedElementsAre("sent " + testsupport::HexText(window) + " 2000 0 1",
                                              "chunk " + testsupport::HexText(window) + " 1004 2000 0 32"));
    ASSERT_TRUE(requests.WaitFor(2));  // 2013 and 2014 for the new client

    // Another program cannot unregister the client or speak in its name.
    PeerProcess forger({testsupport::HexText(server), "1", "2001:60:" + testsupport::HexText(window),
                        "2010:60:" + testsupport::HexText(window)});
    const platform::HWND forgerWindow = forger.ReadWindow();
    EXPECT_EQ(forger.ReadLine(), "sent " + testsupport::HexText(forgerWindow) + " 2001 0 0");
    EXPECT_EQ(forger.ReadLine(), "sent " + testsupport::HexText(forgerWindow) + " 2010 0 0");
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 1);

    client.Kill();
    clock.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(events.WaitFor(2));
    const sClientEvent disconnected = events.Events()[1];
    EXPECT_EQ(disconnected.lClientId, 0);
    EXPECT_EQ(disconnected.lEventId, CLIENT_EVENT_DISCONNECTED);
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 0);
    EXPECT_EQ(requests.Requests().size(), 2u);
    EXPECT_TRUE(orchestrator.Terminate());
}

// A window of another process can post or send the listener window nothing but
// copy data and registered messages: WM_QUIT, WM_DESTROY and the broadcast timer's
// WM_TIMER are refused (logged once), and the server goes on serving and announcing.
TEST_F(ApiServerTest, ControlMessagesFromAnotherProcessLeaveTheServerServing)
{
    PeerProcess client({testsupport::HexText(server), "1", "post:0012", "send:0002", "post:0113", "send:0113",
                        "post:0002", "2000:60"});
    const platform::HWND window = client.ReadWindow();
    std::vector<std::string> lines;
    for (int i = 0; i < 7; ++i) lines.push_back(client.ReadLine());
    const std::string self = testsupport::HexText(window);
    EXPECT_THAT(lines, testing::IsSupersetOf({"posted " + self + " 0012 0", "sent " + self + " 0002 5 0",
                                              "posted " + self + " 0113 0", "sent " + self + " 0113 5 0",
                                              "posted " + self + " 0002 0", "sent " + self + " 2000 0 1"}));
    clock.Advance(std::chrono::milliseconds(1000));
    std::string line;
    do line = client.ReadLine();
    while (line.rfind("announce ", 0) != 0 && line != "<none>");
    EXPECT_EQ(line, "announce " + self + " " + testsupport::HexText(server));
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 1);
    int refusals = 0;
    for (const std::string& logged : log.Lines())
        if (logged.find("Error|Window " + testsupport::HexText(server) +
                        " refused message 0x0012 of process") == 0)
            ++refusals;
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(orchestrator.Terminate());
}

// A client program whose window stops reading: its queue grows until it passes its
// cap, the server then disconnects it, and the memory that queue held goes back to
// the system.
TEST_F(ApiServerTest, AClientThatStopsReadingIsDisconnectedAtItsCapAndItsMemoryGoesBack)
{
#if defined(KELT_TEST_ASAN) || defined(KELT_TEST_TSAN)
    constexpr bool kFreedMemoryGoesBack = false;  // the sanitizers keep it in quarantine
#else
    constexpr bool kFreedMemoryGoesBack = true;
#endif
    constexpr std::size_t kCap = 64u << 20;
    orchestrator.SetQueueCaps(kCap, cOrchestrator::kDefaultMaxAllQueuedBytes);
    PeerProcess client({testsupport::HexText(server), "1", "2000:60", "hang"});
    client.ReadWindow();
    ASSERT_TRUE(events.WaitFor(1));  // registered

    const testsupport::QueueFill fill = testsupport::FillQueueUntilRefused(orchestrator, 0);
    EXPECT_LT(fill.pushed, 100000) << "the cap refused nothing";
    ASSERT_TRUE(events.WaitFor(2));
    EXPECT_EQ(events.Events()[1].lEventId, CLIENT_EVENT_DISCONNECTED);
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 0);
    if (kFreedMemoryGoesBack) {
        EXPECT_GT(fill.peak - fill.before, static_cast<long>(kCap / 1024 / 2)) << "the queue held its memory";
        EXPECT_LT(fill.after - fill.before, static_cast<long>(kCap / 1024 / 8)) << "and gave it back";
    }

    // Its window gone, the send the client thread is stuck in fails at once.
    client.Kill();
    EXPECT_TRUE(orchestrator.Terminate());
}

// Client windows that serve one connection at a time unregister while the server
// waits for their answer to an announcement, with an answer of the server still
// on its way to them. Nothing waits on them meanwhile: each answer arrives. Sends
// time out only when the step clock is moved, so a thread that waited on another
// here would wait for good: the test then fails at the first missing line and
// moves the clock to let everything end.
TEST_F(ApiServerTest, SingleConnectionClientsUnderRegistrationChurnLoseNothing)
{
    answerRequests = true;
    struct EndWaitsOnFailure {
        ~EndWaitsOnFailure()
        {
            if (testing::Test::HasFailure()) clock.Advance(std::chrono::seconds(10));
        }
        testsupport::StepClock& clock;
    } endWaits{clock};

    constexpr int kCycles = 3;
    PeerProcess first({testsupport::HexText(server), "single", std::to_string(kCycles)});
    PeerProcess second({testsupport::HexText(server), "single", std::to_string(kCycles)});
    PeerProcess* clients[] = {&first, &second};
    std::vector<std::string> windows;
    for (PeerProcess* client : clients) windows.push_back(testsupport::HexText(client->ReadWindow()));
    const auto readLines = [](PeerProcess& client) {
        std::vector<std::string> lines;
        while (lines.size() < 4 && (lines.empty() || lines.back() != "<none>"))
            lines.push_back(client.ReadLine());
        return lines;
    };

    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        // Registered, with the answers to the registration delivered.
        for (std::size_t c = 0; c < 2; ++c)
            ASSERT_THAT(readLines(*clients[c]),
                        testing::UnorderedElementsAre("sent " + windows[c] + " 2000 0 1",
                                                      "chunk " + windows[c] + " 1004 2000 0 32",
                                                      "chunk " + windows[c] + " 1004 2013 0 32",
                                                      "chunk " + windows[c] + " 1004 2014 0 32"));
        clock.Advance(std::chrono::milliseconds(1000));  // the announcement
        for (std::size_t c = 0; c < 2; ++c)
            ASSERT_THAT(
                readLines(*clients[c]),
                testing::ElementsAre("sent " + windows[c] + " 2100 0 1", "sent " + windows[c] + " 2001 0 1",
                                     "chunk " + windows[c] + " 1004 2100 0 32",
                                     "cycle " + std::to_string(cycle) + " done"));
    }
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 0);
    EXPECT_TRUE(orchestrator.Terminate());
}

}  // namespace
