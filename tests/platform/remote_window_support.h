#pragma once
// What the cross-process window tests share: a receiving window on a thread of its
// own, a raw connection for frames no well-behaved sender makes, and a text sender.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/process/process_info.h"
#include "platform/win32_error.h"
#include "platform/windows/window_wire.h"
#include "platform/windows/windows.h"
#include "tests/platform/peer/peer_messages.h"
#include "tests/platform/pump_thread.h"

namespace platform {

inline std::filesystem::path SocketFile(HWND hwnd)
{
    return RuntimeDir() / "wnd" / Format("%08x", hwnd);
}

// A window on a thread of its own that records the messages and the copy data it
// receives.
class ReceiverThread {
public:
    HWND Window() const { return m_pump.Window(); }
    std::string Text() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    HWND Sender() const
    {
        std::lock_guard lock(m_mutex);
        return m_sender;
    }
    std::vector<UINT> Messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    LRESULT Procedure(UINT message, LPARAM lParam)
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
        if (message != WM_COPYDATA) return 0;
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
        m_text.assign(static_cast<const char*>(data->lpData), data->cbData);
        m_sender = GetMessageSender();
        return peer::CopyDataAnswer(data->dwData, m_text);
    }

    mutable std::mutex m_mutex;  // the sender may be another process: no other ordering
    std::string m_text;
    HWND m_sender = kNoWindow;
    std::vector<UINT> m_messages;
    // Last, so that its thread ends before what its procedure touches goes.
    testsupport::PumpThread m_pump{
        [this](HWND, UINT message, WPARAM, LPARAM lParam) { return Procedure(message, lParam); }, "receiver"};
};

// A raw connection to a window's socket, for frames no well-behaved sender makes.
// The header of a WM_COPYDATA frame of `cbData` bytes that `sender` sends.
inline FrameHeader CopyDataHeader(HWND sender, uint32_t cbData, uint32_t dwData = 0)
{
    FrameHeader header;
    header.message = WM_COPYDATA;
    header.sender = sender;
    header.dwData = dwData;
    header.cbData = cbData;
    return header;
}

class RawConnection {
public:
    explicit RawConnection(HWND hwnd) : m_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, SocketFile(hwnd).c_str());
        m_connected = connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawConnection() { close(m_fd); }
    bool Connected() const { return m_connected; }

    void Write(const void* data, std::size_t size)
    {
        ASSERT_EQ(send(m_fd, data, size, MSG_NOSIGNAL), ssize_t(size));
    }
    void WriteFrame(const FrameHeader& header, std::string_view payload = {})
    {
        const auto bytes = EncodeFrameHeader(header);
        Write(bytes.data(), bytes.size());
        if (!payload.empty()) Write(payload.data(), payload.size());
    }
    // The reply, or nullopt when the connection closed first (10 s at most).
    std::optional<Reply> ReadReply()
    {
        std::array<std::byte, kReplySize> bytes{};
        std::size_t got = 0;
        while (got < bytes.size()) {
            pollfd ready{m_fd, POLLIN, 0};
            if (poll(&ready, 1, 10000) <= 0) return std::nullopt;
            const ssize_t n = recv(m_fd, bytes.data() + got, bytes.size() - got, 0);
            if (n <= 0) return std::nullopt;
            got += static_cast<std::size_t>(n);
        }
        Reply reply;
        if (!DecodeReply(bytes, reply)) return std::nullopt;
        return reply;
    }
    // True when the other end closed the connection (10 s at most).
    bool Closed()
    {
        pollfd ready{m_fd, POLLIN, 0};
        char byte;
        return poll(&ready, 1, 10000) == 1 && recv(m_fd, &byte, 1, 0) == 0;
    }
    // True when nothing came from the other end, not even its close, up to now.
    bool Open()
    {
        pollfd ready{m_fd, POLLIN, 0};
        return poll(&ready, 1, 0) == 0;
    }

private:
    int m_fd;
    bool m_connected = false;
};

inline LRESULT SendText(HWND hwnd, uint32_t dwData, const std::string& text, uint32_t timeoutMs,
                        uint32_t& status)
{
    CopyDataStruct data{dwData, static_cast<uint32_t>(text.size()), text.data()};
    LRESULT result = 0;
    status = SendMessageTimeout(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                timeoutMs, &result)
                 ? 0
                 : GetLastError();
    return result;
}

class RemoteWindowsTest : public testing::Test {
protected:
    void SetUp() override { m_own = CreateWindow("remote test", DefWindowProc); }
    void TearDown() override { DestroyWindow(m_own); }
    HWND m_own = kNoWindow;  // so this thread has a window to send as
};

}  // namespace platform
