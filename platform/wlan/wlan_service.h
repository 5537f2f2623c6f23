#pragma once
// The PC's wireless networking as the arm's Wi-Fi client needs it: wireless
// interfaces, the networks each one sees with their connection profiles, the
// interface's current connection, and connecting an interface with a profile.
// The real service is NetworkManager (SystemWlanService, only while it runs);
// tests use a simulated one.
//
// Results are Win32 error numbers (platform/win32_error.h): 0 success, 1062 the
// service is not running, 1168 no such interface or profile, 5023 the interface
// is not connected, 5 not allowed, 1460 time-out, 31 any other failure.
// A session is used by the thread that opened it, and only by that thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32_error.h"

namespace platform::wlan {

// A wireless interface's identity. NetworkManager has no interface GUID: there it
// is made of the interface's permanent hardware address in its last six bytes, so
// it stays the same across restarts.
using WlanGuid = std::array<uint8_t, 16>;

// Interface states (the values the system's Wi-Fi client compares).
enum WlanInterfaceState : uint32_t {
    kWlanNotReady = 0,
    kWlanConnected = 1,
    kWlanAdHocNetworkFormed = 2,
    kWlanDisconnecting = 3,
    kWlanDisconnected = 4,
    kWlanAssociating = 5,
    kWlanDiscovering = 6,
    kWlanAuthenticating = 7,
};

// Network kinds.
enum WlanBssType : uint32_t {
    kWlanBssInfrastructure = 1,
    kWlanBssIndependent = 2,
};

struct WlanInterfaceInfo {
    WlanGuid guid{};
    std::string description;
    uint32_t state = kWlanNotReady;
};

// One visible network, once per connection profile that fits it, and once with an
// empty profile name when none does.
struct WlanNetwork {
    std::string profileName;
    std::vector<uint8_t> ssid;
    uint32_t bssType = kWlanBssInfrastructure;
};

struct WlanConnection {
    uint32_t state = kWlanDisconnected;
    std::string profileName;
};

struct WlanConnectRequest {
    std::string profileName;
    std::vector<uint8_t> ssid;
    uint32_t bssType = kWlanBssInfrastructure;
    uint32_t flags = 0;  // 2: join an ad-hoc network only
};

class IWlanSession {
public:
    virtual ~IWlanSession() = default;
    virtual uint32_t EnumInterfaces(std::vector<WlanInterfaceInfo>& interfaces) = 0;
    virtual uint32_t GetAvailableNetworks(const WlanGuid& interfaceGuid,
                                          std::vector<WlanNetwork>& networks) = 0;
    // 5023 when the interface is not connected.
    virtual uint32_t QueryCurrentConnection(const WlanGuid& interfaceGuid, WlanConnection& connection) = 0;
    // Starts connecting the interface with the request's profile; returns once the
    // service took the request.
    virtual uint32_t Connect(const WlanGuid& interfaceGuid, const WlanConnectRequest& request) = 0;
    // Whether the service manages the interface (it connects nothing it does not).
    virtual uint32_t IsManaged(const WlanGuid& interfaceGuid, bool& managed) = 0;
};

class IWlanService {
public:
    virtual ~IWlanService() = default;
    // The service's version text.
    virtual std::string VersionText() = 0;
    // A session (the service's client handle); none with the error.
    virtual std::unique_ptr<IWlanSession> Open(uint32_t& error) = 0;
};

// NetworkManager when it runs on this machine; none otherwise.
std::unique_ptr<IWlanService> SystemWlanService();

}  // namespace platform::wlan
