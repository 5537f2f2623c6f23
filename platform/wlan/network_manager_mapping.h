#pragma once
// How NetworkManager's view of a wireless device becomes the Wi-Fi client's view:
// the device state as an interface state, and the hardware address as the
// interface's GUID.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/wlan/wlan_service.h"

namespace platform::wlan {

// The interface state of a NetworkManager device state (NMDeviceState's values).
uint32_t WlanStateOfDeviceState(uint32_t deviceState);

// The GUID of a hardware address "AA:BB:CC:DD:EE:FF" (hex digits of either case):
// ten zero bytes, then the six address bytes. None for any other text.
std::optional<WlanGuid> GuidOfHardwareAddress(std::string_view address);

}  // namespace platform::wlan
