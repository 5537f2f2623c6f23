// The server program and its display: a DISPLAY that no X server serves, and an X
// server that goes away under a running server. Either way the arm's service goes
// on without a desktop: positions keep streaming to the client and the "stop"
// command ends the server normally.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "tests/service/server_process_fixture.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace servertest;
using testing::HasSubstr;
namespace fs = std::filesystem;

class DesktopDisplayTest : public ServerProcessTest {
protected:
    // Starts the server on the simulated mover with `display`, on the X11 platform,
    // and registers the test's client; false when that failed.
    bool StartServer(const std::string& display)
    {
        m_server =
            Start({"-debug"}, {{"KELT_MOVER", "simulated"}, {"DISPLAY", display}, {"QT_QPA_PLATFORM", ""}});
        if (!m_client.Client().Create() || m_client.Client().FindServer(kStartMs) == 0) {
            ADD_FAILURE() << m_server->Stderr();
            return false;
        }
        sClientRegistration registration{};
        registration.dwApiVersion = kApiVersion41;
        registration.btCharset = 1;
        int64_t answer = 0;
        return m_client.Client().Register(&registration, 0, &answer);
    }

    // Positions keep coming: `count` more than have come so far.
    bool PositionsKeepStreaming(std::size_t count)
    {
        const std::size_t before = m_client.CountOf(KELTCI_POSITION);
        return m_client.Client().PumpUntil(
            [&] { return m_client.CountOf(KELTCI_POSITION) >= before + count; }, 10000);
    }

    bool LogHolds(const std::string& line)
    {
        return testsupport::WaitFor([&] { return Log().find(line) != std::string::npos; }, kStartMs);
    }

    TestClient m_client;
    std::unique_ptr<testsupport::ProgramProcess> m_server;
};

TEST_F(DesktopDisplayTest, ADisplayNobodyServesLeavesTheServerWithoutADesktop)
{
    int number = 4719;
    while (!testsupport::XvfbServer::IsFree(number)) ++number;
    const std::string display = ":" + std::to_string(number);
    ASSERT_TRUE(StartServer(display));
    EXPECT_TRUE(PositionsKeepStreaming(20));
    EXPECT_TRUE(LogHolds("No desktop (the display '" + display +
                         "' cannot be opened): no user interface, questions take their default answers"));
    EXPECT_TRUE(m_server->IsRunning());

    EXPECT_EQ(RunCommand({"-stop"}), 0);
    EXPECT_EQ(m_server->WaitForExit(kStopMs), 0) << m_server->Stderr();
}

TEST_F(DesktopDisplayTest, TheDisplayGoingAwayLeavesTheArmServiceRunning)
{
    testsupport::XvfbServer xserver;
    if (!xserver.Started()) GTEST_SKIP() << "no Xvfb";
    const std::string display = xserver.Display();

    ASSERT_TRUE(StartServer(display));
    ASSERT_TRUE(LogHolds("The user interface runs on the display '" + display + "'")) << Log();
    EXPECT_TRUE(PositionsKeepStreaming(20));

    xserver.Kill();
    EXPECT_TRUE(
        LogHolds("The desktop's display went away: the service goes on without a user interface, "
                 "questions take their default answers"))
        << Log();
    EXPECT_TRUE(PositionsKeepStreaming(200)) << m_server->Stderr();
    EXPECT_TRUE(m_server->IsRunning());

    EXPECT_EQ(RunCommand({"-stop"}), 0);
    EXPECT_EQ(m_server->WaitForExit(kStopMs), 0) << m_server->Stderr();
}

}  // namespace
