#pragma once
// Explicit little- and big-endian fields of the arm's wire records, and a reader
// that never reads past its buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

// A byte vector as the unsigned bytes the wire readers take.
inline std::span<const uint8_t> AsUint8(const std::vector<std::byte>& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

inline uint16_t GetLe16(std::span<const uint8_t, 2> b)
{
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline uint32_t GetLe32(std::span<const uint8_t, 4> b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}
inline uint64_t GetBe64(std::span<const uint8_t, 8> b)
{
    uint64_t value = 0;
    for (uint8_t byte : b) value = value << 8 | byte;
    return value;
}
inline void PutLe16(std::span<uint8_t, 2> b, uint16_t v)
{
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(std::span<uint8_t, 4> b, uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutBe64(std::span<uint8_t, 8> b, uint64_t v)
{
    for (std::size_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * (7 - i)));
}

// Thrown by cWireReader on an attempt to read past its buffer. Parsers check the
// sizes they need first, so this is only a last guard.
class cWireOverrun : public std::runtime_error {
public:
    cWireOverrun() : std::runtime_error("read past the end of a message") {}
};

class cWireReader {
public:
    explicit cWireReader(std::span<const uint8_t> bytes, std::size_t position = 0)
        : m_bytes(bytes), m_position(position <= bytes.size() ? position : bytes.size())
    {
    }

    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_bytes.size() - m_position; }
    bool Has(std::size_t count) const { return count <= Remaining(); }

    uint8_t U8() { return Take(1)[0]; }
    uint16_t Le16() { return GetLe16(Take(2).first<2>()); }
    uint32_t Le32() { return GetLe32(Take(4).first<4>()); }
    uint64_t Be64() { return GetBe64(Take(8).first<8>()); }
    std::span<const uint8_t> Bytes(std::size_t count) { return Take(count); }
    void Skip(std::size_t count) { Take(count); }

private:
    std::span<const uint8_t> Take(std::size_t count)
    {
        if (!Has(count)) throw cWireOverrun();
        auto taken = m_bytes.subspan(m_position, count);
        m_position += count;
        return taken;
    }

    std::span<const uint8_t> m_bytes;
    std::size_t m_position;
};
