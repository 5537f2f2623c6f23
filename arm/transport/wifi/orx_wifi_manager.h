#pragma once
// IOrxWifiManager: manages the PC's Wi-Fi connection to the arm's network before a
// Wi-Fi open (arms of feature pack "FP2" and "FP3"). Returns 0, or the failing
// call's error with `failure` naming it (for example "WLAN.Init -> 5 (...)").

#include <cstdint>
#include <string>
#include <string_view>

class COrxCommTCP;

class IOrxWifiManager {
public:
    virtual ~IOrxWifiManager() = default;
    virtual uint32_t ConnectToArmNetwork(COrxCommTCP& comm, std::string_view interfaceGuid,
                                         std::string_view profile, std::string& failure) = 0;
};
