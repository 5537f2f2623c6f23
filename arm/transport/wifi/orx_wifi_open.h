#pragma once
// cOrxWifiOpen: the part of the motherboard's Wi-Fi open that makes sure the PC's
// wireless interface is associated with the arm's network before the TCP link
// opens. With the interface found by its GUID text and the arm's network by its
// profile name: nothing is done when the PC is already connected with that profile
// and the arm answers a 1-second probe; otherwise the interface is connected and
// the arm is probed up to 6 times, 100 ms apart. An interface that the Wi-Fi
// service does not manage is left alone with a warning.
//
// Runs on the thread of the Wi-Fi open; waits on the injected clock.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "arm/transport/wifi/orx_wifi_manager.h"
#include "platform/clock.h"
#include "platform/wlan/wlan_service.h"

inline constexpr int kWifiOpenProbes = 6;
inline constexpr uint32_t kWifiOpenProbePauseMs = 100;

class cOrxWifiOpen : public IOrxWifiManager {
public:
    cOrxWifiOpen(platform::wlan::IWlanService& service, platform::Clock& clock);
    // Owns the service.
    cOrxWifiOpen(std::unique_ptr<platform::wlan::IWlanService> service, platform::Clock& clock);

    uint32_t ConnectToArmNetwork(COrxCommTCP& comm, std::string_view interfaceGuid, std::string_view profile,
                                 std::string& failure) override;

private:
    std::unique_ptr<platform::wlan::IWlanService> m_owned;
    platform::wlan::IWlanService& m_service;
    platform::Clock& m_clock;
};

// The PC's Wi-Fi through NetworkManager when it runs; none otherwise.
std::unique_ptr<IOrxWifiManager> CreateSystemWifiManager(platform::Clock& clock);
