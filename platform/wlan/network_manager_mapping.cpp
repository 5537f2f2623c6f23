/*
 * Two conversions without shared state: a device state number is sorted into bands to give a
 * wireless interface state, and the text of a hardware address is checked and parsed into the tail
 * of a GUID.
 */
#include "platform/wlan/network_manager_mapping.h"

#include <cctype>

namespace platform::wlan {

uint32_t WlanStateOfDeviceState(uint32_t deviceState)
{
    // NMDeviceState: 30 disconnected, 40 prepare, 50 config, 60 need auth, 70 IP
    // config, 80 IP check, 90 secondaries, 100 activated, 110 deactivating,
    // 120 failed; below 30 the device cannot be used.
    if (deviceState < 30) return kWlanNotReady;
    // 120 has to be caught here, since a value above 100 otherwise falls through to disconnecting.
    if (deviceState == 30 || deviceState == 120) return kWlanDisconnected;
    if (deviceState <= 50) return kWlanAssociating;
    if (deviceState < 100) return kWlanAuthenticating;
    if (deviceState == 100) return kWlanConnected;
    return kWlanDisconnecting;
}

std::optional<WlanGuid> GuidOfHardwareAddress(std::string_view address)
{
    constexpr std::size_t kBytes = 6;
    if (address.size() != kBytes * 3 - 1) return std::nullopt;
    WlanGuid guid{};
    const auto digit = [](char c) -> int {
        if (std::isdigit(static_cast<unsigned char>(c))) return c - '0';
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < kBytes; ++i) {
        const int high = digit(address[i * 3]);
        const int low = digit(address[i * 3 + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        if (i + 1 < kBytes && address[i * 3 + 2] != ':') return std::nullopt;
        // With 16 GUID bytes the index runs from 10 to 15; "AB" gives 10 << 4 | 11, which is 0xAB.
        guid[guid.size() - kBytes + i] = static_cast<uint8_t>(high << 4 | low);
    }
    return guid;
}

}  // namespace platform::wlan
