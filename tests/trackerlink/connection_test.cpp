// Connecting, closing and starting again: addresses, the socket's life, the
// receive thread and the widget's thread.
#include <gtest/gtest.h>

#include "tests/foundation/global_log_capture.h"
#include "tests/trackerlink/support/link_fixture.h"

namespace trackerlinktest {
namespace {

using ConnectionTest = LiveLinkTest;

// The default address of the LaserTracker area is never tried: with the loopback
// guard every test uses, it is refused before a packet leaves.
TEST_F(ConnectionTest, OnlyLoopbackIsReached)
{
    // The settings keep their defaults on purpose, so Init is given the very address that a test
    // must not reach.
    CKeltSettings defaults;
    EXPECT_EQ(defaults.m_LaserTracker.sIPAddress, "192.168.0.1");
    cLoopbackOnly guard;
    // Every socket of this link comes from the guard's factory, so the guard sees each address
    // before a connection is tried.
    cMXAPI stray(sMXAPIOptions{.settings = defaults, .clock = clock, .socketFactory = guard.Factory()});
    EXPECT_EQ(stray.Init(), static_cast<ResultCode>(ORX_ERROR_UNKNOWN));
    // The whole list is compared: one entry means that Init tried the address once and did not
    // retry it or fall back to another.
    EXPECT_EQ(guard.RefusedAddresses(), std::vector<std::string>{"192.168.0.1"});
    EXPECT_EQ(stray.GetLastErrorCode(), static_cast<ResultCode>(ORX_COMM_TCP_CANNOT_CONNECT));
}

TEST_F(ConnectionTest, ConnectionFailuresKeepTheirReason)
{
    testsupport::GlobalLogCapture log;
    // The reserved port lives until the test ends, so its number stays free of listeners while the
    // cases run.
    platform::ReservedPort nobody;
    const struct {
        const char* name;
        std::string host;
        uint16_t port;
        ResultCode lastError;
        const char* text;
    } cases[] = {
        {"nothing listens", "127.0.0.1", nobody.Port(), ORX_COMM_TCP_CANNOT_CONNECT, "Tcp cannot connect"},
        {"no address", "", 700, ORX_COMM_TCP_INVALID_IP_ADDRESS, "Tcp invalid ip address"},
    };
    for (const auto& c : cases) {
        // Connect is given the address as arguments while Init takes none and reads the settings,
        // so both must name the same host and port. They are set before NewLink so that the link
        // is built with them.
        settings.m_LaserTracker.sIPAddress = c.host;
        settings.m_LaserTracker.wIPPort = c.port;
        NewLink();
        // Connect gives the same general result for both cases; only GetLastErrorCode tells a
        // refused connection from an empty address. Init widens the result once more, to
        // ORX_ERROR_UNKNOWN, yet the reason must survive it for LastErrorText.
        EXPECT_EQ(link->Connect(c.host, c.port), static_cast<ResultCode>(ORX_ERROR_NOT_CONNECTED)) << c.name;
        EXPECT_EQ(link->GetLastErrorCode(), c.lastError) << c.name;
        EXPECT_EQ(link->Init(), static_cast<ResultCode>(ORX_ERROR_UNKNOWN)) << c.name;
        EXPECT_EQ(link->LastErrorText(), c.text) << c.name;
        EXPECT_FALSE(link->IsRunning()) << c.name;
    }
    EXPECT_NE(log.Text().find("cMXAPI::Init("), std::string::npos);
    EXPECT_NE(log.Text().find("Connection to server failed - address and port correct?"), std::string::npos);
    EXPECT_EQ(sockets.SocketsOpen(), 0);
}

TEST_F(ConnectionTest, CloseClosesTheSocketAndInitNeverKeepsTheOldOne)
{
    StartServer();
    // Both counts are taken with the server up and no link made, so the server's own thread and
    // sockets belong to the baseline and a later difference comes from the link or its connection.
    const std::size_t descriptors = OpenDescriptors();
    const std::size_t threads = ThreadCount();
    NewLink();
    for (int round = 1; round <= 3; ++round) {
        // Init on a running link starts it again on a new connection.
        ASSERT_EQ(link->Init(), 0u);
        ASSERT_TRUE(WaitForStep(MX_STEP_READY));
        EXPECT_EQ(sockets.SocketsOpen(), 1) << round;
        EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 1; })) << round;
    }
    // Three rounds make three connections and three widget starts but two closes: rounds 2 and 3
    // each close the link of the round before, and the last one still runs until the Close below.
    EXPECT_EQ(server.Connections(), 3u);
    EXPECT_EQ(widget.inits, 3);
    EXPECT_EQ(widget.closes, 2);
    EXPECT_EQ(link->Close(), 0u);
    EXPECT_EQ(widget.closes, 3);
    EXPECT_FALSE(link->IsRunning());
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(sockets.SocketsOpen(), 0);
    EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; }))
        << "the server sees the socket closed";
    EXPECT_EQ(link->Close(), 0u) << "a second Close does nothing";
    // The threads are waited for before the descriptors are compared, because the server's side of
    // the connection ends on its own time and the comparison itself does not wait.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }));
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(ConnectionTest, DestroyingARunningLinkEndsEverything)
{
    StartServer();
    const std::size_t descriptors = OpenDescriptors();
    const std::size_t threads = ThreadCount();
    InitUntilStep(MX_STEP_READY);
    // No Close comes first: the destructor alone has to stop the thread and close the socket.
    link.reset();
    EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; }));
    // The server's side of the connection ends too.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }));
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(ConnectionTest, WidgetThatCannotStartFailsTheStart)
{
    testsupport::GlobalLogCapture log;
    StartServer();
    widget.initResult = ORX_ERROR_UNKNOWN;
    NewLink();
    EXPECT_EQ(link->Init(), static_cast<ResultCode>(ORX_ERROR_UNKNOWN));
    EXPECT_NE(log.Text().find("Cannot create widget thread"), std::string::npos);
    EXPECT_NE(log.Text().find("cMXAPI is not running"), std::string::npos);
    EXPECT_FALSE(link->IsRunning());
    EXPECT_EQ(sockets.SocketsOpen(), 0) << "a failed start leaves no socket open";
    // The tracker received no command, so the widget's failure ended the start before the first
    // initialisation step could send one.
    EXPECT_TRUE(tracker.Commands().empty());

    // The second half turns the failure round: the widget now starts but reports an error when it
    // is closed. The link must still release its socket.
    widget.initResult = 0;
    widget.closeResult = ORX_ERROR_UNKNOWN;
    InitUntilStep(MX_STEP_READY);
    link->Close();
    EXPECT_NE(log.Text().find("Error|cMXAPI::OnUninitialize("), std::string::npos);
    EXPECT_EQ(errorShow.Shown(), std::vector<std::string>{"Cannot close widget thread"})
        << "shown to the operator";
    EXPECT_EQ(sockets.SocketsOpen(), 0);
}

// In a pause the link's thread sleeps until the tracker sends something, the
// pause ends or the link is closed: it makes no read while the tracker is silent.
TEST_F(ConnectionTest, AnIdleLinkReadsNothingWhileTheTrackerIsSilent)
{
    StartServer();
    InitUntilStep(MX_STEP_READY);
    ASSERT_TRUE(clock.WaitForReads(20));  // well inside the ready step's pause
    const uint64_t receives = sockets.Receives();
    ASSERT_TRUE(clock.WaitForReads(50));
    EXPECT_EQ(sockets.Receives(), receives);
    // The end of the pause wakes it; the next pause starts.
    const std::size_t widgetRuns = widget.Count(MX_WU_StepMachineRan);
    // The widget's run count is taken before the clock moves. Taken afterwards, it could already
    // include the run that the advance causes, and the wait would see no increase.
    clock.Advance(std::chrono::milliseconds(cMXAPI::kDefaultWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return widget.Count(MX_WU_StepMachineRan) > widgetRuns; }));
    link->Close();
    EXPECT_FALSE(link->IsRunning());
}

TEST_F(ConnectionTest, StepTextsAndProfileNames)
{
    StartServer();
    NewLink();
    // Init has not been called, so the step is still 0, which has no name of its own.
    EXPECT_EQ(link->GetStepText(), "Step=0 (Unknown)");
    EXPECT_EQ(link->GetMeasurementProfileName(7), "K-Mast continuous time scanning");
    EXPECT_EQ(link->GetMeasurementProfileName(4), "K-Wand continuous time");
    // A profile number without a name gives an empty string and no error.
    EXPECT_EQ(link->GetMeasurementProfileName(8), "");
    EXPECT_EQ(link->Settings().dPressure, 1013.0);
    EXPECT_EQ(link->ErrorText(ORX_ERROR_TIMEOUT), "Time out reached");
}

}  // namespace
}  // namespace trackerlinktest
