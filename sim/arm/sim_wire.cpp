/*
 * Builds the simulated arm's outgoing frames and computes its two check sums bit by bit, without
 * tables.
 */
#include "sim/arm/sim_wire.h"

namespace simarm {

std::vector<uint8_t> Frame(char letter, uint8_t version, std::span<const uint8_t> payload)
{
    std::vector<uint8_t> frame;
    frame.reserve(payload.size() + 4);
    // The length counts the four header bytes as well: a payload of 3 bytes gives 7, sent as 0x07
    // 0x00. Payloads above 65531 bytes do not fit the word.
    AppendLe16(frame, static_cast<uint32_t>(payload.size() + 4));
    frame.push_back(static_cast<uint8_t>(letter));
    frame.push_back(version);
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

uint8_t Crc8(std::span<const uint8_t> bytes)
{
    uint8_t crc = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            // Bits go in lowest first, which is why the register shifts right.
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc = static_cast<uint8_t>(crc >> 1);
            if (mix) crc ^= 0x8C;
            byte = static_cast<uint8_t>(byte >> 1);
        }
    }
    return crc;
}

uint16_t Crc16Aug(std::span<const uint8_t> bytes)
{
    // The register preset to 0xFFFF with two zero bytes appended to the data.
    uint16_t crc = 0xFFFF;
    const auto feed = [&crc](uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<uint16_t>(crc << 1 | ((byte >> bit) & 1));
            if (top) crc ^= 0x1021;
        }
    };
    for (uint8_t byte : bytes) feed(byte);
    // The zero bytes push the last data bits through the register; with no data at all the result
    // is 0x1D0F.
    feed(0);
    feed(0);
    return crc;
}

}  // namespace simarm
