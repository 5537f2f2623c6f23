// Connections kept to a window of another process between messages: one
// connection carries many messages, none is kept when the process turns it off,
// and a window that ends a kept connection still gets every message once.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/window_wire.h"
#include "platform/windows/windows.h"
#include "tests/platform/remote_window_support.h"

namespace platform {
namespace {

int HandMadeSocket(HWND hwnd)
{
    const auto folder = RuntimeDir() / "wnd";
    std::filesystem::create_directories(folder);
    const auto temporary = folder / Format(".tmp-kept-%d", static_cast<int>(getpid()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, temporary.c_str(), sizeof(address.sun_path) - 1);
    const bool made = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                      listen(fd, 16) == 0 && link(temporary.c_str(), SocketFile(hwnd).c_str()) == 0;
    unlink(temporary.c_str());
    if (made) return fd;
    close(fd);
    return -1;
}

// A window made by hand, as a program of another maker may make it: it serves one
// connection at a time, answers each sent frame with its dwData and counts the
// connections and frames; with `endEach` it ends every connection after one frame.
class HandMadeWindow {
public:
    HandMadeWindow(HWND hwnd, bool endEach) : m_listenFd(HandMadeSocket(hwnd))
    {
        m_thread = std::thread([this, endEach] {
            for (int fd; (fd = accept(m_listenFd, nullptr, nullptr)) >= 0;) {
                ++m_connections;
                m_serving = fd;
                while (ServeFrame(fd) && !endEach) {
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
    bool ServeFrame(int fd)
    {
        std::array<std::byte, kFrameHeaderSize> bytes{};
        FrameHeader header;
        if (recv(fd, bytes.data(), bytes.size(), MSG_WAITALL) != static_cast<ssize_t>(bytes.size()) ||
            DecodeFrameHeader(bytes, header) != 0)
            return false;
        std::vector<char> payload(header.cbData);
        if (header.cbData > 0 &&
            recv(fd, payload.data(), payload.size(), MSG_WAITALL) != static_cast<ssize_t>(payload.size()))
            return false;
        ++m_frames;
        const auto reply = EncodeReply(Reply{0, static_cast<LRESULT>(header.dwData)});
        return send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size());
    }

    int m_listenFd;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_frames{0};
    std::atomic<int> m_serving{-1};
    std::thread m_thread;
};

struct KeptCase {
    const char* name;
    bool keep;
    bool endEach;
    int connections;
};

class KeptConnectionsTest : public RemoteWindowsTest, public testing::WithParamInterface<KeptCase> {
protected:
    void TearDown() override
    {
        SetKeepConnections(true);
        RemoteWindowsTest::TearDown();
    }
};

TEST_P(KeptConnectionsTest, EveryMessageArrivesOnceOverTheConnectionsItShould)
{
    const KeptCase& c = GetParam();
    SetKeepConnections(c.keep);
    const HWND hwnd = 0x4b000000u | static_cast<HWND>(getpid() & 0xFFFF);
    std::vector<LRESULT> results;
    {
        HandMadeWindow window(hwnd, c.endEach);
        ASSERT_TRUE(window.Made());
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
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptConnectionsTest,
                         testing::Values(KeptCase{"kept", true, false, 1},
                                         KeptCase{"notKept", false, false, 5},
                                         KeptCase{"endedByTheWindow", true, true, 5}),
                         [](const testing::TestParamInfo<KeptCase>& kept) {
                             return std::string(kept.param.name);
                         });

}  // namespace
}  // namespace platform
