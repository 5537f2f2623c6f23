/*
 * Wraps Linux stream sockets so that callers see Windows socket error numbers. One class serves
 * both ends: CreateTcpSocket hands it out without a descriptor, to be given one by Create and then
 * connected, while the listener's Accept builds it around a descriptor that is already connected.
 * A descriptor of -1 means "no socket" throughout. The socket also remembers whether it is still
 * blocking, which decides how a would-block result is reported, and whether the fd watcher holds
 * it, which decides what Close must undo first.
 */
#include "platform/io/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/io/fd_watcher.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

// A receive or send that ran into SO_RCVTIMEO/SO_SNDTIMEO ends with EAGAIN on a
// blocking socket; Windows reports a time-out there. A send to a peer that reset
// the connection ends with EPIPE here and with a reset there.
uint32_t IoError(int err, bool blocking)
{
    if (blocking && (err == EAGAIN || err == EWOULDBLOCK)) return kWsaeTimedOut;
    if (err == EPIPE) return kWsaeConnReset;
    return SocketErrorFromErrno(err);
}

// Fills `out` and returns the length that connect needs for that family. A family other than
// AF_INET6 is written as IPv4, from the first 4 address bytes.
socklen_t ToSockaddr(const SocketAddress& a, sockaddr_storage& out)
{
    std::memset(&out, 0, sizeof out);
    if (a.family == AF_INET6) {
        sockaddr_in6 s6{};
        s6.sin6_family = AF_INET6;
        s6.sin6_port = htons(a.port);
        std::memcpy(&s6.sin6_addr, a.address, 16);
        std::memcpy(&out, &s6, sizeof s6);
        return sizeof s6;
    }
    sockaddr_in s4{};
    s4.sin_family = AF_INET;
    s4.sin_port = htons(a.port);
    std::memcpy(&s4.sin_addr, a.address, 4);
    std::memcpy(&out, &s4, sizeof s4);
    return sizeof s4;
}

uint32_t SetTimeoutOption(int fd, int option, uint32_t ms)
{
    timeval tv{};
    // The time is split into whole seconds and microseconds: 1500 ms gives 1 s and 500000 us. For
    // 0 both parts are zero, which the kernel takes as no limit.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) return SocketErrorFromErrno(errno);
    return 0;
}

int PollTimeout(uint32_t ms)
{
    // poll takes a signed int, so a value above 0x7FFFFFFF, such as the Windows INFINITE
    // (0xFFFFFFFF), becomes -1 and waits without limit. 0 makes poll return at once.
    return ms > 0x7FFFFFFFu ? -1 : static_cast<int>(ms);
}

// Asks the kernel for the port, because a bind to port 0 lets it choose one. Reads an IPv4
// address, which is what the loopback sockets here bind; 0 when the question fails.
uint16_t BoundPort(int fd)
{
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) return 0;
    return ntohs(bound.sin_port);
}

sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

class TcpSocket final : public TcpConnection {
public:
    TcpSocket() = default;
    // Takes ownership of an open descriptor, which the destructor closes. It must be a blocking
    // one, to agree with the initial `m_blocking`.
    explicit TcpSocket(int fd) : m_fd(fd) {}
    ~TcpSocket() override { Close(); }
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    uint32_t Create(int family) override
    {
        // A descriptor from an earlier Create would leak if it were overwritten, so it goes first,
        // with its watch.
        Close();
        m_fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return SocketErrorFromErrno(errno);
        m_blocking = true;
        return 0;
    }

    bool IsValid() const override { return m_fd >= 0; }

    uint32_t ConnectWithin(const SocketAddress& to, uint32_t timeoutMs) override
    {
        if (m_fd < 0) return kWsaeNotSock;
        int flags = fcntl(m_fd, F_GETFL);
        if (flags < 0 || fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) != 0) return SocketErrorFromErrno(errno);
        // The non-blocking flag is not taken back after the connect, so from here on EAGAIN means
        // "nothing now" and IoError must not turn it into a time-out.
        m_blocking = false;
        sockaddr_storage addr;
        socklen_t len = ToSockaddr(to, addr);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) return 0;
        if (errno != EINPROGRESS) return SocketErrorFromErrno(errno);
        pollfd pfd{m_fd, POLLOUT, 0};
        int ready = poll(&pfd, 1, PollTimeout(timeoutMs));
        if (ready < 0) return SocketErrorFromErrno(errno);
        if (ready == 0) return kWsaeTimedOut;
        // Writable only says that the attempt has ended, not that it succeeded. The outcome, 0 or
        // an errno such as ECONNREFUSED, is kept in SO_ERROR.
        int soError = 0;
        socklen_t soLen = sizeof soError;
        if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &soLen) != 0) return SocketErrorFromErrno(errno);
        return soError == 0 ? 0 : SocketErrorFromErrno(soError);
    }

    uint32_t Connect(const SocketAddress& to) override
    {
        if (m_fd < 0) return kWsaeNotSock;
        sockaddr_storage addr;
        socklen_t len = ToSockaddr(to, addr);
        int rc;
        do {
            rc = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), len);
        } while (rc != 0 && errno == EINTR);
        return rc == 0 ? 0 : SocketErrorFromErrno(errno);
    }

    uint32_t SetReceiveTimeout(uint32_t ms) override
    {
        return m_fd < 0 ? kWsaeNotSock : SetTimeoutOption(m_fd, SO_RCVTIMEO, ms);
    }

    uint32_t SetSendTimeout(uint32_t ms) override
    {
        return m_fd < 0 ? kWsaeNotSock : SetTimeoutOption(m_fd, SO_SNDTIMEO, ms);
    }

    uint32_t SetNoDelay(bool on) override
    {
        if (m_fd < 0) return kWsaeNotSock;
        int value = on ? 1 : 0;
        if (setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0)
            return SocketErrorFromErrno(errno);
        return 0;
    }

    SocketIo Send(std::span<const std::byte> data) override
    {
        if (m_fd < 0) return {0, kWsaeNotSock};
        ssize_t sent;
        do {
            // MSG_NOSIGNAL makes a broken connection return EPIPE instead of raising SIGPIPE,
            // which by default ends the process. The count sent may be less than `data` holds;
            // sending the rest is left to the caller.
            sent = send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0) return {0, IoError(errno, m_blocking)};
        return {static_cast<std::size_t>(sent), 0};
    }

    SocketIo Receive(std::span<std::byte> into) override
    {
        if (m_fd < 0) return {0, kWsaeNotSock};
        ssize_t got;
        do {
            got = recv(m_fd, into.data(), into.size(), 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return {0, IoError(errno, m_blocking)};
        return {static_cast<std::size_t>(got), 0};
    }

    uint32_t Shutdown() override
    {
        if (m_fd < 0) return kWsaeNotSock;
        return shutdown(m_fd, SHUT_RDWR) == 0 ? 0 : SocketErrorFromErrno(errno);
    }

    void Close() override
    {
        if (m_fd >= 0) {
            // The watch ends before the close, because the kernel may give the same number to the
            // next descriptor opened, and the watch would then concern a stranger.
            if (m_watched) FdWatcher::Instance().Unwatch(m_fd);
            ::close(m_fd);
        }
        m_fd = -1;
        m_watched = false;
    }

    bool SignalWhenReadable(Event& event) override
    {
        if (m_fd < 0 || !FdWatcher::Instance().WatchToEvent(m_fd, FdReady::Read, event)) return false;
        m_watched = true;
        return true;
    }

    bool WaitReadable(uint32_t timeoutMs, int wakeFd) override
    {
        if (m_fd < 0) return false;
        pollfd pfd[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // Without a wake descriptor only the first entry is passed to poll.
        int ready = poll(pfd, wakeFd >= 0 ? 2 : 1, PollTimeout(timeoutMs));
        if (ready <= 0) return false;
        // The wake-up wins even when data is waiting too; the data stays in the socket for a later
        // call.
        if (wakeFd >= 0 && (pfd[1].revents & POLLIN)) return false;
        // A hang-up or an error counts as readable, since a receive then returns at once and
        // reports it.
        return (pfd[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }

    void Abort() override
    {
        if (m_fd < 0) return;
        // Lingering switched on with a time of 0 makes close drop unsent data and send a reset. It
        // has to be set before Close gives the descriptor up.
        linger hard{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }

private:
    int m_fd = -1;
    bool m_blocking = true;
    bool m_watched = false;  // SignalWhenReadable armed the fd watcher on it
};

}  // namespace

std::optional<SocketAddress> ResolveHost(std::string_view host, uint16_t port)
{
    SocketAddress result;
    result.port = port;
    std::string text(host);
    in_addr v4{};
    // A dotted address is settled here, without asking the resolver.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        result.family = AF_INET;
        std::memcpy(result.address, &v4, 4);
        return result;
    }
    if (text.empty()) return std::nullopt;
    // The family is left unspecified, so the answer may hold IPv4 or IPv6 addresses; only its
    // first entry is looked at.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    std::optional<SocketAddress> first;
    if (found->ai_family == AF_INET) {
        result.family = AF_INET;
        std::memcpy(result.address, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, 4);
        first = result;
    } else if (found->ai_family == AF_INET6) {
        result.family = AF_INET6;
        std::memcpy(result.address, &reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr, 16);
        first = result;
    }
    // The address bytes were copied into `result` above, as `ai_addr` belongs to the list freed
    // here.
    freeaddrinfo(found);
    return first;
}

std::unique_ptr<ITcpSocket> CreateTcpSocket()
{
    return std::make_unique<TcpSocket>();
}

TcpListener::~TcpListener()
{
    Close();
}

uint32_t TcpListener::Listen(uint16_t port)
{
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return SocketErrorFromErrno(errno);
    int reuse = 1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT; it must be
    // set before bind.
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in addr = LoopbackAddress(port);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_fd, 8) != 0) {
        // The errno is read before Close, whose own system call could overwrite it.
        uint32_t error = SocketErrorFromErrno(errno);
        Close();
        return error;
    }
    m_port = BoundPort(m_fd);
    return 0;
}

std::unique_ptr<TcpConnection> TcpListener::Accept(uint32_t timeoutMs, int wakeFd)
{
    if (m_fd < 0) return nullptr;
    pollfd pfd[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready = poll(pfd, wakeFd >= 0 ? 2 : 1, PollTimeout(timeoutMs));
    // A wake-up takes precedence over a waiting connection, which stays queued for the next
    // Accept.
    if (ready <= 0 || (wakeFd >= 0 && (pfd[1].revents & POLLIN)) || !(pfd[0].revents & POLLIN))
        return nullptr;
    // On Linux the accepted descriptor does not inherit the non-blocking flag, so it starts out
    // blocking, as TcpSocket assumes.
    int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<TcpSocket>(fd);
}

void TcpListener::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    // Resetting to -1 makes a second Close harmless; the port number is kept, so Port() still
    // gives the last one bound.
    m_fd = -1;
}

ReservedPort::ReservedPort()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    sockaddr_in addr = LoopbackAddress(0);
    // The descriptor stays open without a listen call, which is what holds the port and has
    // connections refused. If socket or bind fails, Port() stays 0.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) m_port = BoundPort(m_fd);
}

ReservedPort::~ReservedPort()
{
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace platform
