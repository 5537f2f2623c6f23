#include "arm/transport/orx_crc.h"

#include <array>

namespace {

// The register after shifting each byte value through it bit by bit, so that a
// whole byte is one table look-up.
constexpr std::array<uint8_t, 256> MakeCrc8Table()
{
    std::array<uint8_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        auto crc = static_cast<uint8_t>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : static_cast<uint8_t>(crc >> 1);
        table[value] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> MakeCrc16Table()
{
    std::array<uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        auto crc = static_cast<uint16_t>(value << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc =
                (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        table[value] = crc;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kCrc8Table = MakeCrc8Table();
constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

}  // namespace

uint8_t ComputeCrc8(std::span<const uint8_t> bytes)
{
    uint8_t crc = 0;
    for (uint8_t byte : bytes) crc = kCrc8Table[crc ^ byte];
    return crc;
}

// A register preset to 0xFFFF followed by two appended zero bytes gives the same
// result as starting from 0x1D0F without them.
uint16_t ComputeCrc16Aug(std::span<const uint8_t> bytes)
{
    uint16_t crc = 0x1D0F;
    for (uint8_t byte : bytes) crc = static_cast<uint16_t>((crc << 8) ^ kCrc16Table[(crc >> 8) ^ byte]);
    return crc;
}
