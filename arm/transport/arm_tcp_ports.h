#pragma once
// The arm's fixed TCP ports (23, 4000, 8023) and their override, which lets the
// link and a simulated arm use other (free loopback) ports. The override text is
// "23=40123,4000=40124,8023=40125": fixed port, "=", port used; any subset.

#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr uint16_t kArmPortTelnet = 23;
inline constexpr uint16_t kArmPort4000 = 4000;
inline constexpr uint16_t kArmPort8023 = 8023;

// Environment variable that carries the override text.
inline constexpr const char* kArmPortsEnvironment = "KELT_ARM_PORTS";

struct sOrxTcpPorts {
    uint16_t wPort23 = kArmPortTelnet;
    uint16_t wPort4000 = kArmPort4000;
    uint16_t wPort8023 = kArmPort8023;

    // The port actually used for the fixed port `fixedPort`.
    uint16_t Map(uint16_t fixedPort) const;
};

// Parses an override text; std::nullopt when it is malformed (unknown fixed port,
// a port of 0 or above 65535, a missing "=").
std::optional<sOrxTcpPorts> ParseArmPortOverride(std::string_view text);

// The ports from the environment override, or the fixed ports when it is absent or
// malformed (a malformed text is logged).
sOrxTcpPorts ArmTcpPortsFromEnvironment();
