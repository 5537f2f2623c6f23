/*
 * Converts the memory-block header and index between structs and their little-endian bytes, field
 * by field, so struct padding and host byte order never reach the stored form. The index functions
 * walk the entries and hand each 14-byte slice to the entry's own Encode or Decode. Field values
 * pass through unchecked.
 */
#include "arm/motherboard/memory_block.h"

#include "arm/wire_bytes.h"

std::array<uint8_t, kMemoryBlockHeaderSize> sMemoryBlockHeader::Encode() const
{
    // Zero-filled because the fields end at byte 6; bytes 7 to 31 go out as zero.
    std::array<uint8_t, kMemoryBlockHeaderSize> out{};
    out[0] = byStatus;
    PutLe32(std::span(out).subspan<1, 4>(), dwDataSize);
    PutLe16(std::span(out).subspan<5, 2>(), wCrc);
    return out;
}

sMemoryBlockHeader sMemoryBlockHeader::Decode(std::span<const uint8_t, kMemoryBlockHeaderSize> bytes)
{
    sMemoryBlockHeader header;
    header.byStatus = bytes[0];
    header.dwDataSize = GetLe32(bytes.subspan<1, 4>());
    header.wCrc = GetLe16(bytes.subspan<5, 2>());
    return header;
}

void sMemoryBlockIndexEntry::Encode(std::span<uint8_t, kMemoryBlockIndexEntrySize> out) const
{
    out[0] = byBlockId;
    out[1] = byArea;
    PutLe32(out.subspan<2, 4>(), dwOffset);
    PutLe32(out.subspan<6, 4>(), dwReservedBytes);
    // Writes back the four bytes Decode kept, so rewriting an index does not alter them.
    std::copy(abyUnused.begin(), abyUnused.end(), out.begin() + 10);
}

sMemoryBlockIndexEntry sMemoryBlockIndexEntry::Decode(
    std::span<const uint8_t, kMemoryBlockIndexEntrySize> bytes)
{
    sMemoryBlockIndexEntry entry;
    entry.byBlockId = bytes[0];
    entry.byArea = bytes[1];
    entry.dwOffset = GetLe32(bytes.subspan<2, 4>());
    entry.dwReservedBytes = GetLe32(bytes.subspan<6, 4>());
    std::copy(bytes.begin() + 10, bytes.end(), entry.abyUnused.begin());
    return entry;
}

std::array<uint8_t, kMemoryBlockIndexSize> EncodeMemoryBlockIndex(const sMemoryBlockIndex& index)
{
    std::array<uint8_t, kMemoryBlockIndexSize> out{};
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i].Encode(
            std::span(out).subspan(i * kMemoryBlockIndexEntrySize).first<kMemoryBlockIndexEntrySize>());
    return out;
}

sMemoryBlockIndex DecodeMemoryBlockIndex(std::span<const uint8_t, kMemoryBlockIndexSize> bytes)
{
    sMemoryBlockIndex index;
    // Entry i starts at byte i * 14, so entry 15 takes bytes 210 to 223, the end of the block.
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i] = sMemoryBlockIndexEntry::Decode(
            bytes.subspan(i * kMemoryBlockIndexEntrySize).first<kMemoryBlockIndexEntrySize>());
    return index;
}
