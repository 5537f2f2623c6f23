#pragma once
// Writes the binary form of the tracker records that clients receive inside the
// private arm and probe information: a 32-bit archive header of 36 bytes, then the
// fields one after the other, little-endian, without separators. Texts are a u32
// count of UTF-16 units followed by those units. Written byte by byte, so the
// layout does not depend on the host's type sizes.

#include <cstdint>
#include <string>
#include <string_view>

class cQBKArchiveWriter {
public:
    // Starts `out` afresh with the archive header.
    explicit cQBKArchiveWriter(std::string& out);

    void WriteU8(uint8_t value);
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    void WriteF64(double value);
    void WriteText(std::u16string_view text);

private:
    std::string& m_out;
};

// Size of the archive header.
inline constexpr size_t kQBKArchiveHeaderSize = 36;
