#include "arm/transport/orx_crc.h"

uint8_t ComputeCrc8(std::span<const uint8_t> bytes)
{
    uint8_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : (crc >> 1);
    }
    return crc;
}

// A register preset to 0xFFFF followed by two appended zero bytes gives the same
// result as starting from 0x1D0F without them.
uint16_t ComputeCrc16Aug(std::span<const uint8_t> bytes)
{
    uint16_t crc = 0x1D0F;
    for (uint8_t byte : bytes) {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc =
                (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}
