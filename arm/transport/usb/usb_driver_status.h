#pragma once
// The statuses of the second USB transport's driver layer: what it stores as its
// last error code when a USB call fails, and their texts. They never carry the
// bits 0x25145000 of the system's own codes. 0x2000000F (device not found) is one
// of the codes after which the motherboard treats the link as lost.

#include <cstdint>
#include <string>

#include "platform/usb/usb_host.h"

namespace usbdriver {

inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kDeviceNotFound = 0x2000000F;
inline constexpr uint32_t kTimeout = 0x20000012;
inline constexpr uint32_t kStall = 0x20000013;
inline constexpr uint32_t kTransferFailed = 0x20000014;
inline constexpr uint32_t kOverflow = 0x20000016;
inline constexpr uint32_t kAccessDenied = 0x20000017;
inline constexpr uint32_t kBusy = 0x20000018;
inline constexpr uint32_t kNotFound = 0x20000019;
inline constexpr uint32_t kNotSupported = 0x2000001A;

uint32_t StatusOf(platform::usb::UsbStatus status);
// The text of a status; "Unrecognized status 0x%lX" for one this layer never gives.
std::string StatusText(uint32_t status);

}  // namespace usbdriver
