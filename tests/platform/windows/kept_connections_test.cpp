// Connections kept to a window of another process between messages: one
// connection carries many messages, none is kept when the process turns it off or
// (where it keeps them only to windows that serve several connections) to a window
// that does not say it does, and a window that ends a kept connection still gets
// every message once.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/registered_messages.h"
#include "platform/windows/window_sending.h"
#include "platform/windows/window_sockets.h"
#include "platform/windows/window_wire.h"
#include "platform/windows/windows.h"
#include "tests/platform/remote_window_support.h"

namespace platform {
namespace {

int HandMadeSocket(HWND hwnd, int backlog = 16)
{
    const auto folder = RuntimeDir() / "wnd";
    std::filesystem::create_directories(folder);
    const auto temporary = folder / Format(".tmp-kept-%d", static_cast<int>(getpid()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, temporary.c_str(), sizeof(address.sun_path) - 1);
    const bool made = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                      listen(fd, backlog) == 0 && link(temporary.c_str(), SocketFile(hwnd).c_str()) == 0;
    unlink(temporary.c_str());
    if (made) return fd;
    close(fd);
    return -1;
}

// Reads one whole frame; false when the connection ends or the header is bad.
bool ReadFrame(int fd, FrameHeader& header, std::string& payload)
{
    std::array<std::byte, kFrameHeaderSize> bytes{};
    if (recv(fd, bytes.data(), bytes.size(), MSG_WAITALL) != static_cast<ssize_t>(bytes.size()) ||
        DecodeFrameHeader(bytes, header) != 0)
        return false;
    payload.assign(header.cbData, '\0');
    return header.cbData == 0 ||
           recv(fd, payload.data(), payload.size(), MSG_WAITALL) == static_cast<ssize_t>(payload.size());
}

// What a hand-made window does after it answered a frame.
enum class AfterAnswer {
    GoOn,        // reads the next frame of the connection
    End,         // ends the connection
    SendUnasked  // sends a second reply nobody asked for with it, then goes on
};

// A window made by hand, as a program of another maker may make it: it serves one
// connection at a time, answers each sent frame with its dwData and counts the
// connections and frames.
class HandMadeWindow {
public:
    HandMadeWindow(HWND hwnd, AfterAnswer after) : m_listenFd(HandMadeSocket(hwnd))
    {
        m_thread = std::thread([this, after] {
            for (int fd; (fd = accept(m_listenFd, nullptr, nullptr)) >= 0;) {
                ++m_connections;
                m_serving = fd;
                while (ServeFrame(fd, after == AfterAnswer::SendUnasked) && after != AfterAnswer::End) {
                }
                m_serving = -1;
                close(fd);
            }
        });
    }
    ~HandMadeWindow()
    {
        shutdown(m_listenFd, SHUT_RDWR);
        if (const int fd = m_serving; fd >= 0) shutdown(fd, SHUT_RDWR);
        m_thread.join();
        close(m_listenFd);
    }
    bool Made() const { return m_listenFd >= 0; }
    int Connections() const { return m_connections; }
    int Frames() const { return m_frames; }

private:
    // With `unasked`, the answer and a second reply (result 99) go in one write, so
    // the second one is there before the sender can take the connection again.
    bool ServeFrame(int fd, bool unasked)
    {
        FrameHeader header;
        std::string payload;
        if (!ReadFrame(fd, header, payload)) return false;
        ++m_frames;
        const auto reply = EncodeReply(Reply{0, static_cast<LRESULT>(header.dwData)});
        std::vector<std::byte> bytes(reply.begin(), reply.end());
        if (unasked) {
            const auto extra = EncodeReply(Reply{0, 99});
            bytes.insert(bytes.end(), extra.begin(), extra.end());
        }
        return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    int m_listenFd;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_frames{0};
    std::atomic<int> m_serving{-1};
    std::thread m_thread;
};

// What the hand-made window says of itself in wnd/<H>.keep.
enum class KeepFile { None, Own, OtherUsers };

struct KeptCase {
    const char* name;
    KeepConnections keep;
    KeepFile keepFile;
    AfterAnswer after;
    int connections;
};

// Tests that choose which connections are kept; the process's default comes back after each.
class KeepingTest : public RemoteWindowsTest {
protected:
    void TearDown() override
    {
        SetKeepConnections(KeepConnections::Always);
        RemoteWindowsTest::TearDown();
    }
};

class KeptConnectionsTest : public KeepingTest, public testing::WithParamInterface<KeptCase> {};

TEST_P(KeptConnectionsTest, EveryMessageArrivesOnceOverTheConnectionsItShould)
{
    const KeptCase& c = GetParam();
    if (c.keepFile == KeepFile::OtherUsers && geteuid() != 0)
        GTEST_SKIP() << "only root can give the file to another user";
    SetKeepConnections(c.keep);
    const HWND hwnd = 0x4b000000u | static_cast<HWND>(getpid() & 0xFFFF);
    const auto keepFile = RuntimeDir() / "wnd" / Format("%08x.keep", hwnd);
    std::vector<LRESULT> results;
    {
        HandMadeWindow window(hwnd, c.after);
        ASSERT_TRUE(window.Made());
        if (c.keepFile != KeepFile::None) {
            std::ofstream{keepFile};
            // Another member of the group cannot say it for this window.
            if (c.keepFile == KeepFile::OtherUsers) {
                ASSERT_EQ(chown(keepFile.c_str(), 65534, static_cast<gid_t>(-1)), 0);
            }
        }
        for (uint32_t i = 1; i <= 5; ++i) {
            uint32_t status = 99;
            results.push_back(SendText(hwnd, i, "kept", 5000, status));
            EXPECT_EQ(status, 0u) << i;
        }
        EXPECT_EQ(window.Frames(), 5);
        EXPECT_EQ(window.Connections(), c.connections);
    }
    EXPECT_EQ(results, (std::vector<LRESULT>{1, 2, 3, 4, 5}));
    std::filesystem::remove(SocketFile(hwnd));
    std::filesystem::remove(keepFile);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptConnectionsTest,
    testing::Values(
        KeptCase{"kept", KeepConnections::Always, KeepFile::None, AfterAnswer::GoOn, 1},
        KeptCase{"notKept", KeepConnections::Never, KeepFile::Own, AfterAnswer::GoOn, 5},
        KeptCase{"endedByTheWindow", KeepConnections::Always, KeepFile::None, AfterAnswer::End, 5},
        // Bytes that came on a kept connection unasked are no answer to the next frame.
        KeptCase{"unaskedBytesEndIt", KeepConnections::Always, KeepFile::None, AfterAnswer::SendUnasked, 5},
        KeptCase{"keptWhereServed", KeepConnections::WhereServed, KeepFile::Own, AfterAnswer::GoOn, 1},
        KeptCase{"oneConnectionAtATime", KeepConnections::WhereServed, KeepFile::None, AfterAnswer::GoOn, 5},
        KeptCase{"saidByAnotherUser", KeepConnections::WhereServed, KeepFile::OtherUsers, AfterAnswer::GoOn,
                 5},
        KeptCase{"servedButEndedByTheWindow", KeepConnections::WhereServed, KeepFile::Own, AfterAnswer::End,
                 5}),
    [](const testing::TestParamInfo<KeptCase>& kept) { return std::string(kept.param.name); });

// A hand-made window that reads every frame a connection brings before it answers
// any (until none comes for a while), then answers at most `answers` of them and
// ends the connection; it records how many frames each connection had brought
// before its first answer, and the texts of the frames.
class BatchWindow {
public:
    BatchWindow(HWND hwnd, int answers) : m_listenFd(HandMadeSocket(hwnd))
    {
        m_thread = std::thread([this, answers] {
            for (int fd; (fd = accept(m_listenFd, nullptr, nullptr)) >= 0;) {
                std::vector<std::array<std::byte, kReplySize>> replies;
                for (pollfd ready{fd, POLLIN, 0}; poll(&ready, 1, 200) == 1;) {
                    FrameHeader header;
                    std::string text;
                    if (!ReadFrame(fd, header, text)) break;
                    texts.push_back(text);
                    replies.push_back(EncodeReply(Reply{0, 0}));
                }
                readBeforeAnswer.push_back(static_cast<int>(replies.size()));
                for (std::size_t i = 0; i < replies.size() && static_cast<int>(i) < answers; ++i)
                    send(fd, replies[i].data(), replies[i].size(), MSG_NOSIGNAL);
                close(fd);
            }
        });
    }
    ~BatchWindow()
    {
        Finish();
        close(m_listenFd);
    }
    // Stops accepting and waits for the window's thread.
    void Finish()
    {
        shutdown(m_listenFd, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
    }
    bool Made() const { return m_listenFd >= 0; }

    // Written on the window's thread; read them after Finish.
    std::vector<std::string> texts;
    std::vector<int> readBeforeAnswer;

private:
    int m_listenFd;
    std::thread m_thread;
};

struct BatchCase {
    const char* name;
    bool keepFile;  // the window says it serves several connections at once
    int answers;    // frames the window answers on a connection before it ends it
    std::vector<int> readBeforeAnswer;
    std::size_t answered;
    std::size_t unanswered;
    uint32_t error;
};

class CopyDataBatchTest : public KeepingTest, public testing::WithParamInterface<BatchCase> {};

// A batch to a window that serves several connections is written whole before the
// first answer is read; to any other window it goes one message per connection; a
// window that ends the connection midway leaves the rest of the batch unanswered.
TEST_P(CopyDataBatchTest, TheBatchGoesOutAsTheWindowServesIt)
{
    const BatchCase& c = GetParam();
    SetKeepConnections(KeepConnections::WhereServed);
    const HWND hwnd = 0x4d000000u | static_cast<HWND>(getpid() & 0xFFFF);
    const auto keepFile = RuntimeDir() / "wnd" / Format("%08x.keep", hwnd);
    std::vector<SharedCopyDataMessage> messages;
    for (const char* text : {"m1", "m2", "m3", "m4"}) {
        std::shared_ptr<uint8_t[]> bytes(new uint8_t[2]);
        std::memcpy(bytes.get(), text, 2);
        messages.push_back({std::move(bytes), 2, 5000});
    }
    BatchWindow window(hwnd, c.answers);
    ASSERT_TRUE(window.Made());
    if (c.keepFile) std::ofstream{keepFile};
    const CopyDataBatchResult result = SendSharedCopyDataBatch(hwnd, messages, SMTO_ABORTIFHUNG);
    if (result.error != 0) {
        EXPECT_EQ(GetLastError(), result.error);
    }
    window.Finish();
    EXPECT_EQ(window.texts, (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
    EXPECT_EQ(window.readBeforeAnswer, c.readBeforeAnswer);
    EXPECT_EQ(result.answered, c.answered);
    EXPECT_EQ(result.unanswered, c.unanswered);
    EXPECT_EQ(result.error, c.error);
    std::filesystem::remove(SocketFile(hwnd));
    std::filesystem::remove(keepFile);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyDataBatchTest,
    testing::Values(BatchCase{"writtenBeforeTheFirstAnswer", true, 4, {4}, 4, 0, 0},
                    BatchCase{"oneByOneWithoutTheKeepFile", false, 4, {1, 1, 1, 1}, 4, 0, 0},
                    BatchCase{"endedAfterTwoAnswers", true, 2, {4}, 2, 2, kErrorInvalidWindowHandle}),
    [](const testing::TestParamInfo<BatchCase>& batch) { return std::string(batch.param.name); });

// Without kept connections each posted message comes on a connection of its own,
// and a burst of them outnumbers what one process may hold open: every one of them
// still reaches the window, in order.
class PostedBurstTest : public KeepingTest {};

// Without kept connections every post takes a connection of its own, and a window
// whose backlog of connections is full takes the next one only once it accepts
// again: the post waits for that rather than fail, and every message arrives, in
// order.
TEST_F(PostedBurstTest, APostWaitsForAWindowWhoseBacklogIsFull)
{
    SetKeepConnections(KeepConnections::Never);
    const HWND hwnd = 0x4c000000u | static_cast<HWND>(getpid() & 0xFFFF);
    const int listenFd = HandMadeSocket(hwnd, 0);  // one connection waits, the next finds it full
    ASSERT_GE(listenFd, 0);
    constexpr int kPosts = 3;
    const UINT posted = RegisterWindowMessage("busy post");
    const uint64_t postponedBefore = detail::PostponedPosts();
    std::vector<WPARAM> received;
    std::thread window([&] {
        // Accepts only once a post found the backlog full.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (detail::PostponedPosts() == postponedBefore && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        for (int i = 0; i < kPosts; ++i) {
            pollfd waiting{listenFd, POLLIN, 0};
            if (poll(&waiting, 1, 10000) != 1) return;
            const int fd = accept(listenFd, nullptr, nullptr);
            std::array<std::byte, kFrameHeaderSize> bytes{};
            FrameHeader header;
            if (recv(fd, bytes.data(), bytes.size(), MSG_WAITALL) == static_cast<ssize_t>(bytes.size()) &&
                DecodeFrameHeader(bytes, header) == 0 && header.message == posted)
                received.push_back(header.wParam);
            close(fd);
        }
    });
    for (int i = 1; i <= kPosts; ++i) EXPECT_TRUE(PostMessage(hwnd, posted, static_cast<WPARAM>(i), 0)) << i;
    window.join();
    close(listenFd);
    EXPECT_EQ(received, (std::vector<WPARAM>{1, 2, 3}));
    std::filesystem::remove(SocketFile(hwnd));
}

int SendBufferBytes(int fd)
{
    int bytes = 0;
    socklen_t size = sizeof bytes;
    return getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, &size) == 0 ? bytes : -1;
}

// A sender writes whole batches of large frames before it reads a reply: its
// connection asks for more room than a socket has by default.
TEST_F(RemoteWindowsTest, AConnectionToAWindowHasMoreRoomToSendThanAPlainSocket)
{
    const HWND hwnd = 0x4c000000u | static_cast<HWND>(getpid() & 0xFFFF);
    const int listenFd = HandMadeSocket(hwnd);
    ASSERT_GE(listenFd, 0);
    int plain[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, plain), 0);
    int fd = -1;
    ASSERT_EQ(detail::ConnectToWindow(hwnd, fd), detail::ConnectResult::Connected);
    EXPECT_GT(SendBufferBytes(fd), SendBufferBytes(plain[0]));
    close(fd);
    close(plain[0]);
    close(plain[1]);
    close(listenFd);
    std::filesystem::remove(SocketFile(hwnd));
}

}  // namespace
}  // namespace platform
