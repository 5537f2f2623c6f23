// What a window takes from other processes and how long anything waits for them:
// the message rule, the sender check made from the frame header, connections that
// bring no frame, hung windows, a window that serves one connection at a time and
// a sender window that is briefly busy.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/format.h"
#include "platform/windows/registered_messages.h"
#include "platform/windows/window_connections.h"
#include "platform/windows/window_sending.h"
#include "tests/platform/message_clock_scope.h"
#include "tests/platform/peer_process.h"
#include "tests/platform/remote_window_support.h"

namespace platform {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::PeerProcess;

// The lines the window layer hands to its log sink during one test.
class WindowLogCapture {
public:
    WindowLogCapture()
    {
        SetWindowLogSink([this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        });
    }
    ~WindowLogCapture() { SetWindowLogSink({}); }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Polls `done` until it holds, at most 10 s of real time.
bool WaitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string Hex(uint32_t value)
{
    return Format("%08x", value);
}

TEST_F(RemoteWindowsTest, FromAnotherProcessOnlyCopyDataAndRegisteredMessagesPass)
{
    WindowLogCapture log;
    ReceiverThread receiver;
    const UINT registered = RegisterWindowMessage("KELT_TEST_CROSSING");
    const std::string crossing = Format("%04x", registered);
    PeerProcess peerProcess({"raw", Hex(receiver.Window()), "sent:0012", "sent:0002", "sent:0113",
                             "sent:0400", "posted:0012", "posted:0002", "posted:0113", "sent:" + crossing,
                             "posted:" + crossing});
    peerProcess.ReadWindow();
    std::vector<std::string> lines;
    for (int i = 0; i < 9; ++i) lines.push_back(peerProcess.ReadLine());
    EXPECT_THAT(lines, ElementsAre("sent 0012 status 5", "sent 0002 status 5", "sent 0113 status 5",
                                   "sent 0400 status 5", "posted 0012 status 0", "posted 0002 status 0",
                                   "posted 0113 status 0", "sent " + crossing + " status 0",
                                   "posted " + crossing + " status 0"));
    ASSERT_TRUE(WaitFor([&] { return receiver.Messages().size() >= 2; }));
    EXPECT_THAT(receiver.Messages(), ElementsAre(registered, registered));

    // The window still serves: no WM_QUIT ended its thread.
    uint32_t status = 99;
    EXPECT_EQ(SendText(receiver.Window(), 3, "still here", 10000, status),
              peer::CopyDataAnswer(3, "still here"));
    EXPECT_EQ(status, 0u);
    // One line for the sending process, however many messages it tried.
    const auto logged = log.Lines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0], HasSubstr(Format("refused message 0x0012 of process %d", peerProcess.Pid())));
}

// The sender is checked from the frame header: a forged sender hears "access
// denied" before it sends a single copy-data byte, and its bytes are dropped.
TEST_F(RemoteWindowsTest, TheSenderIsCheckedBeforeTheCopyDataIsRead)
{
    ReceiverThread receiver;
    RawConnection connection(receiver.Window());
    FrameHeader forged = CopyDataHeader(0x13572468, kMaxCopyDataBytes);
    connection.WriteFrame(forged);
    const auto reply = connection.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kErrorAccessDenied);

    // A small refused frame is dropped whole: the next frame on the connection is served.
    RawConnection next(receiver.Window());
    forged.cbData = 6;
    next.WriteFrame(forged, "forged");
    FrameHeader honest = forged;
    honest.sender = m_own;
    next.WriteFrame(honest, "honest");
    ASSERT_EQ(next.ReadReply()->status, kErrorAccessDenied);
    const auto answer = next.ReadReply();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 0u);
    EXPECT_EQ(answer->result, peer::CopyDataAnswer(0, "honest"));
}

// A connection must bring a whole frame within five seconds of the message clock
// from its accept or from the reply to its last frame.
TEST_F(RemoteWindowsTest, AConnectionWithoutACompleteFrameIsClosedAfterFiveSeconds)
{
    FakeClock clock;
    testsupport::MessageClockScope scope(clock);
    ReceiverThread receiver;
    RawConnection silent(receiver.Window());
    RawConnection partial(receiver.Window());
    RawConnection busy(receiver.Window());
    partial.Write("KWM1", 4);
    const FrameHeader frame = CopyDataHeader(m_own, 2);
    const auto exchange = [&] {
        busy.WriteFrame(frame, "hi");
        const auto reply = busy.ReadReply();
        return reply && reply->status == 0;
    };
    ASSERT_TRUE(exchange());

    clock.Advance(std::chrono::milliseconds(3000));
    ASSERT_TRUE(exchange());  // its five seconds start again
    clock.Advance(std::chrono::milliseconds(2000));
    EXPECT_TRUE(silent.Closed());
    EXPECT_TRUE(partial.Closed());
    EXPECT_TRUE(exchange());
}

// A process that runs out of descriptors for a flood of idle connections closes the
// oldest of them to serve a new sender.
TEST_F(RemoteWindowsTest, ManyIdleConnectionsDoNotKeepASenderOut)
{
    // Room for 50 connections: fewer than the idle connections below, and fewer than
    // the share of one process, so that the room of all runs out first.
    PeerProcess server({"echo", "few descriptors", "100"});
    const HWND serverWindow = server.ReadWindow();
    PeerProcess idle({"idle", Hex(serverWindow), "1000"});
    ASSERT_EQ(idle.ReadLine(), "idle 1000");
    uint32_t status = 99;
    EXPECT_EQ(SendText(serverWindow, 4, "let me in", 10000, status), peer::CopyDataAnswer(4, "let me in"));
    EXPECT_EQ(status, 0u);
}

// A send that did not get its answer in time marks the window hung: sends that
// abort for hung windows skip it at once, until its late answer comes.
TEST_F(RemoteWindowsTest, HungWindowsAreSkippedUntilTheyAnswerAgain)
{
    // The system clock, counting the waits that ran out.
    class CountingClock : public Clock {
    public:
        uint32_t TickCount() override { return SystemClock().TickCount(); }
        std::chrono::nanoseconds Monotonic() override { return SystemClock().Monotonic(); }
        UnixMillis Now() override { return SystemClock().Now(); }
        int32_t UtcOffsetMinutes(UnixMillis at) override { return SystemClock().UtcOffsetMinutes(at); }
        uint32_t WaitAny(std::span<Event* const> events, uint32_t timeoutMs) override
        {
            const uint32_t result = SystemClock().WaitAny(events, timeoutMs);
            if (result == kWaitTimeout && timeoutMs != 0) ++timeouts;
            return result;
        }
        std::atomic<int> timeouts{0};
    } clock;
    testsupport::MessageClockScope scope(clock);

    PeerProcess stalled({"stall", "stalled"});
    PeerProcess hung1({"hang", "hung 1"});
    PeerProcess hung2({"hang", "hung 2"});
    PeerProcess echo({"echo", "echo"});
    const HWND stalledWindow = stalled.ReadWindow();
    hung1.ReadWindow();
    hung2.ReadWindow();
    const HWND echoWindow = echo.ReadWindow();
    const UINT announcement = RegisterWindowMessage(peer::kAnnouncement);
    const auto broadcast = [&] {
        LRESULT result = 0;
        return SendMessageTimeout(HWND_BROADCAST, announcement, 0, 0x77, SMTO_ABORTIFHUNG, 200, &result)
                   ? 0u
                   : GetLastError();
    };
    const auto announcements = [&](HWND hwnd) {
        return SendMessage(hwnd, peer::AskAnnouncementCount(), 0, 0);
    };

    EXPECT_EQ(broadcast(), kErrorTimeout);
    EXPECT_EQ(clock.timeouts, 3);
    EXPECT_EQ(announcements(echoWindow), 1);
    EXPECT_TRUE(detail::IsWindowHung(stalledWindow));

    EXPECT_EQ(broadcast(), kErrorTimeout);
    EXPECT_EQ(clock.timeouts, 3) << "hung windows cost no time";
    EXPECT_EQ(announcements(echoWindow), 2);

    stalled.WriteLine("go");  // it answers the first broadcast late
    ASSERT_TRUE(WaitFor([&] { return !detail::IsWindowHung(stalledWindow); }));
    EXPECT_EQ(broadcast(), kErrorTimeout);  // the two hung ones
    EXPECT_EQ(clock.timeouts, 3);
    EXPECT_EQ(announcements(stalledWindow), 2);  // the first, late, and the third
    EXPECT_EQ(announcements(echoWindow), 3);
}

// While this thread waits for an answer it handles a message sent to its window,
// and sends from there to the same window of a process that serves one
// connection at a time. That window answers the first message only once the
// second sender waits, then waits for the first connection to close: the answer
// must be taken, and its connection closed, while the nested send still waits.
TEST_F(RemoteWindowsTest, AnAnswerIsTakenWhileTheSenderHandlesANestedMessage)
{
    PeerProcess single({"single", "one at a time"});
    const HWND singleWindow = single.ReadWindow();
    uint32_t nestedStatus = 99;
    LRESULT nestedResult = 0;
    const HWND mine = CreateWindow("nested", [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message != WM_COPYDATA) return 0;
        nestedResult = SendText(singleWindow, 2, "nested", 10000, nestedStatus);
        return 0;
    });
    LRESULT result = 0;
    EXPECT_TRUE(SendMessageTimeout(singleWindow, peer::CallBack(), mine, 0, SMTO_NORMAL, 10000, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(nestedStatus, 0u);
    EXPECT_EQ(nestedResult, peer::CopyDataAnswer(2, "nested"));
    DestroyWindow(mine);
}

// The owner thread of a window reads the next frame of a connection itself while
// it waits on its queue; whenever it does not (here: its procedure waits on
// something else), the frames are still read at once, so a refused frame is
// answered without the owner thread.
TEST_F(RemoteWindowsTest, FramesAreReadWhetherTheOwnerThreadWaitsOnItsQueueOrNot)
{
    const UINT hold = RegisterWindowMessage("kelt-test-hold");
    Event held(ResetMode::Manual), release(ResetMode::Manual);
    testsupport::PumpThread owner([&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message == hold) {
            held.Set();
            release.Wait(20000);
            return 0;
        }
        if (message != WM_COPYDATA) return 0;
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
        return peer::CopyDataAnswer(data->dwData,
                                    std::string(static_cast<const char*>(data->lpData), data->cbData));
    });
    RawConnection connection(owner.Window());
    ASSERT_TRUE(connection.Connected());
    const FrameHeader honest = CopyDataHeader(m_own, 3);
    FrameHeader forged = honest;
    forged.sender = 0x13572468;
    const auto status = [&](const FrameHeader& header) {
        connection.WriteFrame(header, "abc");
        const auto reply = connection.ReadReply();
        return reply ? reply->status : 99u;
    };

    EXPECT_EQ(status(honest), 0u);
    // The owner thread now waits on its queue, watching the connection itself.
    EXPECT_EQ(status(forged), kErrorAccessDenied);
    EXPECT_EQ(status(honest), 0u);

    ASSERT_TRUE(PostMessage(owner.Window(), hold, 0, 0));
    ASSERT_EQ(held.Wait(20000), 0u);
    EXPECT_EQ(status(forged), kErrorAccessDenied) << "answered while the owner thread is held";
    release.Set();
    EXPECT_EQ(status(honest), 0u);
}

// A sender that writes its next frames before the reply to a sent one (they come
// in one piece here) gets each served, in order; the replies to frames that came
// together go out in one write, and one held for the next frame goes out whatever
// that frame turns out to be.
TEST_F(RemoteWindowsTest, FramesWrittenBeforeTheReplyAreServedInOrderAndAnsweredTogether)
{
    const Reply handled{0, peer::CopyDataAnswer(1, "text")};
    const Reply second{0, peer::CopyDataAnswer(2, "text")};
    struct Case {
        const char* what;
        std::vector<FrameHeader> after;  // what follows a WM_COPYDATA frame "text", dwData 1
        std::vector<Reply> replies;
        uint64_t writes;  // of replies
        bool closed;
    };
    FrameHeader posted;
    posted.kind = FrameKind::Posted;
    posted.message = RegisterWindowMessage("held reply test");
    posted.sender = m_own;
    FrameHeader badMagic = CopyDataHeader(m_own, 4, 2);
    badMagic.kind = static_cast<FrameKind>(3);
    const Case cases[] = {
        {"two more sent frames",
         {CopyDataHeader(m_own, 4, 2), CopyDataHeader(m_own, 4, 3)},
         {handled, second, Reply{0, peer::CopyDataAnswer(3, "text")}},
         1,
         false},
        {"a posted frame and nothing after it", {posted}, {handled}, 1, false},
        {"a frame from a window the sender does not own",
         {CopyDataHeader(kNoWindow, 4, 2), CopyDataHeader(m_own, 4, 2)},
         {handled, Reply{kErrorAccessDenied, 0}, second},
         2,
         false},
        {"a malformed frame",
         {badMagic, CopyDataHeader(m_own, 4, 3)},
         {handled, Reply{kErrorInvalidData, 0}},
         1,
         true},
    };
    ReceiverThread receiver;
    for (const Case& c : cases) {
        RawConnection connection(receiver.Window());
        ASSERT_TRUE(connection.Connected()) << c.what;
        std::string bytes;
        const auto append = [&](const FrameHeader& header) {
            const auto encoded = EncodeFrameHeader(header);
            bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
            if (header.cbData != 0) bytes += "text";
        };
        append(CopyDataHeader(m_own, 4, 1));
        for (const FrameHeader& header : c.after) append(header);
        const uint64_t writesBefore = detail::ReplyWritesMade();
        connection.Write(bytes.data(), bytes.size());
        for (const Reply& expected : c.replies) {
            const auto reply = connection.ReadReply();
            ASSERT_TRUE(reply) << c.what;
            EXPECT_EQ(reply->status, expected.status) << c.what;
            EXPECT_EQ(reply->result, expected.result) << c.what;
        }
        EXPECT_EQ(detail::ReplyWritesMade() - writesBefore, c.writes) << c.what;
        EXPECT_EQ(c.closed ? connection.Closed() : connection.Open(), true) << c.what;
    }
}

// A sender window whose backlog is full is busy, not forged: its check waits for
// the next sweeps instead of refusing the message at once.
TEST_F(RemoteWindowsTest, ABusySenderWindowIsCheckedAgainRatherThanRefused)
{
    ReceiverThread receiver;
    const uint64_t postponedBefore = detail::PostponedSenderChecks();
    PeerProcess busy({"busy", Hex(receiver.Window()), "patience"});
    const std::string line = busy.ReadLine();
    ASSERT_EQ(line.rfind("busy ", 0), 0u) << line;
    ASSERT_TRUE(WaitFor([&] { return detail::PostponedSenderChecks() > postponedBefore; }));
    busy.WriteLine("go");
    EXPECT_EQ(busy.ReadLine(), "status 0 result " + std::to_string(peer::CopyDataAnswer(7, "patience")));
    EXPECT_EQ(receiver.Text(), "patience");
}

// A sender window that stays busy past its checks is told busy, not denied as a
// forgery would be: the message is not handled and may be sent again.
TEST_F(RemoteWindowsTest, ASenderWindowThatStaysBusyIsToldBusyNotDenied)
{
    ReceiverThread receiver;
    PeerProcess busy({"stillbusy", Hex(receiver.Window()), "patience"});
    const std::string line = busy.ReadLine();
    ASSERT_EQ(line.rfind("busy ", 0), 0u) << line;
    EXPECT_EQ(busy.ReadLine(), "status " + std::to_string(kErrorBusy) + " result 0");
    EXPECT_EQ(receiver.Text(), "");
}

// In a runtime folder that others may change, no window is found, made or reached.
TEST_F(RemoteWindowsTest, WindowsOfAFolderThatOthersMayChangeAreNotTrusted)
{
    PeerProcess peerProcess({"echo", "trusted only in a safe folder"});
    const HWND peerWindow = peerProcess.ReadWindow();
    ASSERT_EQ(FindWindow("trusted only in a safe folder"), peerWindow);
    const std::filesystem::path folder = RuntimeDir() / "wnd";
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(FindWindow("trusted only in a safe folder"), kNoWindow);
    uint32_t status = 99;
    SendText(peerWindow, 1, "token", 10000, status);
    EXPECT_EQ(status, kErrorAccessDenied);
    EXPECT_EQ(CreateWindow("planted", DefWindowProc), kNoWindow);
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(FindWindow("trusted only in a safe folder"), peerWindow);
}

// Window handles come from the injected source; reserved and taken ones are passed
// over, and a source that offers nothing free ends the creation.
TEST(WindowHandles, ComeFromTheHandleSourcePassingOverReservedAndTakenOnes)
{
    class ScriptedHandles : public WindowHandleSource {
    public:
        uint32_t NextCandidate() override
        {
            if (next < candidates.size()) return candidates[next++];
            return candidates.back();
        }
        std::vector<uint32_t> candidates;
        std::size_t next = 0;
    } source;
    struct Scope {
        explicit Scope(WindowHandleSource& s) : previous(GetWindowHandleSource())
        {
            SetWindowHandleSource(s);
        }
        ~Scope() { SetWindowHandleSource(previous); }
        WindowHandleSource& previous;
    } scope(source);

    source.candidates = {0x12345678};
    const HWND first = CreateWindow("first", DefWindowProc);
    EXPECT_EQ(first, 0x12345678u);
    source.candidates = {0, 5, HWND_BROADCAST, 0xFFFFFFFF, 0x12345678, 0x0BADCAFE};
    source.next = 0;
    const HWND second = CreateWindow("second", DefWindowProc);
    EXPECT_EQ(second, 0x0BADCAFEu);
    EXPECT_EQ(source.next, 6u);
    source.candidates = {0x12345678};
    source.next = 0;
    EXPECT_EQ(CreateWindow("third", DefWindowProc), kNoWindow);
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    DestroyWindow(first);
    DestroyWindow(second);
}

}  // namespace
}  // namespace platform
