// The window-message listener on real window sockets: client windows live in a
// second process (tests/api/peer), so every message crosses the socket contract.
#include "api/listener_wm.h"
#include "api/listener_wm_window.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/messages/chunk.h"
#include "api/messages/chunk_types.h"
#include "platform/windows/window_kept_connections.h"
#include "platform/windows/windows.h"
#include "tests/api/api_test_support.h"
#include "tests/api/step_clock.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/platform/message_clock_scope.h"
#include "tests/platform/peer_process.h"

namespace {

using namespace Halvik::KeltService::APIServer;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::PeerProcess;

// A handler that records what the listener hands it. Like the orchestrator for a
// window that never registered, it leaves the session in place on a disconnection.
class RecordingHandler : public cListenerHandler {
public:
    struct Received {
        uint32_t window;
        uint32_t size;
        bool operator==(const Received&) const = default;
    };

    int OnReceiveData(cListenerBase* listener, cSessionBase* session,
                      const sReceivedRequest& request) override
    {
        // Whether another thread (the orchestrator's over-cap pass) could take the
        // session map now and retire this session.
        const bool sessionsFree = std::async(std::launch::async, [listener] {
                                      std::unique_lock sessions(listener->SessionLock(), std::try_to_lock);
                                      return sessions.owns_lock();
                                  }).get();
        std::lock_guard lock(m_mutex);
        if (sessionsFree) ++m_receivedWithSessionsFree;
        m_received.push_back(
            {session->GetHandle(), static_cast<uint32_t>(sizeof(sRequestEnvelope) + request.Payload.size())});
        m_changed.notify_all();
        return answer;
    }
    int OnDisconnect(cListenerBase*, cSessionBase* session) override
    {
        std::lock_guard lock(m_mutex);
        m_disconnected.push_back(session->GetHandle());
        m_changed.notify_all();
        return 1;
    }
    std::vector<Received> ReceivedMessages()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    int ReceivedWithSessionsFree()
    {
        std::lock_guard lock(m_mutex);
        return m_receivedWithSessionsFree;
    }
    std::vector<uint32_t> Disconnected()
    {
        std::lock_guard lock(m_mutex);
        return m_disconnected;
    }
    bool WaitForDisconnects(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_disconnected.size() >= count; });
    }

    std::atomic<int> answer{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Received> m_received;
    int m_receivedWithSessionsFree = 0;
    std::vector<uint32_t> m_disconnected;
};

class ListenerWMTest : public testing::Test {
protected:
    void SetUp() override
    {
        listener.Start(&handler);
        ASSERT_NE(listener.GetWindow(), platform::kNoWindow);
    }
    void TearDown() override
    {
        listener.Stop();
        listener.DeleteSessions();
    }

    std::vector<std::string> PeerArguments(int windows, std::vector<std::string> messages = {})
    {
        std::vector<std::string> arguments{testsupport::HexText(listener.GetWindow()),
                                           std::to_string(windows)};
        arguments.insert(arguments.end(), messages.begin(), messages.end());
        return arguments;
    }
    // Returns once the listener thread has finished what it is doing now.
    void SyncWithListener()
    {
        platform::LRESULT result = 0;
        ASSERT_TRUE(platform::SendMessageTimeout(listener.GetWindow(), platform::WM_NULL, 0, 0,
                                                 platform::SMTO_NORMAL, 10000, &result));
    }
    // Moves the clock to the next tick of both timers.
    void Tick() { clock.Advance(std::chrono::milliseconds(1000)); }
    // Sends a result chunk of three bytes to the session's window; the listener's answer.
    uint32_t SendResult(cSessionWM& session)
    {
        cChunk chunk;
        const uint8_t payload[3] = {1, 2, 3};
        chunk.MakeChunk(KELTCI_RESULT, payload, sizeof payload, 2000, 0);
        const auto bytes = chunk.Bytes();
        return listener.Send(&session, bytes.data(), static_cast<uint32_t>(bytes.size()), 2000);
    }
    // What the peer says of that chunk.
    static std::string ResultLine(platform::HWND client)
    {
        return "chunk " + testsupport::HexText(client) + " 1004 2000 0 35";
    }

    testsupport::GlobalLogCapture log;
    testsupport::StepClock clock;
    testsupport::MessageClockScope messageClock{clock};
    RecordingHandler handler;
    cListenerWM listener{clock};
};

TEST_F(ListenerWMTest, WindowHasItsTitleAndMessagesShorterThanAnEnvelopeAreIgnored)
{
    EXPECT_EQ(platform::FindWindow("KELT_SERVICEMESSAGEWINDOW"), listener.GetWindow());
    PeerProcess peer(PeerArguments(1, {"2100:59", "2100:60"}));
    const platform::HWND client = peer.ReadWindow();
    EXPECT_EQ(peer.ReadLine(),
              "sent " + testsupport::HexText(client) + " 2100 0 0");  // FALSE, nothing handed on
    EXPECT_EQ(peer.ReadLine(), "sent " + testsupport::HexText(client) + " 2100 0 1");  // TRUE
    EXPECT_THAT(handler.ReceivedMessages(), ElementsAre(RecordingHandler::Received{client, 60}));
}

// A session is locked from its lookup until its message is handled, so a client
// retired from another thread cannot free it in between.
TEST_F(ListenerWMTest, AMessageIsHandledWithItsSessionLocked)
{
    PeerProcess peer(PeerArguments(1, {"2100:64", "2100:64"}));
    const platform::HWND client = peer.ReadWindow();
    EXPECT_EQ(peer.ReadLine(), "sent " + testsupport::HexText(client) + " 2100 0 1");
    EXPECT_EQ(peer.ReadLine(), "sent " + testsupport::HexText(client) + " 2100 0 1");
    EXPECT_EQ(handler.ReceivedMessages().size(), 2u);
    EXPECT_EQ(handler.ReceivedWithSessionsFree(), 0);
}

TEST_F(ListenerWMTest, NewWindowGetsASessionEvenWhenItsMessageIsRefused)
{
    handler.answer = 1;
    PeerProcess peer(PeerArguments(1, {"2100:64", "2100:64"}));
    const platform::HWND client = peer.ReadWindow();
    EXPECT_EQ(peer.ReadLine(), "sent " + testsupport::HexText(client) + " 2100 0 0");
    EXPECT_EQ(peer.ReadLine(), "sent " + testsupport::HexText(client) + " 2100 0 0");
    EXPECT_EQ(listener.GetSessionCount(), 1u);
    EXPECT_EQ(handler.ReceivedMessages().size(), 2u);
}

TEST_F(ListenerWMTest, MessageNamingAnotherWindowIsRefused)
{
    PeerProcess owner(PeerArguments(1));
    const platform::HWND victim = owner.ReadWindow();
    PeerProcess forger(PeerArguments(1, {"2001:60:" + testsupport::HexText(victim), "2100:60:0000abcd"}));
    const platform::HWND client = forger.ReadWindow();
    EXPECT_EQ(forger.ReadLine(), "sent " + testsupport::HexText(client) + " 2001 0 0");
    EXPECT_EQ(forger.ReadLine(), "sent " + testsupport::HexText(client) + " 2100 0 0");
    EXPECT_TRUE(handler.ReceivedMessages().empty());
    EXPECT_EQ(listener.GetSessionCount(), 0u);
    EXPECT_THAT(log.Lines(),
                Contains("Error|Halvik::KeltService::APIServer::cListenerWMWindow::OnCopyData - "
                         "Message of window " +
                         std::to_string(client) + " refused: it names window " + std::to_string(victim)));
}

// What the window layer never delivers, a size without bytes, handed to the window
// directly: the listener checks the size first (a short message is ignored
// silently), then its handler, then the data; a whole envelope without bytes is
// logged and refused, and neither reaches the handler nor makes a session.
TEST(ListenerWMReceiveTest, AMessageWithoutItsBytesIsLoggedAndRefused)
{
    constexpr platform::HWND kClient = 0x1234;
    const platform::CopyDataStruct empty{0, 0, nullptr};
    const platform::CopyDataStruct shortWithoutBytes{0, 59, nullptr};
    const platform::CopyDataStruct wholeWithoutBytes{0, 60, nullptr};
    RecordingHandler handler;
    cListenerWM listener;
    {
        cListenerWMWindow window(&handler, &listener);
        testsupport::GlobalLogCapture log;
        EXPECT_EQ(window.OnCopyData(kClient, &empty), 0);
        EXPECT_EQ(window.OnCopyData(kClient, &shortWithoutBytes), 0);
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(window.OnCopyData(kClient, &wholeWithoutBytes), 0);
        EXPECT_THAT(log.Lines(), ElementsAre("Error|pCopyDataStruct->lpData is nullptr"));
        EXPECT_TRUE(handler.ReceivedMessages().empty());
        EXPECT_EQ(listener.GetSessionCount(), 0u);

        // With its bytes the same message is handed on as read.
        const std::vector<uint8_t> bytes = testsupport::Envelope(2100, kClient);
        const platform::CopyDataStruct whole{0, 60, bytes.data()};
        EXPECT_EQ(window.OnCopyData(kClient, &whole), 1);
        EXPECT_THAT(handler.ReceivedMessages(), ElementsAre(RecordingHandler::Received{kClient, 60}));
    }
    {
        // Without a handler, a whole envelope is refused for that before its data
        // is looked at.
        cListenerWMWindow window(nullptr, &listener);
        testsupport::GlobalLogCapture log;
        EXPECT_EQ(window.OnCopyData(kClient, &shortWithoutBytes), 0);
        EXPECT_EQ(window.OnCopyData(kClient, &wholeWithoutBytes), 0);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_THAT(log.Lines()[0], HasSubstr("cListenerWMWindow::OnCopyData("));
        EXPECT_THAT(log.Lines()[0], HasSubstr(") - Handler not defined"));
    }
    listener.DeleteSessions();
}

TEST_F(ListenerWMTest, AnnouncesItselfEverySecondWithItsHandle)
{
    PeerProcess peer(PeerArguments(1));
    const platform::HWND client = peer.ReadWindow();
    Tick();
    EXPECT_EQ(peer.ReadLine(),
              "announce " + testsupport::HexText(client) + " " + testsupport::HexText(listener.GetWindow()));
    Tick();
    EXPECT_EQ(peer.ReadLine(),
              "announce " + testsupport::HexText(client) + " " + testsupport::HexText(listener.GetWindow()));
}

TEST_F(ListenerWMTest, DropsOneDeadClientWindowPerTick)
{
    PeerProcess peer(PeerArguments(2, {"2100:60"}));
    std::vector<platform::HWND> clients;
    for (int i = 0; i < 2; ++i) {
        clients.push_back(peer.ReadWindow());
        ASSERT_EQ(peer.ReadLine(), "sent " + testsupport::HexText(clients.back()) + " 2100 0 1");
    }
    std::sort(clients.begin(), clients.end());
    ASSERT_EQ(listener.GetSessionCount(), 2u);
    peer.Kill();

    Tick();
    ASSERT_TRUE(handler.WaitForDisconnects(1));
    SyncWithListener();
    EXPECT_THAT(handler.Disconnected(), ElementsAre(clients[0]));
    EXPECT_EQ(listener.GetSessionCount(), 1u);

    Tick();
    ASSERT_TRUE(handler.WaitForDisconnects(2));
    EXPECT_THAT(handler.Disconnected(), ElementsAre(clients[0], clients[1]));
    SyncWithListener();
    EXPECT_EQ(listener.GetSessionCount(), 0u);
    EXPECT_THAT(log.Lines(),
                Contains("Error|Halvik::KeltService::APIServer::cListenerWMWindow::OnTimer - Window " +
                         std::to_string(static_cast<int>(clients[1])) + " doesn't seem to be alive!"));
}

// Windows that take the announcement and never answer cost the announcement its
// time-outs, but the liveness check keeps its own period: a dead client is dropped
// at the first tick after its death.
TEST_F(ListenerWMTest, HungWindowsDoNotDelayTheDropOfADeadClient)
{
    constexpr int kHungWindows = 10;
    PeerProcess hung(PeerArguments(kHungWindows, {"hang"}));
    for (int i = 0; i < kHungWindows; ++i) hung.ReadWindow();
    PeerProcess peer(PeerArguments(1, {"2100:60"}));
    const platform::HWND client = peer.ReadWindow();
    ASSERT_EQ(peer.ReadLine(), "sent " + testsupport::HexText(client) + " 2100 0 1");

    Tick();  // the announcement begins, and waits 2 s for each hung window
    peer.Kill();
    Tick();
    ASSERT_TRUE(handler.WaitForDisconnects(1));
    EXPECT_THAT(handler.Disconnected(), ElementsAre(client));
    hung.Kill();  // the announcement ends at once
}

TEST_F(ListenerWMTest, SendDeliversToTheClientWindowOrReportsWhyNot)
{
    PeerProcess peer(PeerArguments(1));
    const platform::HWND client = peer.ReadWindow();
    cSessionWM session(client);
    EXPECT_EQ(SendResult(session), 0u);
    EXPECT_EQ(peer.ReadLine(), ResultLine(client));

    peer.Kill();
    EXPECT_EQ(SendResult(session), 1400u);
}

// The client library's windows serve several connections at once: the server's
// messages to one of them share one connection, and a batch goes out on it before
// any answer is read; the window handles every message once, in order.
TEST_F(ListenerWMTest, MessagesToAClientWindowOfTheLibraryShareOneConnection)
{
    PeerProcess peer(PeerArguments(1));
    const platform::HWND client = peer.ReadWindow();
    cSessionWM session(client);
    ASSERT_EQ(SendResult(session), 0u);
    const uint64_t made = platform::detail::ConnectionsMade();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SendResult(session), 0u) << i;
    std::vector<platform::SharedCopyDataMessage> batch;
    for (int32_t request = 1; request <= 40; ++request) {
        cChunk chunk;
        const uint8_t payload[3] = {1, 2, 3};
        chunk.MakeChunk(KELTCI_RESULT, payload, sizeof payload, request, 0);
        batch.push_back({chunk.SharedBytes(), static_cast<uint32_t>(chunk.Bytes().size()), 2000});
    }
    const platform::CopyDataBatchResult result = listener.SendSharedBatch(&session, batch);
    EXPECT_EQ(result.answered, 40u);
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(platform::detail::ConnectionsMade(), made);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(peer.ReadLine(), ResultLine(client));
    for (int32_t request = 1; request <= 40; ++request)
        EXPECT_EQ(peer.ReadLine(),
                  "chunk " + testsupport::HexText(client) + " 1004 " + std::to_string(request) + " 0 35");
}

// Send needs no running listener: it may run on any thread. On the real clock, a
// window that hangs costs the time-out.
TEST(ListenerWMSendTest, WindowThatHangsCostsTheTimeOut)
{
    cListenerWM listener;
    // The receiver takes messages only from a window of the sending process.
    const platform::HWND server = platform::CreateWindow("server", platform::DefWindowProc);
    PeerProcess hung({"00000000", "1", "hang"});
    cSessionWM session(hung.ReadWindow());
    const uint8_t bytes[32] = {};
    EXPECT_EQ(listener.Send(&session, bytes, sizeof bytes, 100), 1460u);
    platform::DestroyWindow(server);
}

TEST_F(ListenerWMTest, StopDestroysTheWindowAndItsTimers)
{
    const platform::HWND window = listener.GetWindow();
    listener.Stop();
    EXPECT_FALSE(platform::IsWindow(window));
    const auto lines = log.Lines();
    EXPECT_THAT(lines,
                Contains("Trace|Halvik::KeltService::APIServer::cListenerWMWindow::cListenerWMWindow - "
                         "Starting broadcast timer..."));
    EXPECT_THAT(lines, Contains("Trace|Halvik::KeltService::APIServer::cListenerWMWindow::OnDestroy - "
                                "Stopping broadcast timer ..."));
    EXPECT_THAT(lines, Contains("Trace|Halvik::KeltService::APIServer::cListenerWMWindow::OnDestroy OK"));
}

}  // namespace
