/*
 * Converts monitoring headers and records to a packed byte payload and back. Encoding builds the
 * whole payload in one call. Decoding takes two steps in a fixed order: the header decoder vets
 * size, tag and version, and the record count it returns then tells the record decoder how many
 * bytes to demand. Too many records raise an error on encoding, whereas a malformed payload makes
 * a decoder return nothing and put the cause in `reason`. No state is kept between calls.
 */
#include "monitoring/engine/smart_block.h"

#include <bit>

#include "foundation/error_raising.h"
#include "platform/format.h"

namespace {

// Builds the value byte by byte, so neither the host's byte order nor the alignment of `at`
// matters: 2C 01 00 00 gives 300. There is no bounds check; the caller must know that at + 3 lies
// inside the span.
uint32_t GetLe32(std::span<const uint8_t> bytes, std::size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void PutLe32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> EncodeSMARTBlock(const sSMARTBlockHeader& header,
                                      std::span<const sSMARTBlockRecord> records)
{
    // The limit also keeps the count within its two bytes and the payload within the arm's area:
    // 32 + 20 * 406 = 8,152 of 8,160 bytes.
    if (records.size() > kSMARTBlockMaxRecords) RaiseError("Too many records for a SMART block");
    // Zero filling is what sets the reserved bytes 13 to 31, since nothing below writes them.
    std::vector<uint8_t> bytes(kSMARTBlockHeaderSize + kSMARTBlockRecordSize * records.size(), 0);
    bytes[0] = 'r';
    bytes[1] = '-';
    bytes[2] = kSMARTBlockVersion;
    PutLe32(bytes, 3, header.LastUpdateDateTime);
    PutLe32(bytes, 7, header.dwNbWriteCycles);
    // The count comes from the span and header.wNbRecords is ignored, so count and records cannot
    // disagree. 406 is stored as 0x96, 0x01.
    bytes[11] = static_cast<uint8_t>(records.size());
    bytes[12] = static_cast<uint8_t>(records.size() >> 8);
    std::size_t at = kSMARTBlockHeaderSize;
    for (const sSMARTBlockRecord& record : records) {
        PutLe32(bytes, at, record.dwParameters);
        PutLe32(bytes, at + 4, record.IndicatorID);
        // The bit pattern is stored, not a rounded integer: 1.0f becomes 00 00 80 3F.
        PutLe32(bytes, at + 8, std::bit_cast<uint32_t>(record.Value));
        PutLe32(bytes, at + 12, record.StartedOn);
        PutLe32(bytes, at + 16, record.EndedOn);
        at += kSMARTBlockRecordSize;
    }
    return bytes;
}

std::optional<sSMARTBlockHeader> DecodeSMARTBlockHeader(std::span<const uint8_t> bytes, long blockNumber,
                                                        std::string& reason)
{
    if (bytes.data() == nullptr) {
        reason = platform::Format("Block %ld: No header", blockNumber);
        return std::nullopt;
    }
    // Must precede the indexing below, which reads up to byte 12 unchecked.
    if (bytes.size() < kSMARTBlockHeaderSize) {
        reason = platform::Format("Block %ld: Invalid header size: %ld instead of %ld", blockNumber,
                                  static_cast<long>(bytes.size()), static_cast<long>(kSMARTBlockHeaderSize));
        return std::nullopt;
    }
    if (bytes[0] != 'r' || bytes[1] != '-') {
        reason = platform::Format("Block %ld: Invalid format", blockNumber);
        return std::nullopt;
    }
    if (bytes[2] != kSMARTBlockVersion) {
        reason = platform::Format("Block %ld: Invalid version %u", blockNumber, bytes[2]);
        return std::nullopt;
    }
    sSMARTBlockHeader header;
    header.LastUpdateDateTime = GetLe32(bytes, 3);
    header.dwNbWriteCycles = GetLe32(bytes, 7);
    header.wNbRecords = static_cast<uint16_t>(bytes[11] | bytes[12] << 8);
    return header;
}

std::optional<std::vector<sSMARTBlockRecord>> DecodeSMARTBlockRecords(std::span<const uint8_t> bytes,
                                                                      const sSMARTBlockHeader& header,
                                                                      long blockNumber, std::string& reason)
{
    // The count is read from the payload and can reach 65,535, so the size it implies is checked
    // before any record is read. Bytes beyond `needed` are accepted and ignored.
    const std::size_t needed = kSMARTBlockHeaderSize + kSMARTBlockRecordSize * header.wNbRecords;
    if (bytes.size() < needed) {
        reason = platform::Format("Block %ld: Invalid size: %lu bytes for %u records (%lu needed)",
                                  blockNumber, static_cast<unsigned long>(bytes.size()), header.wNbRecords,
                                  static_cast<unsigned long>(needed));
        return std::nullopt;
    }
    std::vector<sSMARTBlockRecord> records(header.wNbRecords);
    std::size_t at = kSMARTBlockHeaderSize;
    for (sSMARTBlockRecord& record : records) {
        record.dwParameters = GetLe32(bytes, at);
        record.IndicatorID = GetLe32(bytes, at + 4);
        record.Value = std::bit_cast<float>(GetLe32(bytes, at + 8));
        record.StartedOn = GetLe32(bytes, at + 12);
        record.EndedOn = GetLe32(bytes, at + 16);
        at += kSMARTBlockRecordSize;
    }
    return records;
}
