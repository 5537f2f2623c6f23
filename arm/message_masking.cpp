#include "arm/message_masking.h"

#include <algorithm>

namespace {

// Offset of the first command byte of a direct command request, and of the first
// data byte of its answer.
constexpr std::size_t kDirectCommandBytes = 6;
constexpr std::size_t kDirectAnswerData = 8;

// True when `request` is a direct command to the Wi-Fi module that starts with
// the two command bytes `first` `second`.
bool IsWifiModuleCommand(std::span<const uint8_t> request, uint8_t first, uint8_t second)
{
    return request.size() >= kDirectCommandBytes + 2 && request[2] == 'd' &&
           request[4] == kWifiModuleAddress && request[kDirectCommandBytes] == first &&
           request[kDirectCommandBytes + 1] == second;
}

void MaskFrom(std::vector<uint8_t>& bytes, std::size_t from)
{
    if (from < bytes.size()) std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), '*');
}

}  // namespace

std::vector<uint8_t> MaskSecrets(std::span<const uint8_t> message, std::span<const uint8_t> request)
{
    std::vector<uint8_t> masked(message.begin(), message.end());
    if (IsWifiModuleCommand(message, 'X', 0x04)) MaskFrom(masked, kDirectCommandBytes + 2);
    if (message.size() > 2 && message[2] == 'D' && IsWifiModuleCommand(request, 'Y', 'g'))
        MaskFrom(masked, kDirectAnswerData);
    return masked;
}
