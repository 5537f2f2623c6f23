#pragma once
// Keeps secrets out of message dumps. The arm's Wi-Fi module (bus address 254) is
// configured through direct commands: 'X' 0x04 writes its password and 'Y' 'g'
// reads it back. A dump of such a request, or of the answer to such a read, shows
// the command bytes but never the password or its check sum.

#include <cstdint>
#include <span>
#include <vector>

inline constexpr uint8_t kWifiModuleAddress = 254;

// `message` with its secret bytes replaced by '*'. `request` is the request that
// `message` answers (empty when `message` is itself a request).
std::vector<uint8_t> MaskSecrets(std::span<const uint8_t> message, std::span<const uint8_t> request);
