/*
 * Serialises values into a caller's string, least significant byte first. The constructor clears
 * the string and writes the header, so it must run before the field writers, which only append.
 * The wider writers all come down to WriteU8.
 */
#include "trackers/qbk/archive_writer.h"

#include <bit>
#include <cstring>

namespace {
constexpr std::string_view kSignature = "serialization::archive";
constexpr uint16_t kLibraryVersion = 12;
}  // namespace

cQBKArchiveWriter::cQBKArchiveWriter(std::string& out) : m_out(out)
{
    // The header adds up to kQBKArchiveHeaderSize: 4 (length) + 22 (signature) + 2 (version) + 4
    // (type sizes) + 4 (byte-order mark) = 36.
    m_out.clear();
    WriteU32(static_cast<uint32_t>(kSignature.size()));
    m_out.append(kSignature);
    WriteU16(kLibraryVersion);
    // Sizes of int, long, float and double on the archive's 32-bit writer.
    WriteU8(4);
    WriteU8(4);
    WriteU8(4);
    WriteU8(8);
    WriteI32(1);  // byte-order mark
}

void cQBKArchiveWriter::WriteU8(uint8_t value)
{
    m_out.push_back(static_cast<char>(value));
}

void cQBKArchiveWriter::WriteU16(uint16_t value)
{
    WriteU8(static_cast<uint8_t>(value));
    WriteU8(static_cast<uint8_t>(value >> 8));
}

void cQBKArchiveWriter::WriteU32(uint32_t value)
{
    // The signature length 22, for example, goes out as 16 00 00 00 in hex.
    for (int shift = 0; shift < 32; shift += 8) WriteU8(static_cast<uint8_t>(value >> shift));
}

void cQBKArchiveWriter::WriteF64(double value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) WriteU8(static_cast<uint8_t>(bits >> shift));
}

void cQBKArchiveWriter::WriteText(std::u16string_view text)
{
    // Counts UTF-16 units, not characters: a surrogate pair counts as 2.
    WriteU32(static_cast<uint32_t>(text.size()));
    for (char16_t unit : text) WriteU16(static_cast<uint16_t>(unit));
}
