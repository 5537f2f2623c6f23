#pragma once
// TCP stream sockets: the client side that the arm link and other device links use,
// and a loopback listener for simulated devices.
// Every failure is reported as the Windows socket error number the system expects
// (10054 connection reset, 10060 timed out, 10061 refused, 10038 not a socket ...).
// A receive or send that runs into the socket's time-out reports 10060, as Windows
// does. Sends never raise SIGPIPE; a send to a reset peer reports 10054.
// A socket is used by one thread at a time; Close() may not race with other calls.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class Event;

// A resolved IPv4 or IPv6 address with its port.
struct SocketAddress {
    int family = 0;            // AF_INET or AF_INET6
    uint8_t address[16] = {};  // network byte order; IPv4 uses the first 4 bytes
    uint16_t port = 0;         // host byte order
};

// Reads `host` as a dotted IPv4 address first; otherwise resolves it as a name and
// takes the first address of the answer. std::nullopt when it cannot be resolved.
std::optional<SocketAddress> ResolveHost(std::string_view host, uint16_t port);

// Outcome of one send or receive: the bytes moved (a receive of 0 bytes without an
// error means the peer closed the connection) or a Windows socket error number.
struct SocketIo {
    std::size_t bytes = 0;
    uint32_t error = 0;
};

// One client stream socket. The real one wraps an OS socket; tests substitute a
// scripted one through TcpSocketFactory.
class ITcpSocket {
public:
    virtual ~ITcpSocket() = default;

    // Creates the stream socket for `family`; 0 or the error.
    virtual uint32_t Create(int family) = 0;
    virtual bool IsValid() const = 0;
    // Non-blocking connect that waits at most `timeoutMs` for the connection to
    // complete; the socket stays non-blocking. 0 when connected, else the error
    // (10060 when the time ran out).
    virtual uint32_t ConnectWithin(const SocketAddress& to, uint32_t timeoutMs) = 0;
    // Blocking connect; 0 or the error.
    virtual uint32_t Connect(const SocketAddress& to) = 0;
    // Time-outs of blocking receives and sends; 0 means without limit.
    virtual uint32_t SetReceiveTimeout(uint32_t ms) = 0;
    virtual uint32_t SetSendTimeout(uint32_t ms) = 0;
    virtual uint32_t SetNoDelay(bool on) = 0;
    virtual SocketIo Send(std::span<const std::byte> data) = 0;
    virtual SocketIo Receive(std::span<std::byte> into) = 0;
    // Shuts both directions down; 0 or the error.
    virtual uint32_t Shutdown() = 0;
    // Closes the socket (no-op when it is not valid).
    virtual void Close() = 0;
    // Sets `event` once, when data (or the end of the stream, or an error) can be
    // read; a later call replaces the watch, Close ends it. False when the socket
    // cannot tell: its reader then reads with the receive time-out instead.
    virtual bool SignalWhenReadable(Event& event)
    {
        (void)event;
        return false;
    }
};

using TcpSocketFactory = std::function<std::unique_ptr<ITcpSocket>()>;

// A real, not yet created socket.
std::unique_ptr<ITcpSocket> CreateTcpSocket();

// A connected socket accepted by TcpListener, with what a server loop needs.
class TcpConnection : public ITcpSocket {
public:
    // Waits until data (or end of stream) can be read, at most `timeoutMs`; true
    // when readable. Returns early when `wakeFd` (an eventfd or pipe, -1 for none)
    // becomes readable, with false.
    virtual bool WaitReadable(uint32_t timeoutMs, int wakeFd) = 0;
    // Closes with a reset (RST) instead of an orderly shutdown.
    virtual void Abort() = 0;
};

// A listening socket on 127.0.0.1 (never on other interfaces).
class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds 127.0.0.1:`port` (0 picks a free port) and listens; 0 or the error.
    uint32_t Listen(uint16_t port);
    // The bound port (after Listen).
    uint16_t Port() const { return m_port; }
    // Waits at most `timeoutMs` for a connection; none on time-out, on an error or
    // when `wakeFd` became readable.
    std::unique_ptr<TcpConnection> Accept(uint32_t timeoutMs, int wakeFd);
    void Close();

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A loopback port that refuses connections: bound but never listening, so nothing
// else can take it while the object lives.
class ReservedPort {
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

}  // namespace platform
