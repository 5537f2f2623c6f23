#pragma once
// Byte helpers of the simulated arm. The simulator keeps its own copies of the
// protocol's number layouts and check sums, so that a fault on one side of the
// link is not hidden by the same fault on the other.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace simarm {

inline uint16_t Le16(std::span<const uint8_t> b, std::size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
inline uint32_t Le32(std::span<const uint8_t> b, std::size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline void AppendLe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void AppendLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void AppendBe64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutLe16(std::vector<uint8_t>& out, std::size_t at, uint32_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(std::vector<uint8_t>& out, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A frame: length word, letter, version, then the payload; the length is filled in.
std::vector<uint8_t> Frame(char letter, uint8_t version, std::span<const uint8_t> payload);

// CRC-8 of the 1-Wire bus (reflected polynomial 0x8C, initial 0).
uint8_t Crc8(std::span<const uint8_t> bytes);
// CRC-16/AUG-CCITT (polynomial 0x1021, initial 0x1D0F).
uint16_t Crc16Aug(std::span<const uint8_t> bytes);

}  // namespace simarm
