#pragma once
// The arm's USB boards: the vendor id under which the arm's boards are known, and
// the table that gives each board's firmware file, bulk endpoints and the address
// of its microcontroller's CPU control register.

#include <cstdint>
#include <string_view>

// The arm maker's USB vendor id, as this system knows it.
inline constexpr uint16_t kArmUsbVendorId = 0x4B4C;
// The vendor id of the oldest boards when ids are configured.
inline constexpr uint16_t kOldBoardVendorId = 0x0547;

inline constexpr uint16_t kCpuControlRegisterFx = 0x7F92;
inline constexpr uint16_t kCpuControlRegisterFx2 = 0xE600;

struct sUsbArmBoard {
    uint16_t productId;
    std::string_view firmwareFile;
    uint8_t writeEndpoint;
    uint8_t readEndpoint;
    uint16_t cpuControlRegister;
};

inline constexpr sUsbArmBoard kUsbArmBoards[] = {
    {0x93, "dovalt.bix", 0x02, 0x82, kCpuControlRegisterFx},
    {0x94, "FX2i.bix", 0x01, 0x86, kCpuControlRegisterFx2},
    {0x95, "FX2n.bix", 0x01, 0x86, kCpuControlRegisterFx2},
};

// The board of a device: with no ids configured (both 0), the table row of the
// arm vendor id and the device's product id; with configured ids, the device must
// have exactly those and gets the first row when the vendor id is 0x0547, else the
// second. None when the device does not match.
const sUsbArmBoard* MatchUsbArmBoard(uint16_t configuredVendorId, uint16_t configuredProductId,
                                     uint16_t vendorId, uint16_t productId);
