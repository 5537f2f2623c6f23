#pragma once
// cSimWlan: a PC's wireless networking for tests: interfaces with the networks
// they see, their current connections and whether the service manages them. A
// connect request is recorded and, unless told otherwise, connects the interface
// with the requested profile at once. Touches no real interface. Thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wlan/wlan_service.h"

namespace simwlan {

using platform::wlan::WlanGuid;

struct sSimWlanInterface {
    WlanGuid guid{};
    std::string description;
    uint32_t state = platform::wlan::kWlanDisconnected;
    std::string profile;  // the connected profile while the state is connected
    bool managed = true;
    std::vector<platform::wlan::WlanNetwork> networks;
};

struct sSimConnectCall {
    WlanGuid guid{};
    platform::wlan::WlanConnectRequest request;
};

class cSimWlan : public platform::wlan::IWlanService {
public:
    explicit cSimWlan(std::vector<sSimWlanInterface> interfaces = {});

    // The next session opens fail with `error` (0: they succeed).
    void FailOpen(uint32_t error);
    // Connect requests answer `error` and leave the interface as it is (0: they
    // connect it).
    void FailConnect(uint32_t error);
    // Called after a connect request connected an interface.
    void OnConnected(std::function<void(const sSimConnectCall&)> callback);
    std::vector<sSimConnectCall> ConnectCalls();
    std::vector<sSimWlanInterface> Interfaces();
    uint32_t OpenSessions();

    std::string VersionText() override { return "1.0 (simulated)"; }
    std::unique_ptr<platform::wlan::IWlanSession> Open(uint32_t& error) override;

    class cSession;

private:
    std::mutex m_mutex;
    std::vector<sSimWlanInterface> m_interfaces;
    uint32_t m_openError = 0;
    uint32_t m_connectError = 0;
    uint32_t m_openSessions = 0;
    std::function<void(const sSimConnectCall&)> m_onConnected;
    std::vector<sSimConnectCall> m_connectCalls;
};

// A GUID whose bytes are 0x10 * `n` + index, for tests that need several.
WlanGuid SimGuid(uint8_t n);

}  // namespace simwlan
