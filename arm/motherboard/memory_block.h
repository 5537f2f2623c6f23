#pragma once
// Memory blocks in the arm's memory: a 32-byte header (status, data size, CRC-16 of
// the data) followed by the data, found by id through the index block at area 2,
// offset 0. Read and written with explicit little-endian fields.

#include <array>
#include <cstdint>
#include <span>

inline constexpr std::size_t kMemoryBlockHeaderSize = 32;
inline constexpr uint32_t kMaxMemoryBlockSize = 0x20000;
inline constexpr uint8_t kMemoryBlockStatusWritten = 1;  // written by the host
inline constexpr uint8_t kMemoryBlockStatusValid = 2;    // accepted by the arm

inline constexpr std::size_t kMemoryBlockIndexEntries = 16;
inline constexpr std::size_t kMemoryBlockIndexEntrySize = 14;
inline constexpr uint32_t kMemoryBlockIndexSize =
    kMemoryBlockIndexEntries * kMemoryBlockIndexEntrySize;  // 224
inline constexpr uint8_t kMemoryBlocksIndexArea = 2;

// Block ids in use.
enum eMemoryBlockId : uint8_t {
    MEMORY_BLOCK_FREE = 0,
    MEMORY_BLOCK_BACKUP_SPECS = 1,
    MEMORY_BLOCK_USER_SPECS = 2,
    MEMORY_BLOCK_PROBE_SPECS = 3,
    MEMORY_BLOCK_SMART_1 = 4,
    MEMORY_BLOCK_SMART_2 = 5,
};

inline constexpr uint32_t kSmartBlockBytes = 8192;
inline constexpr uint32_t kSmartBlock1Offset = 0x11100;
inline constexpr uint32_t kSmartBlock2Offset = 0x13100;

struct sMemoryBlockHeader {
    uint8_t byStatus = 0;
    uint32_t dwDataSize = 0;
    uint16_t wCrc = 0;

    std::array<uint8_t, kMemoryBlockHeaderSize> Encode() const;
    static sMemoryBlockHeader Decode(std::span<const uint8_t, kMemoryBlockHeaderSize> bytes);
};

struct sMemoryBlockIndexEntry {
    uint8_t byBlockId = MEMORY_BLOCK_FREE;
    uint8_t byArea = 0;
    uint32_t dwOffset = 0;
    uint32_t dwReservedBytes = 0;
    std::array<uint8_t, 4> abyUnused{};  // kept as read

    void Encode(std::span<uint8_t, kMemoryBlockIndexEntrySize> out) const;
    static sMemoryBlockIndexEntry Decode(std::span<const uint8_t, kMemoryBlockIndexEntrySize> bytes);
};

using sMemoryBlockIndex = std::array<sMemoryBlockIndexEntry, kMemoryBlockIndexEntries>;

std::array<uint8_t, kMemoryBlockIndexSize> EncodeMemoryBlockIndex(const sMemoryBlockIndex& index);
sMemoryBlockIndex DecodeMemoryBlockIndex(std::span<const uint8_t, kMemoryBlockIndexSize> bytes);
