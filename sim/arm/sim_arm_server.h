#pragma once
// cSimArmServer: puts a simulated arm on loopback TCP ports, in the roles the arm
// plays on the network:
//  - Wired: the arm on the wired network (its fixed port 23);
//  - WifiBridge: the Wi-Fi bridge module's login port (fixed port 23): a login
//    ("auth <user> <password>\r", then "pass\r") unless the arm needs none, and
//    the command mode entered with "~~~ds" ("input-size <n>\r",
//    "apply-cfg serial\r", "pass\r");
//  - WifiDirect: the bridge's pass-through ports (fixed ports 4000 and 8023).
// Every byte the host sends is recorded, frame by frame (bridge texts line by
// line), so tests can check exact bytes. Listens on 127.0.0.1 only; port 0 picks a
// free port. Each connection is served by a thread of its own; Stop (or the
// destructor) ends them all.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/io/tcp_socket.h"
#include "sim/arm/sim_arm.h"

namespace simarm {

enum class eSimRole { Wired, WifiBridge, WifiDirect };

struct sSimListener {
    eSimRole role = eSimRole::Wired;
    uint16_t port = 0;  // 0: a free port
};

struct sRecordedFrame {
    uint16_t port = 0;        // the listening port it arrived on
    bool bridgeText = false;  // a bridge command-mode text rather than a protocol frame
    std::vector<uint8_t> bytes;
};

class cSimArmServer {
public:
    explicit cSimArmServer(cSimArm& arm);
    ~cSimArmServer();
    cSimArmServer(const cSimArmServer&) = delete;
    cSimArmServer& operator=(const cSimArmServer&) = delete;

    // Listens on every listener; false (nothing left listening) when one fails.
    bool Start(const std::vector<sSimListener>& listeners);
    void Stop();
    // The port of the n-th listener of `role` (0 when there is none).
    uint16_t Port(eSimRole role, std::size_t n = 0) const;

    // Replaces the bridge's answer to the login line (tests of refused logins).
    void SetLoginReply(std::string reply);
    std::vector<sRecordedFrame> Frames();
    // The protocol frames only, without bridge texts.
    std::vector<std::vector<uint8_t>> ProtocolFrames();
    void ClearFrames();
    // Connections accepted so far, per listening port.
    uint32_t Connections(uint16_t port);
    // The serial input size the bridge was last given (0: never).
    uint16_t BridgeInputSize();
    // Resets every open connection (as a Wi-Fi drop would).
    void DropConnections();

private:
    struct sListenerState;
    struct sConnection;
    void AcceptLoop(sListenerState* listener);
    void Serve(std::shared_ptr<sConnection> connection);
    // Handles the received bytes; false when the connection must end.
    bool Process(sConnection& connection);
    std::string BridgeCommand(sConnection& connection, const std::string& line);
    bool Send(sConnection& connection, const std::vector<uint8_t>& bytes);
    void Record(uint16_t port, bool bridgeText, std::vector<uint8_t> bytes);
    bool WaitOrStop(uint32_t ms);

    cSimArm& m_arm;
    int m_wakeFd = -1;
    std::atomic<bool> m_bStopping{false};
    std::vector<std::unique_ptr<sListenerState>> m_listeners;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<sConnection>> m_connections;
    std::vector<std::thread> m_threads;
    std::vector<sRecordedFrame> m_frames;
    std::map<uint16_t, uint32_t> m_connectionCounts;
    std::optional<std::string> m_loginReply;
    uint16_t m_bridgeInputSize = 0;
};

}  // namespace simarm
