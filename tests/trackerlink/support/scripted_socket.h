#pragma once
// cScriptedSocket: a client socket without a network. What it receives comes from
// a queue of bytes, handed out in pieces of varying size; what is sent to it is
// recorded and, with a simulated tracker attached, answered into the queue at
// once. An empty queue either ends the stream (the peer closed) or, with a fake
// clock, lets one read slice pass on that clock and reports a time-out, so the
// link's waits run on fake time from one thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/io/tcp_socket.h"
#include "sim/tracker/sim_tracker.h"

namespace trackerlinktest {

struct sScript {
    std::deque<uint8_t> incoming;
    std::vector<uint8_t> delivered;          // every byte ever queued, in order
    std::vector<std::vector<uint8_t>> sent;  // every Send, as sent
    std::vector<std::size_t> pieces;         // sizes of the receives in turn (cycled); empty: all at once
    std::size_t nextPiece = 0;
    simtracker::cSimTracker* pTracker = nullptr;
    platform::FakeClock* pClock = nullptr;  // null: an empty queue ends the stream
    bool closed = false;
    uint32_t refuseConnect = 0;  // a connect error to report, 0 to connect
    std::mutex mutex;
};

class cScriptedSocket : public platform::ITcpSocket {
public:
    explicit cScriptedSocket(std::shared_ptr<sScript> script) : m_script(std::move(script)) {}

    uint32_t Create(int) override;
    bool IsValid() const override { return m_valid; }
    uint32_t ConnectWithin(const platform::SocketAddress& to, uint32_t) override { return Connect(to); }
    uint32_t Connect(const platform::SocketAddress&) override;
    uint32_t SetReceiveTimeout(uint32_t) override { return 0; }
    uint32_t SetSendTimeout(uint32_t) override { return 0; }
    uint32_t SetNoDelay(bool) override { return 0; }
    platform::SocketIo Send(std::span<const std::byte> data) override;
    platform::SocketIo Receive(std::span<std::byte> into) override;
    uint32_t Shutdown() override { return 0; }
    void Close() override { m_valid = false; }

private:
    std::shared_ptr<sScript> m_script;
    bool m_valid = false;
};

// Queues `bytes` to be received.
void Queue(sScript& script, std::span<const uint8_t> bytes);

// A factory that hands out sockets over `script`.
platform::TcpSocketFactory ScriptedSockets(std::shared_ptr<sScript> script);

}  // namespace trackerlinktest
