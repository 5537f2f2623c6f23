/*
 * Puts a cSimTracker on TCP. One thread accepts connections and starts a serving thread for each,
 * which cuts the incoming bytes into commands, passes them to the tracker and writes the reply
 * chunks. Send writes to the same sockets from other threads, so each connection has a write
 * mutex, while m_mutex guards the connection and thread lists. Stop wakes the waiting threads
 * through an eventfd and joins them.
 */
#include "sim/tracker/sim_tracker_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace simtracker {
namespace {

// DropConnections sets a flag without signalling the eventfd, so a serving thread sees the flag
// only when its wait for data returns.
constexpr uint32_t kPollMs = 20;
// Commands are short; anything longer is not a command of the protocol.
constexpr int32_t kMaxCommandSize = 4096;

}  // namespace

struct cSimTrackerServer::sConnection {
    std::unique_ptr<platform::TcpConnection> socket;
    // Keeps each packet whole on the wire between the serving thread and Send.
    std::mutex writeMutex;
    // Bytes received but not yet handled; only the serving thread uses them, so they need no lock.
    Bytes pending;
    std::atomic<bool> dropRequested{false};
    // Cleared under writeMutex before the socket is closed, so a Send still holding this
    // connection finds it shut.
    std::atomic<bool> open{true};
};

cSimTrackerServer::cSimTrackerServer(cSimTracker& tracker)
    : m_tracker(tracker), m_wakeFd(eventfd(0, EFD_CLOEXEC))
{
}

cSimTrackerServer::~cSimTrackerServer()
{
    // The threads wait on the eventfd, so they must end before it is closed.
    Stop();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

bool cSimTrackerServer::Start(uint16_t port)
{
    if (m_listener.Listen(port) != 0) return false;
    m_acceptThread = std::thread(&cSimTrackerServer::AcceptLoop, this);
    return true;
}

void cSimTrackerServer::Stop()
{
    m_bStopping = true;
    const uint64_t one = 1;
    if (m_wakeFd >= 0) [[maybe_unused]]
        auto written = write(m_wakeFd, &one, sizeof one);
    // Joined first, so that no new serving thread can be added while the list is taken below.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    m_listener.Close();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    // Joined without holding m_mutex, because each serving thread locks it to remove its
    // connection.
    for (std::thread& thread : threads) thread.join();
    std::lock_guard lock(m_mutex);
    m_connections.clear();
}

void cSimTrackerServer::AcceptLoop()
{
    while (!m_bStopping) {
        auto socket = m_listener.Accept(200, m_wakeFd);
        if (!socket) continue;
        socket->SetNoDelay(true);
        auto connection = std::make_shared<sConnection>();
        connection->socket = std::move(socket);
        std::lock_guard lock(m_mutex);
        ++m_accepted;
        // Listed before its thread starts, so the thread finds the entry to remove when it ends.
        m_connections.push_back(connection);
        m_threads.emplace_back(&cSimTrackerServer::Serve, this, connection);
    }
}

void cSimTrackerServer::Serve(std::shared_ptr<sConnection> connection)
{
    std::array<std::byte, 4096> buffer;
    bool open = true;
    while (open && !m_bStopping && !connection->dropRequested) {
        if (!connection->socket->WaitReadable(kPollMs, m_wakeFd)) continue;
        const platform::SocketIo io = connection->socket->Receive(buffer);
        // Receiving 0 bytes means that the peer has closed its side.
        if (io.error != 0 || io.bytes == 0) break;
        const auto* first = reinterpret_cast<const uint8_t*>(buffer.data());
        connection->pending.insert(connection->pending.end(), first, first + io.bytes);
        open = Process(*connection);
    }
    {
        std::lock_guard write(connection->writeMutex);
        connection->open = false;
        if (connection->dropRequested)
            connection->socket->Abort();
        else
            connection->socket->Close();
    }
    std::lock_guard lock(m_mutex);
    std::erase(m_connections, connection);
}

// Returns true to wait for more bytes and false to end the connection. With 30 bytes pending that
// start with two 12-byte commands, both are handled and 6 bytes stay for the next call.
bool cSimTrackerServer::Process(sConnection& connection)
{
    Bytes& pending = connection.pending;
    for (;;) {
        if (pending.size() < 4) return true;
        int32_t size = 0;
        std::memcpy(&size, pending.data(), sizeof size);
        // The lower bound also keeps a negative size from turning into a huge one in the cast
        // below.
        if (size < 12 || size > kMaxCommandSize) {
            // Not a command: what arrived is dropped, the stream starts again.
            m_tracker.HandleCommand(pending);
            pending.clear();
            return true;
        }
        if (pending.size() < static_cast<std::size_t>(size)) return true;
        const Bytes packet(pending.begin(), pending.begin() + size);
        pending.erase(pending.begin(), pending.begin() + size);
        const sSimReply reply = m_tracker.HandleCommand(packet);
        for (const sSimChunk& chunk : reply.chunks)
            if (!Write(connection, chunk)) return false;
        if (reply.close) return false;
    }
}

bool cSimTrackerServer::Write(sConnection& connection, const sSimChunk& chunk)
{
    // Waits before taking the lock, so a delayed chunk doesn't hold up other writers.
    if (chunk.delayMs > 0 && !WaitOrStop(chunk.delayMs)) return false;
    std::lock_guard write(connection.writeMutex);
    if (!connection.open) return false;
    std::span<const std::byte> rest = std::as_bytes(std::span(chunk.bytes));
    // A send may take only part of the bytes, so the rest is offered again.
    while (!rest.empty()) {
        const platform::SocketIo io = connection.socket->Send(rest);
        if (io.error != 0 || io.bytes == 0) return false;
        rest = rest.subspan(io.bytes);
    }
    return true;
}

// True only when the full time has passed; poll returns 0 on a timeout, while the wake signal or
// an error gives another value.
bool cSimTrackerServer::WaitOrStop(uint32_t ms)
{
    pollfd wake{m_wakeFd, POLLIN, 0};
    return poll(&wake, 1, static_cast<int>(ms)) == 0 && !m_bStopping;
}

// Returns how many connections took all the bytes. With a piece size of 4, 10 bytes go out as 4, 4
// and 2, with the delay before the second and third.
std::size_t cSimTrackerServer::Send(const Bytes& bytes, std::size_t pieceSize, uint32_t delayMs)
{
    std::vector<std::shared_ptr<sConnection>> connections;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that slow writes run without m_mutex; the shared pointers keep the connections
        // alive meanwhile.
        connections = m_connections;
    }
    std::size_t reached = 0;
    for (const auto& connection : connections) {
        bool sent = true;
        if (pieceSize == 0) {
            sent = Write(*connection, {bytes, 0});
        } else {
            for (std::size_t at = 0; sent && at < bytes.size(); at += pieceSize) {
                const auto end =
                    bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + pieceSize));
                sent = Write(*connection, {Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), end),
                                           at == 0 ? 0 : delayMs});
            }
        }
        if (sent) ++reached;
    }
    return reached;
}

std::size_t cSimTrackerServer::SendStatusChange(int32_t code)
{
    return Send(StatusChangePacket(code));
}

std::size_t cSimTrackerServer::SendMeasurement(int32_t type)
{
    // Built once, so all connections get the same pose, and the counter advances even when none is
    // open.
    return Send(m_tracker.DataPacket(type));
}

// Only asks for the drop; each serving thread closes its own socket.
void cSimTrackerServer::DropConnections()
{
    std::lock_guard lock(m_mutex);
    for (const auto& connection : m_connections) connection->dropRequested = true;
}

// Counts all connections accepted so far, closed ones included.
uint32_t cSimTrackerServer::Connections() const
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

uint32_t cSimTrackerServer::OpenConnections() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<uint32_t>(m_connections.size());
}

}  // namespace simtracker
