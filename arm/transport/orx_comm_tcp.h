#pragma once
// COrxCommTCP: the arm link over TCP, on the wired network or over the arm's Wi-Fi
// bridge module. On Wi-Fi the bridge listens on port 23 (where older modules need a
// login before they pass bytes through), 4000 and 8023; its command mode sets the
// module's serial input size.
//
// Success convention of COrxComm: false and the last error code on failure (a
// system result code or a Windows socket error number). A lost connection is
// repaired at most once per failure chain inside Read and Write (OpenFast and Open
// on the calling thread). Only BridgeSetInputSize raises, and it catches and logs
// its own messages. One thread at a time (the motherboard's command lock).
// Time-outs: 3200 ms after construction; Read waits the time-out on its first
// receive and 50 ms on each later one.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "arm/feature_pack.h"
#include "arm/key_source.h"
#include "arm/transport/arm_tcp_ports.h"
#include "arm/transport/orx_comm.h"
#include "platform/clock.h"
#include "platform/io/tcp_socket.h"

// Port choices of the Wi-Fi link.
enum eOrxPortChoice : int32_t {
    ORX_PORT_AUTOMATIC = 0,
    ORX_PORT_23 = 1,
    ORX_PORT_4000 = 2,
    ORX_PORT_8023 = 3,
};

// What a TCP transport is given by its owner.
struct sOrxTcpOptions {
    platform::Clock* pClock = nullptr;         // none: the system clock
    platform::TcpSocketFactory socketFactory;  // empty: real sockets
    sOrxTcpPorts ports = ArmTcpPortsFromEnvironment();
    const IKeySource* pKeys = nullptr;  // the bridge login; none: the key file
    eFeaturePack featurePack = FEATURE_PACK_NONE;
};

class COrxCommTCP : public COrxComm {
public:
    static constexpr std::size_t kMaxHostChars = 259;
    static constexpr uint32_t kDefaultTimeoutMs = 3200;
    static constexpr uint32_t kLaterReceiveTimeoutMs = 50;

    explicit COrxCommTCP(sOrxTcpOptions options = {});
    ~COrxCommTCP() override;

    void SetWireless(bool wireless) override;
    bool Open() override;
    bool Close() override;
    bool Read(std::span<uint8_t> buffer, uint32_t& count) override;
    bool Write(std::span<const uint8_t> data, uint32_t& count) override;
    void Flush() override;
    bool Reset() override { return true; }
    bool SetTimeout(uint32_t ms) override;

    // Dotted IPv4 address or host name; false (and nothing stored) when longer than
    // kMaxHostChars.
    bool SetHost(std::string_view host);
    const std::string& GetHost() const { return m_sHost; }
    uint16_t GetPort() const { return m_wPort; }
    eOrxPortChoice GetPortChoice() const { return m_ePortChoice; }
    void SetFeaturePack(eFeaturePack pack) { m_options.featurePack = pack; }

    // Reachability probe that also settles the Wi-Fi port choice; never leaves a
    // socket open.
    bool OpenFast(uint32_t seconds);
    // 1 port 23, 2 port 4000, 3 port 8023; other values fail with "Bad argument".
    bool SelectPort(int32_t choice);
    bool TestConnect(uint32_t seconds);
    bool Connect();
    void CloseSocket();

    // Bridge command mode (Wi-Fi on port 23 only).
    bool BridgeEscape();
    bool BridgeLogin();
    bool BridgePassThrough();
    bool BridgeLoginPassThrough();
    bool BridgeSetInputSize(uint16_t size);

private:
    std::unique_ptr<platform::ITcpSocket> NewSocket();
    // Resolves the host on the current port; stores 0x25145425 when it cannot.
    bool ResolveCurrent(platform::SocketAddress& address);
    // OpenFast (1 s) and Open after a reset or a dead socket; false when they fail.
    bool Reopen();
    bool CheckBridgeMode();
    bool SendText(std::string_view text);
    // One receive of at most `capacity` bytes; the reply text (possibly empty).
    std::string ReceiveReply(std::size_t capacity);
    static bool IsAcceptedReply(std::string_view reply);
    // The login line "auth <user> <password>\r"; empty when the key file has none.
    std::string LoginLine() const;

    sOrxTcpOptions m_options;
    platform::Clock& m_clock;
    std::unique_ptr<platform::ITcpSocket> m_socket;
    std::string m_sHost;
    uint16_t m_wPort = kArmPortTelnet;
    eOrxPortChoice m_ePortChoice = ORX_PORT_AUTOMATIC;
};
