#pragma once
// The records of the calibration data-set binary body, versions 1 to 6: their
// sizes and their little-endian layouts, read into and written from the in-memory
// records of calib_data_set.h. Every function works on one record of exactly its
// layout's size; the callers check the bytes left before a record is taken.
//
// Record sequence: ExtraHeader (number of scans); per scan a Scan record (name,
// number of passes); per pass a Pass record (name, number of scan lines); per scan
// line a ScanLine record, then (versions 5 and 6) its RawArmPos and InterArmPos
// records, then its ScanPoint records. Versions 1 to 3 lie straight in the file,
// versions 4 to 6 inside a zlib stream after an archive header.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "references/calibdata/calib_data_set.h"

namespace calibbody {

inline constexpr char kBodyMagic[4] = {'B', 'O', 'D', 'Y'};
inline constexpr std::size_t kBodyHeaderSize = 8;     // "BODY", version byte, 3 zero bytes
inline constexpr std::size_t kArchiveHeaderSize = 8;  // u32 compressed size, u32 uncompressed size
inline constexpr uint32_t kWrittenVersion = 6;
inline constexpr std::size_t kNameUnits = 256;  // UTF-16 code units of a name field
inline constexpr std::size_t kNameSize = kNameUnits * 2;
inline constexpr std::size_t kRawArmPosSize = 108;
inline constexpr std::size_t kInterArmPosSize = 240;

// Record sizes of one body version.
struct sLayout {
    std::size_t extraHeader;
    std::size_t scan;
    std::size_t pass;
    std::size_t scanLine;
    std::size_t scanPoint;
    bool bArmRecords;  // RawArmPos and InterArmPos records follow each scan line
    bool bCompressed;  // the records lie inside a zlib stream
};

// The layout of versions 1 to 6; null for any other version.
const sLayout* GetLayout(uint32_t version);

// The count of an ExtraHeader, Scan or Pass record (number of scans, passes or
// scan lines).
uint32_t ReadExtraHeaderCount(std::span<const std::byte> record);
uint32_t ReadNamedCount(std::span<const std::byte> record);
// The name of a Scan or Pass record: up to its first zero unit.
std::string ReadName(std::span<const std::byte> record);

// A scan line record of `version` into `line` (which starts zeroed); the numbers
// of scanner points and valid scanner points that it announces.
struct sScanLineCounts {
    uint32_t dwNbScanPoints = 0;
    uint32_t dwNbValidScanPoints = 0;
};
sScanLineCounts ReadScanLine(uint32_t version, std::span<const std::byte> record, sCalibScanLine& line);
void ReadRawArmPos(std::span<const std::byte> record, sCalibRawArmPos& pos);
void ReadInterArmPos(std::span<const std::byte> record, sCalibArmPos& pos);
void ReadScanPoint(uint32_t version, std::span<const std::byte> record, sCalibScanPoint& point);

// Version-6 records; every byte not filled is zero.
void WriteExtraHeader(std::span<std::byte> record, uint32_t dwNbScans);
void WriteNamed(std::span<std::byte> record, std::string_view name, uint32_t dwCount);
void WriteScanLine(std::span<std::byte> record, const sCalibScanLine& line);
void WriteRawArmPos(std::span<std::byte> record, const sCalibRawArmPos& pos);
void WriteInterArmPos(std::span<std::byte> record, const sCalibArmPos& pos);
void WriteScanPoint(std::span<std::byte> record, const sCalibScanPoint& point);

// Little-endian field access at a byte offset of a record.
uint8_t LoadU8(std::span<const std::byte> record, std::size_t offset);
uint16_t LoadU16(std::span<const std::byte> record, std::size_t offset);
uint32_t LoadU32(std::span<const std::byte> record, std::size_t offset);
double LoadF64(std::span<const std::byte> record, std::size_t offset);
float LoadF32(std::span<const std::byte> record, std::size_t offset);
void StoreU8(std::span<std::byte> record, std::size_t offset, uint8_t value);
void StoreU16(std::span<std::byte> record, std::size_t offset, uint16_t value);
void StoreU32(std::span<std::byte> record, std::size_t offset, uint32_t value);
void StoreF64(std::span<std::byte> record, std::size_t offset, double value);
void StoreF32(std::span<std::byte> record, std::size_t offset, float value);

}  // namespace calibbody
