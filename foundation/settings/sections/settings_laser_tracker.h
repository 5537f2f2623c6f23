#pragma once
// The LaserTracker area ("Software\Halvik\Kelt\LaserTracker"): the tracker server
// reached by the tracker-server protocol.

#include <cstdint>
#include <string>

struct sLaserTrackerSettings {
    std::string sIPAddress = "192.168.0.1";
    uint16_t wIPPort = 700;

    bool operator==(const sLaserTrackerSettings&) const = default;
};
