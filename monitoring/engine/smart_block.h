#pragma once
// The payload of the arm's two monitoring memory blocks (arm blocks 4 and 5): a
// 32-byte header followed by 20-byte records, packed, little-endian.
//   header: 0 "r-"; 2 version 1; 3 LastUpdateDateTime u32 (monitoring seconds of
//           the newest record update; 0 without records); 7 dwNbWriteCycles u32;
//           11 wNbRecords u16; 13 19 reserved zero bytes.
//   record: 0 dwParameters u32 (Parameter1 << 16 | Parameter2); 4 IndicatorID u32;
//           8 Value f32; 12 StartedOn u32; 16 EndedOn u32 (monitoring seconds, 0 = none).
// In the arm a block occupies 8,192 bytes together with the arm's own 32-byte
// memory-block header, so a payload holds at most 406 records.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t kSMARTBlockHeaderSize = 32;
inline constexpr std::size_t kSMARTBlockRecordSize = 20;
inline constexpr std::size_t kSMARTBlockArea = 8192;          // bytes reserved in the arm
inline constexpr std::size_t kArmMemoryBlockHeaderSize = 32;  // the arm's own header
inline constexpr std::size_t kSMARTBlockMaxPayload = kSMARTBlockArea - kArmMemoryBlockHeaderSize;
inline constexpr std::size_t kSMARTBlockMaxRecords =
    (kSMARTBlockMaxPayload - kSMARTBlockHeaderSize) / kSMARTBlockRecordSize;  // 406
inline constexpr uint8_t kSMARTBlockVersion = 1;

struct sSMARTBlockHeader {
    uint32_t LastUpdateDateTime = 0;
    uint32_t dwNbWriteCycles = 0;
    uint16_t wNbRecords = 0;
};

struct sSMARTBlockRecord {
    uint32_t dwParameters = 0;
    uint32_t IndicatorID = 0;
    float Value = 0;
    uint32_t StartedOn = 0;
    uint32_t EndedOn = 0;
};

// A payload of the header and the records. More
// records than kSMARTBlockMaxRecords raise "Too many records for a SMART block".
std::vector<uint8_t> EncodeSMARTBlock(const sSMARTBlockHeader& header,
                                      std::span<const sSMARTBlockRecord> records);

// True when a payload of `size` bytes fits the block's area in the arm.
inline bool FitsSMARTBlockArea(std::size_t size)
{
    return size <= kSMARTBlockMaxPayload;
}

// The header of a payload whose form is right: present, at least 32 bytes, tag
// "r-" and version 1. Otherwise none, with the warning text in `reason`
// ("Block <n>: ...", `blockNumber` being the block's number in the log).
std::optional<sSMARTBlockHeader> DecodeSMARTBlockHeader(std::span<const uint8_t> bytes, long blockNumber,
                                                        std::string& reason);
// The wNbRecords records that follow the header; none (with the warning text)
// when the payload is shorter than they need.
std::optional<std::vector<sSMARTBlockRecord>> DecodeSMARTBlockRecords(std::span<const uint8_t> bytes,
                                                                      const sSMARTBlockHeader& header,
                                                                      long blockNumber, std::string& reason);
