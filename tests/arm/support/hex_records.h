#pragma once
// Intel HEX lines for tests, with their checksums.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/format.h"

namespace armtest {

// One record line (ending in "\r\n"), compact (":10000000...") or spaced
// (": 10 0000 00 ..."); `checksumDelta` spoils the checksum.
inline std::string HexLine(uint8_t type, uint16_t address, const std::vector<uint8_t>& data,
                           bool spaced = false, int checksumDelta = 0)
{
    uint32_t sum = static_cast<uint32_t>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::string bytes;
    for (uint8_t b : data) {
        bytes += platform::Format("%02X", static_cast<unsigned>(b));
        sum += b;
    }
    const unsigned checksum = (0x100 - (sum & 0xFF) + static_cast<unsigned>(checksumDelta)) & 0xFF;
    const unsigned count = static_cast<unsigned>(data.size());
    if (spaced)
        return platform::Format(": %02X %04X %02X %s%02X\r\n", count, static_cast<unsigned>(address),
                                static_cast<unsigned>(type), bytes, checksum);
    return platform::Format(":%02X%04X%02X%s%02X\r\n", count, static_cast<unsigned>(address),
                            static_cast<unsigned>(type), bytes, checksum);
}

// Data records of at most 16 bytes for `data` at `address`, without an end record.
inline std::string HexData(uint16_t address, const std::vector<uint8_t>& data, bool spaced = false)
{
    std::string text;
    for (std::size_t at = 0; at < data.size(); at += 16) {
        const std::size_t size = std::min<std::size_t>(16, data.size() - at);
        text += HexLine(0, static_cast<uint16_t>(address + at),
                        std::vector<uint8_t>(data.begin() + static_cast<long>(at),
                                             data.begin() + static_cast<long>(at + size)),
                        spaced);
    }
    return text;
}

inline std::string HexEnd(bool spaced = false)
{
    return HexLine(1, 0, {}, spaced);
}

}  // namespace armtest
