// How many connections one process may hold at a window's socket, and which of
// them goes first when it wants more.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/format.h"
#include "platform/windows/window_connections.h"
#include "tests/platform/message_clock_scope.h"
#include "tests/platform/peer_process.h"
#include "tests/platform/remote_window_support.h"

namespace platform {
namespace {

using testsupport::PeerProcess;

// A process that opens again every connection the window closes, far more than
// its share, does not keep another process from being served.
TEST_F(RemoteWindowsTest, OneProcessOverItsShareDoesNotKeepAnotherOut)
{
    PeerProcess server({"echo", "shared window", "1024"});  // room for 512 connections
    const HWND window = server.ReadWindow();
    PeerProcess hostile({"reopen", Format("%08x", window), "700"});
    ASSERT_EQ(hostile.ReadLine(), "holding 700");
    ASSERT_EQ(hostile.ReadLine(), "reopening") << "the window closes what is over the share";
    for (int round = 0; round < 20; ++round) {
        const std::string text = "served " + std::to_string(round);
        uint32_t status = 99;
        EXPECT_EQ(SendText(window, 4, text, 10000, status), peer::CopyDataAnswer(4, text)) << round;
        ASSERT_EQ(status, 0u) << round;
    }
}

// At its share, a process's new connection takes the place of its oldest one that
// never brought a whole frame; those that did, and younger ones, stay.
TEST_F(RemoteWindowsTest, AtItsShareAProcessLosesItsOldestConnectionWithoutAFrame)
{
    FakeClock clock;  // no frame time-out meanwhile
    testsupport::MessageClockScope scope(clock);
    ReceiverThread receiver;
    FrameHeader frame;
    frame.message = WM_COPYDATA;
    frame.sender = m_own;
    frame.cbData = 2;
    const auto exchange = [&](RawConnection& connection) {
        connection.WriteFrame(frame, "hi");
        const auto reply = connection.ReadReply();
        return reply && reply->status == 0;
    };
    std::vector<std::unique_ptr<RawConnection>> held;
    for (std::size_t i = 0; i < detail::kConnectionsPerProcess; ++i) {
        held.push_back(std::make_unique<RawConnection>(receiver.Window()));
        // The first two bring a frame; the third is the oldest that never does.
        if (i < 2) {
            ASSERT_TRUE(exchange(*held.back())) << i;
        }
    }

    RawConnection newcomer(receiver.Window());
    ASSERT_TRUE(exchange(newcomer)) << "the new connection is served";
    EXPECT_TRUE(held[2]->Closed());
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{3}, held.size() - 1})
        EXPECT_TRUE(held[i]->Open()) << i;
    EXPECT_TRUE(exchange(*held[0]));

    RawConnection another(receiver.Window());
    ASSERT_TRUE(exchange(another));
    EXPECT_TRUE(held[3]->Closed()) << "then the next oldest without a frame";
    EXPECT_TRUE(held[4]->Open());
}

}  // namespace
}  // namespace platform
