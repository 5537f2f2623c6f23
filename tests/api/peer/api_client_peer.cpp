// A client program for the API server tests, run as a second process. It makes
// client windows, each on a thread of its own, sends the server the messages its
// arguments list, reports on stdout one line at a time and ends when its stdin
// closes (so it never outlives the test that started it).
//   api_client_peer <server hwnd> <windows> <message>...
// Each message is "<chunk id>:<total bytes>" with the envelope naming the sending
// window, or "<chunk id>:<total bytes>:<claimed hwnd>" naming another one; the
// message "hang" makes the window stop handling messages; "post:<message hex>" and
// "send:<message hex>" post or send that bare message (wParam 1296, the broadcast
// timer's id), saying "posted <hwnd> <message> <status>" or "sent <hwnd> <message>
// <status> <result>".
//   api_client_peer <server hwnd> single <cycles>
// A client whose window, made by hand, serves one connection at a time, as the
// contract allows. Each cycle it registers, and when an announcement comes, while
// it still holds that connection, it sends a request (2100), waits until the
// server's answer has come on a connection of its own (taken but left unread, so
// the server still waits for its reply), unregisters, and only then answers the
// announcement and serves that answer. Says "cycle <n> done" after each.
// Lines: "hwnd <hex>" for each window, "sent <hwnd> <chunk id> <status> <result>"
// for each message, "chunk <hwnd> <type> <request id> <result> <size>" for each
// chunk received and "announce <hwnd> <lParam hex>" for each announcement.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/messages/wire_records.h"
#include "platform/event.h"
#include "platform/folders.h"
#include "platform/win32_error.h"
#include "platform/windows/registered_messages.h"
#include "platform/windows/window_wire.h"
#include "platform/windows/windows.h"

using namespace platform;
using Halvik::KeltService::APIServer::sChunkHeader;
using Halvik::KeltService::APIServer::sRequestEnvelope;

namespace {

std::mutex g_output;

void Say(const std::string& line)
{
    std::lock_guard lock(g_output);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%08llx", static_cast<unsigned long long>(value));
    return text;
}

void ExitWithStdin()
{
    std::thread([] {
        char buffer[64];
        while (read(0, buffer, sizeof(buffer)) > 0) {
        }
        std::_Exit(0);
    }).detach();
}

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
        sChunkHeader header{};
        if (data->cbData >= sizeof header) std::memcpy(&header, data->lpData, sizeof header);
        Say("chunk " + Hex(hwnd) + " " + std::to_string(header.nType) + " " +
            std::to_string(header.nRequestId) + " " + std::to_string(header.nResult) + " " +
            std::to_string(data->cbData));
        return 1;
    }
    if (message == RegisterWindowMessage("KELT_SERVERAVAILABLE")) {
        Say("announce " + Hex(hwnd) + " " + Hex(static_cast<uint64_t>(lParam)));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void ClientWindow(HWND server, const std::vector<std::string>& messages, std::shared_ptr<Event> done)
{
    const HWND hwnd = CreateWindow("client", Procedure);
    Say("hwnd " + Hex(hwnd));
    bool hang = false;
    for (const std::string& spec : messages) {
        if (spec == "hang") {
            hang = true;
            continue;
        }
        if (spec.rfind("post:", 0) == 0 || spec.rfind("send:", 0) == 0) {
            const auto message = static_cast<UINT>(std::stoul(spec.substr(5), nullptr, 16));
            LRESULT result = 0;
            if (spec[0] == 'p') {
                const bool ok = PostMessage(server, message, 1296, 0);
                Say("posted " + Hex(hwnd) + " " + spec.substr(5) + " " +
                    std::to_string(ok ? 0 : GetLastError()));
            } else {
                const bool ok = SendMessageTimeout(server, message, 1296, 0, SMTO_NORMAL, 10000, &result);
                Say("sent " + Hex(hwnd) + " " + spec.substr(5) + " " +
                    std::to_string(ok ? 0 : GetLastError()) + " " + std::to_string(result));
            }
            continue;
        }
        const std::size_t first = spec.find(':');
        const std::size_t second = spec.find(':', first + 1);
        const int32_t chunkId = std::stoi(spec.substr(0, first));
        const std::size_t size = std::stoul(spec.substr(first + 1, second - first - 1));
        sRequestEnvelope envelope{};
        envelope.ChunkID = chunkId;
        envelope.dwClientWindow = second == std::string::npos
                                      ? hwnd
                                      : static_cast<HWND>(std::stoul(spec.substr(second + 1), nullptr, 16));
        std::vector<uint8_t> bytes(std::max(size, sizeof envelope), 0);
        std::memcpy(bytes.data(), &envelope, sizeof envelope);
        const CopyDataStruct data{0, static_cast<uint32_t>(size), bytes.data()};
        LRESULT result = 0;
        const bool ok = SendMessageTimeout(server, WM_COPYDATA, hwnd, reinterpret_cast<LPARAM>(&data),
                                           SMTO_ABORTIFHUNG, 10000, &result);
        Say("sent " + Hex(hwnd) + " " + std::to_string(chunkId) + " " +
            std::to_string(ok ? 0 : GetLastError()) + " " + std::to_string(result));
    }
    done->Set();
    if (hang)
        for (;;) pause();
    MSG msg;
    while (GetMessage(msg)) DispatchMessage(msg);
}

// The window of the single-connection client, made by hand on its own socket.
class SingleConnectionWindow {
public:
    SingleConnectionWindow()
    {
        m_hwnd = 0x52000000u | static_cast<HWND>(getpid() & 0xFFFF);
        const std::string folder = (RuntimeDir() / "wnd").string();
        const std::string temporary = folder + "/.tmp-single-" + std::to_string(getpid());
        m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(temporary);
        if (bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listenFd, 64) != 0 || link(temporary.c_str(), (folder + "/" + Hex(m_hwnd)).c_str()) != 0)
            m_hwnd = 0;
        unlink(temporary.c_str());
    }
    HWND Handle() const { return m_hwnd; }
    int ListenFd() const { return m_listenFd; }

    static sockaddr_un Address(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        return address;
    }

private:
    HWND m_hwnd = 0;
    int m_listenFd = -1;
};

bool ReadFrame(int fd, FrameHeader& header, std::vector<uint8_t>& payload)
{
    std::array<std::byte, kFrameHeaderSize> bytes{};
    if (recv(fd, bytes.data(), bytes.size(), MSG_WAITALL) != static_cast<ssize_t>(bytes.size())) return false;
    if (DecodeFrameHeader(bytes, header) != 0) return false;
    payload.resize(header.cbData);
    return header.cbData == 0 ||
           recv(fd, payload.data(), payload.size(), MSG_WAITALL) == static_cast<ssize_t>(payload.size());
}

void WriteReply(int fd, LRESULT result)
{
    const auto bytes = EncodeReply(Reply{0, result});
    (void)!write(fd, bytes.data(), bytes.size());
}

// The client's connection to the server, kept for all its requests.
class ServerConnection {
public:
    ServerConnection(HWND server, HWND self) : m_server(server), m_self(self) {}

    void Send(int32_t chunkId)
    {
        if (m_fd < 0) {
            m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address =
                SingleConnectionWindow::Address((RuntimeDir() / "wnd" / Hex(m_server)).string());
            connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
        sRequestEnvelope envelope{};
        envelope.ChunkID = chunkId;
        envelope.dwClientWindow = m_self;
        FrameHeader header;
        header.message = WM_COPYDATA;
        header.sender = m_self;
        header.cbData = sizeof envelope;
        const auto bytes = EncodeFrameHeader(header);
        std::array<std::byte, kReplySize> replyBytes{};
        Reply reply;
        if (write(m_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            write(m_fd, &envelope, sizeof envelope) != static_cast<ssize_t>(sizeof envelope) ||
            recv(m_fd, replyBytes.data(), replyBytes.size(), MSG_WAITALL) !=
                static_cast<ssize_t>(replyBytes.size()) ||
            !DecodeReply(replyBytes, reply)) {
            close(m_fd);
            m_fd = -1;
            reply = Reply{kErrorInvalidWindowHandle, 0};
        }
        Say("sent " + Hex(m_self) + " " + std::to_string(chunkId) + " " + std::to_string(reply.status) + " " +
            std::to_string(reply.result));
    }

private:
    HWND m_server;
    HWND m_self;
    int m_fd = -1;
};

// Says what a frame of the server carries and answers it.
void TakeChunk(int fd, HWND self, const FrameHeader& header, const std::vector<uint8_t>& payload)
{
    sChunkHeader chunk{};
    if (payload.size() >= sizeof chunk) std::memcpy(&chunk, payload.data(), sizeof chunk);
    if (header.message == WM_COPYDATA)
        Say("chunk " + Hex(self) + " " + std::to_string(chunk.nType) + " " +
            std::to_string(chunk.nRequestId) + " " + std::to_string(chunk.nResult) + " " +
            std::to_string(payload.size()));
    if (header.kind == FrameKind::Sent) WriteReply(fd, 1);
}

// Serves the frames of one connection until the server closes it.
void ServeChunks(int fd, HWND self)
{
    FrameHeader header;
    std::vector<uint8_t> payload;
    while (ReadFrame(fd, header, payload)) TakeChunk(fd, self, header, payload);
}

// Takes the next connection that brings a frame and leaves the frame unread, or
// gives -1 when none comes within 10 s. Connections that end without a frame (the
// server's checks that the window is alive, made at any time) are closed.
int AcceptConnectionWithFrame(int listenFd)
{
    for (;;) {
        pollfd waiting{listenFd, POLLIN, 0};
        if (poll(&waiting, 1, 10000) <= 0) return -1;
        const int fd = accept(listenFd, nullptr, nullptr);
        pollfd reading{fd, POLLIN, 0};
        std::byte first{};
        if (poll(&reading, 1, 10000) > 0 && recv(fd, &first, 1, MSG_PEEK) == 1) return fd;
        close(fd);
    }
}

void RunSingleConnectionClient(HWND server, int cycles)
{
    SingleConnectionWindow window;
    const HWND self = window.Handle();
    Say("hwnd " + Hex(self));
    ServerConnection connection(server, self);
    const UINT announcement = RegisterWindowMessage("KELT_SERVERAVAILABLE");
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        connection.Send(2000);
        for (bool announced = false; !announced;) {
            const int fd = accept(window.ListenFd(), nullptr, nullptr);
            FrameHeader header;
            std::vector<uint8_t> payload;
            if (!ReadFrame(fd, header, payload)) {
                close(fd);
                continue;
            }
            if (header.message != announcement) {
                TakeChunk(fd, self, header, payload);
                ServeChunks(fd, self);
                close(fd);
                continue;
            }
            announced = true;
            connection.Send(2100);
            const int answer = AcceptConnectionWithFrame(window.ListenFd());  // the answer to 2100
            connection.Send(2001);
            WriteReply(fd, 0);
            ServeChunks(fd, self);  // until the server closes it
            close(fd);
            if (answer >= 0) {
                ServeChunks(answer, self);
                close(answer);
            }
        }
        Say("cycle " + std::to_string(cycle) + " done");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    ExitWithStdin();
    const HWND server = static_cast<HWND>(std::stoul(argv[1], nullptr, 16));
    if (std::string(argv[2]) == "single" && argc >= 4) {
        RunSingleConnectionClient(server, std::atoi(argv[3]));
        for (;;) pause();
    }
    const int windows = std::atoi(argv[2]);
    const std::vector<std::string> messages(argv + 3, argv + argc);
    // One window after the other, so the lines of their sends come in order.
    for (int i = 0; i < windows; ++i) {
        auto done = std::make_shared<Event>(ResetMode::Manual);
        std::thread(ClientWindow, server, messages, done).detach();
        done->Wait();
    }
    for (;;) pause();
}
