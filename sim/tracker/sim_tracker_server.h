#pragma once
// cSimTrackerServer: puts a simulated tracker server on a loopback TCP port.
// Each connection is served by a thread of its own: command packets go to the
// cSimTracker, whose replies are written back with their delays and faults.
// Packets the tests want sent unprompted (status changes, measurements, crafted
// bytes) go to every open connection, never inside another packet. Listens on
// 127.0.0.1 only; Stop (or the destructor) ends every thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/io/tcp_socket.h"
#include "sim/tracker/sim_tracker.h"

namespace simtracker {

class cSimTrackerServer {
public:
    explicit cSimTrackerServer(cSimTracker& tracker);
    ~cSimTrackerServer();
    cSimTrackerServer(const cSimTrackerServer&) = delete;
    cSimTrackerServer& operator=(const cSimTrackerServer&) = delete;

    // Listens on `port` (0: a free one); false when it cannot.
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_listener.Port(); }

    // Writes `bytes` to every open connection (as one write, or in pieces of
    // `pieceSize` bytes `delayMs` apart); the number of connections reached.
    std::size_t Send(const Bytes& bytes, std::size_t pieceSize = 0, uint32_t delayMs = 0);
    std::size_t SendStatusChange(int32_t code);
    // A data packet of `type` (2, 3, 4, 5, 7 or 11).
    std::size_t SendMeasurement(int32_t type);
    // Resets every open connection.
    void DropConnections();
    // Connections accepted so far, and those still open.
    uint32_t Connections() const;
    uint32_t OpenConnections() const;

private:
    struct sConnection;
    void AcceptLoop();
    void Serve(std::shared_ptr<sConnection> connection);
    // Handles the command packets received so far; false when the connection ends.
    bool Process(sConnection& connection);
    bool Write(sConnection& connection, const sSimChunk& chunk);
    bool WaitOrStop(uint32_t ms);

    cSimTracker& m_tracker;
    platform::TcpListener m_listener;
    int m_wakeFd = -1;
    std::atomic<bool> m_bStopping{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<sConnection>> m_connections;
    std::vector<std::thread> m_threads;
    uint32_t m_accepted = 0;
};

}  // namespace simtracker
