#include "platform/windows/window_sockets.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/io/fd_watcher.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/win32_error.h"
#include "platform/windows/window_registry.h"
#include "platform/windows/windows.h"

namespace platform::detail {
namespace {

namespace fs = std::filesystem;

fs::path WindowFolder()
{
    fs::path folder = RuntimeDir() / "wnd";
    EnsureFolder(folder, 0770);  // group kelt when that group exists
    return folder;
}

std::string HandleName(HWND hwnd)
{
    return Format("%08x", hwnd);
}

fs::path SocketPath(HWND hwnd)
{
    return WindowFolder() / HandleName(hwnd);
}
fs::path TitlePath(HWND hwnd)
{
    return WindowFolder() / (HandleName(hwnd) + ".title");
}

// Files made here are for the service's user and the kelt group.
void ShareWithGroup(const fs::path& path)
{
    chmod(path.c_str(), 0660);
    const long group = KeltGroupId();
    if (group >= 0) (void)chown(path.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(group));
}

std::string UniqueTempName(std::string_view what)
{
    static std::atomic<uint32_t> counter{0};
    return Format(".tmp-%s-%d-%u", std::string(what), static_cast<int>(getpid()), ++counter);
}

bool FillAddress(const fs::path& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path)) {
        SetLastError(kErrorFilenameExcedRange);
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

void RemoveWindowFiles(HWND hwnd)
{
    std::error_code ignored;
    fs::remove(SocketPath(hwnd), ignored);
    fs::remove(TitlePath(hwnd), ignored);
}

enum class ConnectResult { Connected, Gone, Busy, Failed };

// Connects to the window's socket without blocking. A socket file that refuses
// the connection belongs to a dead window: its files are removed.
ConnectResult ConnectToWindow(HWND hwnd, int& fd)
{
    sockaddr_un address;
    if (!FillAddress(SocketPath(hwnd), address)) return ConnectResult::Failed;
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return ConnectResult::Failed;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return ConnectResult::Connected;
    const int err = errno;
    close(fd);
    fd = -1;
    if (err == ECONNREFUSED) {
        RemoveWindowFiles(hwnd);
        return ConnectResult::Gone;
    }
    if (err == ENOENT || err == ENOTDIR) return ConnectResult::Gone;
    if (err == EAGAIN) return ConnectResult::Busy;
    SetLastErrorFromErrno(err);
    return ConnectResult::Failed;
}

// The process id behind a connected socket (SO_PEERCRED), or -1.
pid_t PeerProcess(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
    return credentials.pid;
}

// 0 when the process `peer` owns the window `sender`, else 5: the sender must be a
// live window whose socket was made by that very process.
uint32_t CheckSender(pid_t peer, HWND sender)
{
    if (sender == kNoWindow || sender == HWND_BROADCAST || peer <= 0) return kErrorAccessDenied;
    if (FindLocalWindow(sender)) return peer == getpid() ? kErrorSuccess : kErrorAccessDenied;
    int fd = -1;
    if (ConnectToWindow(sender, fd) != ConnectResult::Connected) return kErrorAccessDenied;
    const pid_t owner = PeerProcess(fd);
    close(fd);
    return owner == peer ? kErrorSuccess : kErrorAccessDenied;
}

// One accepted connection of a window's socket. Frames are read on the watcher
// thread; a sent frame is handed to the owner thread, which writes the reply and
// re-arms the reading.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(int fd, HWND window) : m_fd(fd), m_window(window), m_peer(PeerProcess(fd)) {}
    ~Connection() { Close(); }

    void ArmRead()
    {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0) return;
        if (!FdWatcher::Instance().Watch(m_fd, FdReady::Read,
                                         [self = shared_from_this()] { self->OnReadable(); }))
            CloseLocked();
    }

private:
    void OnReadable()
    {
        for (;;) {
            const ReadResult state = ReadSome();
            if (state == ReadResult::Again) return ArmRead();
            if (state == ReadResult::Closed) return Close();
            // A whole frame is here.
            if (!HandleFrame()) return;  // waits for the owner thread's reply, or closed
        }
    }

    enum class ReadResult { Again, Closed, Frame };

    ReadResult ReadSome()
    {
        for (;;) {
            std::byte* target;
            std::size_t wanted;
            if (m_headerBytes < kFrameHeaderSize) {
                target = m_header.data() + m_headerBytes;
                wanted = kFrameHeaderSize - m_headerBytes;
            } else {
                const std::size_t missing = m_frame.cbData - m_payload.size();
                if (missing == 0) return ReadResult::Frame;
                m_chunk.resize(std::min<std::size_t>(missing, 64 * 1024));
                target = m_chunk.data();
                wanted = m_chunk.size();
            }
            const ssize_t got = read(m_fd, target, wanted);
            if (got == 0) return ReadResult::Closed;
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno == EAGAIN ? ReadResult::Again : ReadResult::Closed;
            }
            if (m_headerBytes < kFrameHeaderSize) {
                m_headerBytes += static_cast<std::size_t>(got);
                if (m_headerBytes < kFrameHeaderSize) continue;
                const uint32_t status = DecodeFrameHeader(m_header, m_frame);
                if (status != 0) {
                    // A malformed frame: say why, then drop the connection, since
                    // nothing after it can be trusted to start a frame.
                    WriteReply(status, 0);
                    return ReadResult::Closed;
                }
                // The payload grows as its bytes arrive, never beyond cbData.
                m_payload.clear();
                m_payload.reserve(std::min<std::size_t>(m_frame.cbData, 64 * 1024));
            } else {
                m_payload.insert(m_payload.end(), m_chunk.begin(), m_chunk.begin() + got);
            }
        }
    }

    // Hands over the frame just read; true when reading may go on at once.
    bool HandleFrame()
    {
        m_headerBytes = 0;
        const FrameHeader frame = m_frame;
        std::vector<std::byte> payload = std::move(m_payload);
        m_payload = {};

        uint32_t status = 0;
        if (frame.sender == m_verifiedSender && m_verifiedSender != kNoWindow)
            status = 0;
        else if ((status = CheckSender(m_peer, frame.sender)) == 0)
            m_verifiedSender = frame.sender;
        const std::shared_ptr<WindowRecord> window = FindLocalWindow(m_window);

        if (frame.kind == FrameKind::Posted) {
            // A posted frame gets no reply: one that cannot be delivered ends the connection.
            if (status != 0 || !window || frame.message == WM_COPYDATA) {
                Close();
                return false;
            }
            MSG msg{m_window, frame.message, frame.wParam, frame.lParam, MessageClock().TickCount()};
            QueuePostedMessage(*window->owner, msg);
            return true;
        }
        if (status == 0 && !window) status = kErrorInvalidWindowHandle;
        if (status != 0) {
            if (!WriteReply(status, 0)) {
                Close();
                return false;
            }
            return true;
        }
        auto message = std::make_shared<SentMessage>();
        message->hwnd = m_window;
        message->message = frame.message;
        message->wParam = frame.wParam;
        message->lParam = frame.lParam;
        message->sender = frame.sender;
        if (frame.message == WM_COPYDATA) {
            message->hasCopyData = true;
            message->dwData = frame.dwData;
            message->copyData = std::move(payload);
        }
        message->complete = [self = shared_from_this()](uint32_t replyStatus, LRESULT result) {
            if (self->WriteReply(replyStatus, result))
                self->ArmRead();
            else
                self->Close();
        };
        QueueSentMessage(*window, std::move(message));
        return false;
    }

    bool WriteReply(uint32_t status, LRESULT result)
    {
        const auto bytes = EncodeReply(Reply{status, result});
        std::lock_guard lock(m_mutex);
        if (m_fd < 0) return false;
        // The sender reads each reply before its next frame, so the socket buffer
        // has room for these 16 bytes.
        const ssize_t written = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return written == static_cast<ssize_t>(bytes.size());
    }

    void Close()
    {
        std::lock_guard lock(m_mutex);
        CloseLocked();
    }

    void CloseLocked()
    {
        if (m_fd < 0) return;
        FdWatcher::Instance().Unwatch(m_fd);
        close(m_fd);
        m_fd = -1;
    }

    std::mutex m_mutex;  // guards m_fd against the reply written on the owner thread
    int m_fd;
    const HWND m_window;
    const pid_t m_peer;
    HWND m_verifiedSender = kNoWindow;
    std::array<std::byte, kFrameHeaderSize> m_header{};
    std::size_t m_headerBytes = 0;
    FrameHeader m_frame;
    std::vector<std::byte> m_payload;
    std::vector<std::byte> m_chunk;
};

void AcceptConnections(HWND hwnd, int listenFd)
{
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        std::make_shared<Connection>(fd, hwnd)->ArmRead();
    }
    FdWatcher::Instance().Watch(listenFd, FdReady::Read,
                                [hwnd, listenFd] { AcceptConnections(hwnd, listenFd); });
}

HWND RandomHandle()
{
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    for (;;) {
        const HWND candidate = static_cast<HWND>(generator());
        // Small numbers stay free for the reserved handles.
        if (candidate > HWND_BROADCAST && candidate != 0xFFFFFFFFu) return candidate;
    }
}

// Waits on the message clock until `fd` is ready; while waiting, handles messages
// sent to the calling thread's windows. False after the deadline (last error 1460).
class SocketWait {
public:
    SocketWait(int fd, uint32_t timeoutMs, bool handleIncoming)
        : m_fd(fd),
          m_timeout(timeoutMs),
          m_start(MessageClock().TickCount()),
          m_handleIncoming(handleIncoming),
          m_queue(CurrentQueue())
    {
    }
    ~SocketWait()
    {
        FdWatcher::Instance().Unwatch(m_fd);
        // Input seen while waiting is still in the queue: let the next wait see it.
        m_queue->Wake();
    }

    bool Wait(FdReady what)
    {
        for (;;) {
            if (m_handleIncoming) HandleSentMessages(*m_queue);
            if (!FdWatcher::Instance().WatchToEvent(m_fd, what, m_ready)) return false;
            uint32_t remaining = kInfinite;
            if (m_timeout != kInfinite) {
                const uint32_t elapsed = MessageClock().TickCount() - m_start;
                if (elapsed >= m_timeout) {
                    SetLastError(kErrorTimeout);
                    return false;
                }
                remaining = m_timeout - elapsed;
            }
            Event* events[] = {&m_ready, &m_queue->wake};
            const uint32_t woken =
                MessageClock().WaitAny(std::span<Event* const>(events, m_handleIncoming ? 2 : 1), remaining);
            if (woken == 0) return true;
            if (woken != 1 && woken != kWaitTimeout) {
                SetLastError(kErrorInvalidHandle);
                return false;
            }
        }
    }

private:
    int m_fd;
    uint32_t m_timeout;
    uint32_t m_start;
    bool m_handleIncoming;
    std::shared_ptr<ThreadQueue> m_queue;
    Event m_ready{ResetMode::Auto};
};

// 0, or the Win32 error: 1460 when the deadline passed, 1400 when the peer closed.
uint32_t WriteAll(int fd, SocketWait& wait, const std::byte* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            if (!wait.Wait(FdReady::Write)) return GetLastError();
            continue;
        }
        return kErrorInvalidWindowHandle;
    }
    return 0;
}

uint32_t ReadAll(int fd, SocketWait& wait, std::byte* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = recv(fd, data, size, 0);
        if (got > 0) {
            data += got;
            size -= static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            if (!wait.Wait(FdReady::Read)) return GetLastError();
            continue;
        }
        return kErrorInvalidWindowHandle;  // closed before the reply: the window went away
    }
    return 0;
}

}  // namespace

HWND CreateWindowSocket(int& listenFd)
{
    listenFd = -1;
    const fs::path folder = WindowFolder();
    const fs::path temporary = folder / UniqueTempName("wnd");
    sockaddr_un address;
    if (!FillAddress(temporary, address)) return kNoWindow;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return kNoWindow;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 128) != 0) {
        SetLastErrorFromErrno(errno);
        close(fd);
        unlink(temporary.c_str());
        return kNoWindow;
    }
    ShareWithGroup(temporary);
    // The socket listens before it gets its public name, so a socket file that
    // refuses connections always belongs to a dead window. link() never replaces
    // an existing name, so two processes cannot claim one handle.
    HWND hwnd = kNoWindow;
    for (int attempt = 0; attempt < 64 && hwnd == kNoWindow; ++attempt) {
        const HWND candidate = RandomHandle();
        if (link(temporary.c_str(), SocketPath(candidate).c_str()) == 0)
            hwnd = candidate;
        else if (errno != EEXIST)
            break;
    }
    const int linkError = errno;
    unlink(temporary.c_str());
    if (hwnd == kNoWindow) {
        SetLastErrorFromErrno(linkError);
        close(fd);
        return kNoWindow;
    }
    listenFd = fd;
    return hwnd;
}

void ServeWindowSocket(HWND hwnd, int listenFd)
{
    AcceptConnections(hwnd, listenFd);
}

void CloseWindowSocket(HWND hwnd, int listenFd)
{
    // The name goes first, so no new sender finds a socket that is closing.
    RemoveWindowFiles(hwnd);
    if (listenFd >= 0) {
        FdWatcher::Instance().Unwatch(listenFd);
        close(listenFd);
    }
}

bool WriteTitleFile(HWND hwnd, std::string_view title)
{
    const fs::path folder = WindowFolder();
    const fs::path temporary = folder / UniqueTempName("title");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(title.data(), static_cast<std::streamsize>(title.size()));
        if (!out.flush()) {
            SetLastError(kErrorWriteFault);
            return false;
        }
    }
    ShareWithGroup(temporary);
    std::error_code error;
    fs::rename(temporary, TitlePath(hwnd), error);
    if (error) {
        SetLastErrorFromErrno(error.value());
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

std::optional<std::string> ReadTitleFile(HWND hwnd)
{
    std::ifstream in(TitlePath(hwnd), std::ios::binary);
    if (!in) return std::nullopt;
    std::string title;
    // Titles are short; a longer file is cut rather than read whole.
    title.resize(4096);
    in.read(title.data(), static_cast<std::streamsize>(title.size()));
    title.resize(static_cast<std::size_t>(in.gcount()));
    return title;
}

std::vector<HWND> ListedWindows()
{
    std::vector<HWND> handles;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(WindowFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 8 || !std::all_of(name.begin(), name.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }))
            continue;
        handles.push_back(static_cast<HWND>(std::stoul(name, nullptr, 16)));
    }
    std::sort(handles.begin(), handles.end());
    return handles;
}

bool RemoteWindowAlive(HWND hwnd)
{
    int fd = -1;
    const ConnectResult state = ConnectToWindow(hwnd, fd);
    if (fd >= 0) close(fd);
    return state == ConnectResult::Connected || state == ConnectResult::Busy;
}

uint32_t SendFrame(HWND hwnd, FrameKind kind, UINT message, WPARAM wParam, LPARAM lParam,
                   const CopyDataStruct* copyData, uint32_t timeoutMs, bool handleIncoming, LRESULT* result)
{
    const uint32_t size = copyData ? copyData->cbData : 0;
    if (size > kMaxCopyDataBytes || (size > 0 && copyData->lpData == nullptr)) return kErrorInvalidParameter;
    int fd = -1;
    switch (ConnectToWindow(hwnd, fd)) {
        case ConnectResult::Connected:
            break;
        case ConnectResult::Gone:
            return kErrorInvalidWindowHandle;
        case ConnectResult::Busy:
            return kErrorTimeout;  // its backlog is full: the owner does not accept
        case ConnectResult::Failed:
            return GetLastError();
    }
    FrameHeader header;
    header.kind = kind;
    header.message = message;
    header.sender = SenderForCurrentThread();
    header.wParam = wParam;
    header.lParam = lParam;
    header.dwData = copyData ? copyData->dwData : 0;
    header.cbData = size;
    const auto headerBytes = EncodeFrameHeader(header);
    uint32_t status = 0;
    {
        SocketWait wait(fd, timeoutMs, handleIncoming);
        status = WriteAll(fd, wait, headerBytes.data(), headerBytes.size());
        if (status == 0 && size > 0)
            status = WriteAll(fd, wait, static_cast<const std::byte*>(copyData->lpData), size);
        if (status == 0 && kind == FrameKind::Sent) {
            std::array<std::byte, kReplySize> replyBytes{};
            status = ReadAll(fd, wait, replyBytes.data(), replyBytes.size());
            Reply reply;
            if (status == 0 && !DecodeReply(replyBytes, reply)) status = kErrorInvalidData;
            if (status == 0) status = reply.status;
            if (status == 0 && result) *result = reply.result;
        }
    }
    close(fd);
    return status;
}

}  // namespace platform::detail
