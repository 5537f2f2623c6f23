// Window messages between processes: the socket contract of
// docs/window-messages.md, checked against a second process (the test peer) and
// against hand-made frames.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/process/process_info.h"
#include "platform/win32_error.h"
#include "platform/windows/registered_messages.h"
#include "platform/windows/window_sockets.h"
#include "platform/windows/window_wire.h"
#include "platform/windows/windows.h"
#include "tests/platform/message_clock_scope.h"
#include "tests/platform/peer/peer_messages.h"
#include "tests/platform/peer_process.h"
#include "tests/platform/remote_window_support.h"

namespace platform {
namespace {

using testsupport::PeerProcess;

// The peer and this test both compute the answer with CopyDataAnswer, so an equal result shows
// that dwData and the bytes crossed unchanged.
TEST_F(RemoteWindowsTest, CopyDataReachesAnotherProcessAndTheReplyComesBack)
{
    PeerProcess peerProcess({"echo", "Peer Echo Window"});
    const HWND peerWindow = peerProcess.ReadWindow();
    EXPECT_TRUE(std::filesystem::exists(SocketFile(peerWindow)));
    EXPECT_TRUE(IsWindow(peerWindow));
    // The title was given as "Peer Echo Window", so this lookup has to ignore case.
    EXPECT_EQ(FindWindow("peer echo window"), peerWindow);
    EXPECT_EQ(GetWindowText(peerWindow), "Peer Echo Window");
    // Thread ids are reported for this process's windows; one that lives in another process gives
    // 0.
    EXPECT_EQ(GetWindowThreadId(peerWindow), 0u);

    struct Case {
        uint32_t dwData;
        std::string text;
    };
    // The cases cover an empty text, a short one, and 1,048,576 bytes together with the largest
    // 32-bit dwData.
    const std::vector<Case> cases = {{0, ""}, {7, "hello"}, {0xFFFFFFFF, std::string(1 << 20, 'x')}};
    for (const Case& c : cases) {
        // 99 is a value no case expects, so a send that leaves the status unset fails the check
        // below.
        uint32_t status = 99;
        EXPECT_EQ(SendText(peerWindow, c.dwData, c.text, 10000, status),
                  peer::CopyDataAnswer(c.dwData, c.text))
            << c.text.size() << " bytes";
        EXPECT_EQ(status, 0u);
    }
    // The peer sees this thread's window as the checked sender.
    EXPECT_EQ(SendMessage(peerWindow, peer::AskSender(), 0, 0), static_cast<LRESULT>(m_own));
}

// Both peers use the same title, so the process id is the one thing that can separate their
// windows.
TEST_F(RemoteWindowsTest, AProcessesWindowsAreToldApartByTheProcessThatListensOnThem)
{
    PeerProcess first({"echo", "Same Title"});
    const HWND firstWindow = first.ReadWindow();
    PeerProcess second({"echo", "Same Title"});
    const HWND secondWindow = second.ReadWindow();
    EXPECT_EQ(GetProcessWindows(static_cast<uint32_t>(first.Pid())), std::vector<HWND>{firstWindow});
    EXPECT_EQ(GetProcessWindows(static_cast<uint32_t>(second.Pid())), std::vector<HWND>{secondWindow});
    EXPECT_EQ(GetProcessWindows(CurrentProcessId()), std::vector<HWND>{m_own});
    // A killed peer leaves its socket file behind, so the empty list has to come from noticing
    // that nobody listens there any more.
    second.Kill();
    EXPECT_TRUE(GetProcessWindows(static_cast<uint32_t>(second.Pid())).empty());
}

// Copy data arrives whole however the sender cuts it: around the piece a read
// takes, and beyond the room a payload gets at once, where it grows as it comes.
TEST_F(RemoteWindowsTest, LargeCopyDataArrivesWholeInWhateverPiecesItIsWritten)
{
    ReceiverThread receiver;
    // Apart from the single byte, each size lies a little past a round one (65,537, 262,145,
    // 1,048,579 and 2,097,157), so the last piece is a small remainder.
    for (const std::size_t size : {std::size_t{1}, std::size_t{64 * 1024 + 1}, std::size_t{256 * 1024 + 1},
                                   std::size_t{1024 * 1024 + 3}, std::size_t{2 * 1024 * 1024 + 5}}) {
        std::string payload(size, '\0');
        // i * 7 alone repeats every 26 bytes; i / 4093 shifts the pattern now and then, so a lost
        // or swapped piece changes the text. Index 4093 gives (28651 + 1) % 26 = 0, an 'a', where
        // the unshifted pattern would give 'z'.
        for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
        RawConnection connection(receiver.Window());
        ASSERT_TRUE(connection.Connected());
        // The header announces the full size although the first write carries a third of it, so
        // the receiver must keep reading until all of it is in.
        const FrameHeader header = CopyDataHeader(m_own, static_cast<uint32_t>(size), 3);
        connection.WriteFrame(header, std::string_view(payload).substr(0, size / 3));
        connection.Write(payload.data() + size / 3, 1);
        // For 65,537 bytes the three writes carry 21,845, 1 and 43,691. For size 1 they carry 0
        // and 1, nothing is left, and the third write is skipped.
        if (size > size / 3 + 1) connection.Write(payload.data() + size / 3 + 1, size - size / 3 - 1);
        const auto reply = connection.ReadReply();
        ASSERT_TRUE(reply) << size;
        EXPECT_EQ(reply->status, 0u) << size;
        EXPECT_EQ(reply->result, peer::CopyDataAnswer(3, payload)) << size;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, up to 2 MB each,
        // on a mismatch.
        EXPECT_TRUE(receiver.Text() == payload) << size;
    }
}

TEST_F(RemoteWindowsTest, AnotherProcessSendsCopyDataToOurWindow)
{
    ReceiverThread receiver;
    // The peer gets the target handle as eight hex digits, sends the text itself and reports the
    // status and result it received as a line of output.
    PeerProcess peerProcess({"send", Format("%08x", receiver.Window()), "register me"});
    const HWND peerWindow = peerProcess.ReadWindow();
    EXPECT_EQ(peerProcess.ReadLine(),
              "status 0 result " + std::to_string(peer::CopyDataAnswer(7, "register me")));
    EXPECT_EQ(receiver.Text(), "register me");
    EXPECT_EQ(receiver.Sender(), peerWindow);
}

// A window of this thread that keeps the text of the copy data it is sent in
// `got` and answers 5: the target of the peer's call back.
HWND CallBackTarget(std::string& got)
{
    // The handler holds `got` by reference, so the caller's string must outlive the window; both
    // tests destroy the window before the string goes out of scope.
    return CreateWindow("call back target", [&got](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != WM_COPYDATA) return 0;
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
        // The sender's data is valid only while the message is being handled, so the bytes are
        // copied. The explicit length keeps zero bytes that a C string would end at.
        got.assign(static_cast<const char*>(data->lpData), data->cbData);
        return 5;
    });
}

// The peer answers the outer send after its own send to `mine` returns, and `mine` belongs to the
// thread that is waiting here. The wait therefore has to handle incoming sent messages, or both
// sides would stand still.
TEST_F(RemoteWindowsTest, APeerThatSendsBackWhileWeWaitDoesNotDeadlock)
{
    std::string got;
    const HWND mine = CallBackTarget(got);
    PeerProcess peerProcess({"echo", "peer"});
    const HWND peerWindow = peerProcess.ReadWindow();
    // The 5 comes from the handler of `mine`: it goes to the peer as the reply to its call back
    // and returns from there as the result of this send.
    EXPECT_EQ(SendMessage(peerWindow, peer::CallBack(), mine, 0), 5);
    EXPECT_EQ(got, "pong");
    DestroyWindow(mine);
}

// With SMTO_BLOCK the waiting thread handles no message sent to its windows: the
// peer's call back waits, so the send runs out (on the message clock), and the
// call back is handled once the thread looks at its queue again.
TEST_F(RemoteWindowsTest, ABlockingSendHandlesNoMessageSentBackWhileItWaits)
{
    std::string got;
    const HWND mine = CallBackTarget(got);
    PeerProcess peerProcess({"echo", "peer"});
    const HWND peerWindow = peerProcess.ReadWindow();
    FakeClock clock;
    // Declared after the clock, so the scope ends before the clock it refers to is destroyed.
    testsupport::MessageClockScope scope(clock);
    const uint32_t before = clock.TickCount();
    LRESULT result = 0;
    EXPECT_FALSE(SendMessageTimeout(peerWindow, peer::CallBack(), mine, 0, SMTO_BLOCK, 3000, &result));
    EXPECT_EQ(GetLastError(), kErrorTimeout);
    // The fake clock makes the elapsed time exact. The unsigned difference also holds if the tick
    // count wraps around in between.
    EXPECT_EQ(clock.TickCount() - before, 3000u);
    EXPECT_EQ(got, "") << "handled while blocked";
    // The message clock is still the fake one here, so the limit of ten real seconds is taken from
    // steady_clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (MSG msg; got.empty() && std::chrono::steady_clock::now() < deadline;) {
        // Called for its side effect: looking at the queue lets the waiting call back run. Its
        // return value and msg are not needed.
        PeekMessage(msg, PM_REMOVE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, "pong");
    DestroyWindow(mine);
}

TEST_F(RemoteWindowsTest, PostedMessagesReachAnotherProcess)
{
    PeerProcess peerProcess({"echo", "peer"});
    const HWND peerWindow = peerProcess.ReadWindow();
    ASSERT_TRUE(PostMessage(peerWindow, peer::Posted(), 0, 0));
    ASSERT_TRUE(PostMessage(peerWindow, peer::Posted(), 0, 0));
    // Posting does not wait for the peer to handle the message, so reading its lines is what
    // waits. The running number shows that both posts arrived, and neither twice.
    EXPECT_EQ(peerProcess.ReadLine(), "posted 1");
    EXPECT_EQ(peerProcess.ReadLine(), "posted 2");
}

TEST_F(RemoteWindowsTest, ForgedSendersAreRefusedWithStatus5)
{
    ReceiverThread receiver;
    PeerProcess peerProcess({"echo", "peer"});
    const HWND peerWindow = peerProcess.ReadWindow();
    struct Case {
        const char* what;
        HWND sender;
        uint32_t status;
    };
    // The last case sends the same frame with a genuine sender and must succeed, which shows that
    // the refusals above it are due to the sender alone.
    const Case cases[] = {
        {"a window of another process", peerWindow, kErrorAccessDenied},
        {"no window", kNoWindow, kErrorAccessDenied},
        {"a window that does not exist", 0x13572468, kErrorAccessDenied},
        {"the broadcast handle", HWND_BROADCAST, kErrorAccessDenied},
        {"a window of this process", m_own, 0},
    };
    for (const Case& c : cases) {
        RawConnection connection(receiver.Window());
        ASSERT_TRUE(connection.Connected());
        // 6 is the length of "forged". No dwData is passed, and the accepted case expects the
        // answer for dwData 0.
        const FrameHeader header = CopyDataHeader(c.sender, 6);
        connection.WriteFrame(header, "forged");
        const auto reply = connection.ReadReply();
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, c.status) << c.what;
        // A refused frame still gets a complete reply, with result 0 beside the error status.
        EXPECT_EQ(reply->result, c.status == 0 ? peer::CopyDataAnswer(0, "forged") : 0) << c.what;
    }
}

TEST_F(RemoteWindowsTest, MalformedFramesGetAClearStatusAndEndTheConnection)
{
    ReceiverThread receiver;
    struct Case {
        const char* what;
        FrameHeader header;
        uint32_t magic;
        uint32_t status;
    };
    // One byte over the limit. No payload follows the header, so the refusal has to come from the
    // announced size alone.
    const FrameHeader huge = CopyDataHeader(m_own, kMaxCopyDataBytes + 1);
    FrameHeader badKind;
    badKind.kind = static_cast<FrameKind>(3);
    badKind.sender = m_own;
    // The kind and the sender are acceptable here; the fault is a byte count on a message other
    // than WM_COPYDATA.
    FrameHeader bytesOnPlainMessage;
    bytesOnPlainMessage.message = WM_USER;
    bytesOnPlainMessage.sender = m_own;
    bytesOnPlainMessage.cbData = 4;
    const Case cases[] = {
        {"wrong magic", FrameHeader{}, 0x12345678, kErrorInvalidData},
        {"cbData above the limit", huge, kWireMagic, kErrorInvalidParameter},
        {"unknown kind", badKind, kWireMagic, kErrorInvalidData},
        {"copy data on another message", bytesOnPlainMessage, kWireMagic, kErrorInvalidData},
    };
    for (const Case& c : cases) {
        RawConnection connection(receiver.Window());
        auto bytes = EncodeFrameHeader(c.header);
        // Overwrites the first four bytes with the case's magic, lowest byte first: 0x12345678
        // becomes 78 56 34 12. The other cases get the right magic back, so their own fault is
        // what gets refused.
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::byte>(c.magic >> (8 * i));
        connection.Write(bytes.data(), bytes.size());
        const auto reply = connection.ReadReply();
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, c.status) << c.what;
        EXPECT_TRUE(connection.Closed()) << c.what;
    }
    {
        // A frame cut short by the sender's end leaves nothing behind.
        RawConnection connection(receiver.Window());
        // Announces 100 bytes but sends 9, and the connection ends with this block while the
        // receiver still expects the other 91.
        const FrameHeader header = CopyDataHeader(m_own, 100);
        connection.WriteFrame(header, "only part");
    }
    uint32_t status = 99;
    // The same receiver window must still answer a normal send after the refused frames and the
    // broken-off one.
    EXPECT_EQ(SendText(receiver.Window(), 1, "still here", 10000, status),
              peer::CopyDataAnswer(1, "still here"));
    EXPECT_EQ(status, 0u);
}

TEST_F(RemoteWindowsTest, SendingToADeadProcessWindowFailsWith1400AndRemovesItsFiles)
{
    PeerProcess peerProcess({"echo", "doomed peer"});
    const HWND peerWindow = peerProcess.ReadWindow();
    // Every window of the layer says that it serves several connections at once.
    EXPECT_TRUE(detail::WindowServesSeveralConnections(peerWindow));
    peerProcess.Kill();
    // Without this precondition the checks that the files are gone would pass even if the send
    // removed nothing.
    ASSERT_TRUE(std::filesystem::exists(SocketFile(peerWindow))) << "a crash leaves the files";

    uint32_t status = 0;
    // The result is ignored because the status tells the outcome. It starts at 0, so a send that
    // wrongly succeeds or leaves it alone fails the next check.
    SendText(peerWindow, 0, "anyone?", 10000, status);
    EXPECT_EQ(status, kErrorInvalidWindowHandle);
    EXPECT_FALSE(std::filesystem::exists(SocketFile(peerWindow)));
    EXPECT_FALSE(std::filesystem::exists(SocketFile(peerWindow).string() + ".title"));
    EXPECT_FALSE(std::filesystem::exists(SocketFile(peerWindow).string() + ".keep"));
    // Checked after the send, which has already removed the files, so the handle and the title
    // must both be unknown by now.
    EXPECT_FALSE(IsWindow(peerWindow));
    EXPECT_EQ(FindWindow("doomed peer"), kNoWindow);
}

TEST_F(RemoteWindowsTest, APeerThatNeverRepliesTimesOutWith1460)
{
    PeerProcess peerProcess({"hang", "hung peer"});
    const HWND peerWindow = peerProcess.ReadWindow();
    FakeClock clock;
    testsupport::MessageClockScope scope(clock);
    const uint32_t before = clock.TickCount();
    uint32_t status = 0;
    EXPECT_EQ(SendText(peerWindow, 0, "hello?", 2000, status), 0);
    EXPECT_EQ(status, kErrorTimeout);
    // The wait has to use up the full 2000 ms on the message clock, neither giving up early nor
    // running over.
    EXPECT_EQ(clock.TickCount() - before, 2000u);
    // A timeout must not trigger the cleanup a dead process gets, since this peer still listens on
    // its socket.
    EXPECT_TRUE(IsWindow(peerWindow)) << "hung is not gone";
}

TEST_F(RemoteWindowsTest, BroadcastReachesEveryListedWindowAndSkipsDeadOnes)
{
    PeerProcess first({"echo", "first"});
    PeerProcess second({"echo", "second"});
    PeerProcess dead({"echo", "dead"});
    const HWND firstWindow = first.ReadWindow();
    const HWND secondWindow = second.ReadWindow();
    const HWND deadWindow = dead.ReadWindow();
    dead.Kill();
    LPARAM localAnnouncement = 0;
    // Registering the same name gives the same message number in every process, so the peers
    // recognise the broadcast.
    const UINT announcement = RegisterWindowMessage(peer::kAnnouncement);
    const HWND local = CreateWindow("local", [&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message == announcement) localAnnouncement = lParam;
        return 0;
    });

    LRESULT result = 0;
    // The broadcast counts as successful although one listed window belongs to a killed process.
    EXPECT_TRUE(
        SendMessageTimeout(HWND_BROADCAST, announcement, 0, 0x1234, SMTO_ABORTIFHUNG, 10000, &result));
    // The broadcast waits for its receivers, so both peers have already stored the lParam when
    // they are asked for it.
    EXPECT_EQ(SendMessage(firstWindow, peer::AskAnnouncement(), 0, 0), 0x1234);
    EXPECT_EQ(SendMessage(secondWindow, peer::AskAnnouncement(), 0, 0), 0x1234);
    EXPECT_EQ(localAnnouncement, 0x1234);
    EXPECT_FALSE(std::filesystem::exists(SocketFile(deadWindow))) << "the broadcast cleaned up";
    // The handler refers to local variables of this test, so the window is destroyed before they
    // are.
    DestroyWindow(local);
}

}  // namespace
}  // namespace platform
