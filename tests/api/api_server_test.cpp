// The orchestrator with its window-message listener, reached by client programs in
// a second process.
#include <chrono>
#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/orchestrator.h"
#include "platform/windows/windows.h"
#include "tests/api/orchestrator_test_support.h"
#include "tests/platform/message_clock_scope.h"
#include "tests/platform/peer_process.h"

namespace {

using namespace Halvik::KeltService::APIServer;
using testsupport::PeerProcess;

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

TEST(ApiServerTest, ClientRegistersIsProtectedFromForgedMessagesAndIsDroppedWhenItsWindowDies)
{
    testsupport::StepClock clock;
    testsupport::MessageClockScope messageClock(clock);
    testsupport::TestApiOptions options;
    cLoggingLevel serviceLogging;
    testsupport::RecordingEventHandler events;
    testsupport::RecordingRequestHandler requests;
    cOrchestrator orchestrator(options, serviceLogging, clock);
    orchestrator.SetEventHandler(&events);
    orchestrator.SetRequestHandler(&requests);
    ASSERT_TRUE(orchestrator.Initialise());
    const platform::HWND server = platform::FindWindow("KELT_SERVICEMESSAGEWINDOW");
    ASSERT_NE(server, platform::kNoWindow);

    PeerProcess client({Hex(server), "1", "2000:60"});
    const platform::HWND window = client.ReadWindow();
    // The answer may come while the client still waits for its send to return.
    std::vector<std::string> lines{client.ReadLine(), client.ReadLine()};
    EXPECT_THAT(lines, testing::UnorderedElementsAre("sent " + Hex(window) + " 2000 0 1",
                                                     "chunk " + Hex(window) + " 1004 2000 0 32"));
    ASSERT_TRUE(requests.WaitFor(2));  // 2013 and 2014 for the new client

    // Another program cannot unregister the client or speak in its name.
    PeerProcess forger({Hex(server), "1", "2001:60:" + Hex(window), "2010:60:" + Hex(window)});
    const platform::HWND forgerWindow = forger.ReadWindow();
    EXPECT_EQ(forger.ReadLine(), "sent " + Hex(forgerWindow) + " 2001 0 0");
    EXPECT_EQ(forger.ReadLine(), "sent " + Hex(forgerWindow) + " 2010 0 0");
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

}  // namespace
