/*
 * Serves the simulated arm over TCP, with one thread for each listener and one for each
 * connection. Received bytes gather in the connection's pending buffer, from which Process cuts
 * bridge command lines or length-prefixed frames; a frame goes to cSimArm, and the chunks of its
 * response go back in order. m_mutex guards the connection list, the connection threads, the
 * recorded traffic and the scripted bridge values. Stop writes an eventfd to end the waits, and
 * threads are joined before the objects they use go away.
 */
#include "sim/arm/sim_arm_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "sim/arm/sim_wire.h"

namespace simarm {
namespace {

constexpr uint32_t kPollMs = 20;
constexpr std::string_view kEscape = "~~~ds";
constexpr std::string_view kOk = "OK\r\n";
constexpr std::string_view kRefused = "KO\r\n";

std::vector<uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

}  // namespace

struct cSimArmServer::sListenerState {
    eSimRole role = eSimRole::Wired;
    platform::TcpListener listener;
    std::thread thread;
};

// Once Serve runs, only its thread touches these fields, except dropRequested, which
// DropConnections sets from outside and which is therefore atomic.
struct cSimArmServer::sConnection {
    eSimRole role = eSimRole::Wired;
    uint16_t port = 0;
    std::unique_ptr<platform::TcpConnection> socket;
    std::vector<uint8_t> pending;
    bool commandMode = false;
    bool loggedIn = false;
    std::atomic<bool> dropRequested{false};
};

cSimArmServer::cSimArmServer(cSimArm& arm) : m_arm(arm), m_wakeFd(eventfd(0, EFD_CLOEXEC)) {}

cSimArmServer::~cSimArmServer()
{
    // The threads wait on m_wakeFd, so they must be joined before it is closed.
    Stop();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

// Binds all ports before any thread starts, so when one port fails, Stop has only listeners to
// close.
bool cSimArmServer::Start(const std::vector<sSimListener>& listeners)
{
    for (const sSimListener& wanted : listeners) {
        auto state = std::make_unique<sListenerState>();
        state->role = wanted.role;
        if (state->listener.Listen(wanted.port) != 0) {
            Stop();
            return false;
        }
        m_listeners.push_back(std::move(state));
    }
    for (auto& state : m_listeners)
        state->thread = std::thread(&cSimArmServer::AcceptLoop, this, state.get());
    return true;
}

void cSimArmServer::Stop()
{
    m_bStopping = true;
    // WaitOrStop polls the eventfd without reading it, so this one write can end several waits.
    const uint64_t one = 1;
    if (m_wakeFd >= 0) [[maybe_unused]]
        auto written = write(m_wakeFd, &one, sizeof one);
    for (auto& state : m_listeners) {
        if (state->thread.joinable()) state->thread.join();
        state->listener.Close();
    }
    // No listener can start a connection thread any more.
    std::vector<std::thread> threads;
    {
        // Serve locks m_mutex as it ends, so joining under the lock would deadlock; the threads
        // are moved out first.
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads) thread.join();
    std::lock_guard lock(m_mutex);
    m_connections.clear();
}

// `n` counts only the listeners of this role, from 0; when there are too few, the result is 0.
uint16_t cSimArmServer::Port(eSimRole role, std::size_t n) const
{
    for (const auto& state : m_listeners) {
        if (state->role != role) continue;
        if (n == 0) return state->listener.Port();
        --n;
    }
    return 0;
}

void cSimArmServer::AcceptLoop(sListenerState* listener)
{
    while (!m_bStopping) {
        auto socket = listener->listener.Accept(200, m_wakeFd);
        if (!socket) continue;
        auto connection = std::make_shared<sConnection>();
        connection->role = listener->role;
        connection->port = listener->listener.Port();
        connection->socket = std::move(socket);
        connection->socket->SetNoDelay(true);  // answers go out at once, as from a serial bridge
        // A bridge that needs a login starts by reading command lines; without one it passes
        // frames from the first byte.
        connection->commandMode =
            listener->role == eSimRole::WifiBridge && !m_arm.Config().bridgeUser.empty();
        std::lock_guard lock(m_mutex);
        ++m_connectionCounts[connection->port];
        m_connections.push_back(connection);
        m_threads.emplace_back(&cSimArmServer::Serve, this, connection);
    }
}

void cSimArmServer::Serve(std::shared_ptr<sConnection> connection)
{
    std::array<std::byte, 4096> buffer;
    bool open = true;
    // DropConnections sets a flag and does not wake the wait, so the 20 ms poll bounds how long an
    // idle connection takes to notice it.
    while (open && !m_bStopping && !connection->dropRequested) {
        if (!connection->socket->WaitReadable(kPollMs, m_wakeFd)) continue;
        platform::SocketIo io = connection->socket->Receive(buffer);
        if (io.error != 0 || io.bytes == 0) break;
        const auto* first = reinterpret_cast<const uint8_t*>(buffer.data());
        connection->pending.insert(connection->pending.end(), first, first + io.bytes);
        open = Process(*connection);
    }
    if (connection->dropRequested)
        connection->socket->Abort();
    else
        connection->socket->Close();
    std::lock_guard lock(m_mutex);
    std::erase(m_connections, connection);
}

// Handles all complete input in `pending` and leaves an incomplete rest for the next call. True
// means that more bytes are needed, false that the connection must end.
bool cSimArmServer::Process(sConnection& connection)
{
    std::vector<uint8_t>& pending = connection.pending;
    for (;;) {
        if (connection.commandMode) {
            auto end = std::find(pending.begin(), pending.end(), '\r');
            if (end == pending.end()) return true;
            std::vector<uint8_t> line(pending.begin(), end + 1);
            pending.erase(pending.begin(), end + 1);
            Record(connection.port, true, line);
            const std::string reply = BridgeCommand(connection, std::string(line.begin(), line.end() - 1));
            if (!Send(connection, Bytes(reply))) return false;
            continue;
        }
        if (pending.size() < 2) return true;
        // "~~" would announce a frame of 32382 bytes: it can only be the escape.
        if (connection.role == eSimRole::WifiBridge && pending[0] == '~' && pending[1] == '~') {
            // With two to four bytes the escape cannot be told yet, so wait for the fifth.
            if (pending.size() < kEscape.size()) return true;
            if (std::equal(kEscape.begin(), kEscape.end(), pending.begin())) {
                Record(connection.port, true, Bytes(kEscape));
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(kEscape.size()));
                connection.commandMode = true;
                connection.loggedIn = false;
                continue;
            }
        }
        const uint32_t length = Le16(pending, 0);
        // The length counts its own two bytes, so the 19-byte 'T' request begins with 19.
        if (length < 4 || length > 4096) {
            // Not a frame: drop what arrived, as the arm's receiver resynchronises.
            Record(connection.port, false, pending);
            pending.clear();
            return true;
        }
        if (pending.size() < length) return true;
        std::vector<uint8_t> frame(pending.begin(), pending.begin() + length);
        pending.erase(pending.begin(), pending.begin() + length);
        Record(connection.port, false, frame);
        sSimResponse response = m_arm.HandleFrame(frame);
        for (const sSimChunk& chunk : response.chunks) {
            if (chunk.delayMs > 0 && !WaitOrStop(chunk.delayMs)) return false;
            if (!Send(connection, chunk.bytes)) return false;
        }
        if (response.reset) {
            // Serve sees the flag and aborts the socket rather than closing it.
            connection.dropRequested = true;
            return false;
        }
    }
}

std::string cSimArmServer::BridgeCommand(sConnection& connection, const std::string& line)
{
    const sSimArmConfig config = m_arm.Config();
    const bool loginRequired = !config.bridgeUser.empty();
    std::istringstream words(line);
    std::string command, first, second, extra;
    words >> command >> first >> second;
    const bool moreWords = static_cast<bool>(words >> extra);
    if (command == "auth") {
        // Without a configured user `auth` is refused, whatever the words are. A scripted reply
        // replaces only the text sent back: loggedIn still follows the credentials.
        connection.loggedIn =
            loginRequired && !moreWords && first == config.bridgeUser && second == config.bridgePassword;
        std::lock_guard lock(m_mutex);
        if (m_loginReply) return *m_loginReply;
        return std::string(connection.loggedIn ? kOk : kRefused);
    }
    const bool allowed = connection.loggedIn || !loginRequired;
    if (!allowed) return std::string(kRefused);
    if (command == "pass" && first.empty()) {
        connection.commandMode = false;
        return std::string(kOk);
    }
    if (command == "input-size" && !first.empty() && second.empty()) {
        std::lock_guard lock(m_mutex);
        // Text that does not start with a number gives 0, and the cast keeps the low 16 bits, so
        // 70000 becomes 4464.
        m_bridgeInputSize = static_cast<uint16_t>(std::strtoul(first.c_str(), nullptr, 10));
        return std::string(kOk);
    }
    if (command == "apply-cfg" && first == "serial") return std::string(kOk);
    return std::string(kRefused);
}

bool cSimArmServer::Send(sConnection& connection, const std::vector<uint8_t>& bytes)
{
    // One call may take only part of the bytes, so the loop goes on from where it stopped.
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        platform::SocketIo io =
            connection.socket->Send(std::as_bytes(std::span(bytes.data() + sent, bytes.size() - sent)));
        if (io.error != 0) return false;
        sent += io.bytes;
    }
    return true;
}

// True only when the full time passed: poll returns 0 on timeout, a positive value once Stop wrote
// the eventfd, and -1 on an error, which also counts as a broken-off wait.
bool cSimArmServer::WaitOrStop(uint32_t ms)
{
    pollfd wake{m_wakeFd, POLLIN, 0};
    return poll(&wake, 1, static_cast<int>(ms)) == 0 && !m_bStopping;
}

void cSimArmServer::Record(uint16_t port, bool bridgeText, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    m_frames.push_back({port, bridgeText, std::move(bytes)});
}

void cSimArmServer::SetLoginReply(std::string reply)
{
    std::lock_guard lock(m_mutex);
    m_loginReply = std::move(reply);
}

std::vector<sRecordedFrame> cSimArmServer::Frames()
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

// Leaves out bridge text but includes the bytes that Process dropped as no frame, since those are
// recorded with the flag false.
std::vector<std::vector<uint8_t>> cSimArmServer::ProtocolFrames()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::vector<uint8_t>> frames;
    for (const sRecordedFrame& frame : m_frames)
        if (!frame.bridgeText) frames.push_back(frame.bytes);
    return frames;
}

void cSimArmServer::ClearFrames()
{
    std::lock_guard lock(m_mutex);
    m_frames.clear();
}

// Counts the connections accepted on the port so far, closed ones too. Looking up an unseen port
// adds an entry of 0.
uint32_t cSimArmServer::Connections(uint16_t port)
{
    std::lock_guard lock(m_mutex);
    return m_connectionCounts[port];
}

uint16_t cSimArmServer::BridgeInputSize()
{
    std::lock_guard lock(m_mutex);
    return m_bridgeInputSize;
}

void cSimArmServer::DropConnections()
{
    std::lock_guard lock(m_mutex);
    for (auto& connection : m_connections) connection->dropRequested = true;
}

}  // namespace simarm
