#pragma once
// Writing the memory of the arm's USB microcontroller (an 8051-based EZ-USB) with
// vendor control transfers: the bytes go in pieces of 64 with the address of each
// piece as the request's value; one byte written to the CPU control register holds
// the CPU in reset (1) or lets it run (0).

#include <cstdint>
#include <span>

#include "platform/usb/usb_host.h"

// Writes on-chip RAM (served by the chip itself).
inline constexpr uint8_t kEzUsbLoadInternal = 0xA0;
// Writes memory above the on-chip RAM (served by the second-stage loader).
inline constexpr uint8_t kEzUsbLoadExternal = 0xA3;
inline constexpr uint32_t kEzUsbControlTimeoutMs = 10000;
inline constexpr std::size_t kEzUsbPieceSize = 64;

// Sends `data` in pieces of 64 bytes (the last one shorter) with `request` at
// `address`, `address` + 64, ...; false at the first piece that fails.
bool EzUsbDownload(platform::usb::IUsbDevice& device, uint8_t request, uint16_t address,
                   std::span<const uint8_t> data);
// Holds the CPU in reset (true) or lets it run (false).
bool EzUsbSetCpuReset(platform::usb::IUsbDevice& device, uint16_t cpuControlRegister, bool hold);
