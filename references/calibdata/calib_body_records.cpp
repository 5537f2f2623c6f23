/*
 * Converts calibration records between little-endian bytes and the in-memory scan line, position
 * and point structures. Numbers go through LoadLe and StoreLe at offsets from the tables below, so
 * neither the host's byte order nor the record's alignment matters. Reading covers versions 1 to
 * 6: GetLayout checks the version, ReadScanLine picks the reader for it and returns the two point
 * counts instead of storing them in the line. Scan lines and points are written in the version 6
 * layout only. Bytes between fields are not written, so a record handed to a writer keeps its
 * earlier contents there.
 */
#include "references/calibdata/calib_body_records.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <limits>

#include "platform/text.h"

namespace calibbody {

namespace {

// Row v - 1 belongs to version v. The fourth number spans the scan line offsets used below
// (version 5's last field at 500 ends at 504), the fifth the point offsets (version 6's flag at 24
// ends at 28). Versions 3 and 4 differ only in the last flag.
constexpr sLayout kLayouts[6] = {
    {20, 532, 580, 648, 80, false, false},  // 1
    {4, 516, 516, 424, 48, false, false},   // 2
    {4, 516, 516, 1224, 56, false, false},  // 3
    {4, 516, 516, 1224, 56, false, true},   // 4
    {4, 516, 516, 504, 56, true, true},     // 5
    {4, 516, 516, 520, 28, true, true},     // 6
};

// Blocks shared by several records: latch 0 of 8 encoders.
constexpr std::size_t kEncoderReadingSize = 12;  // i32 position, u16 word, u16 sin, u16 cos, u16 word

// Offsets of the fields of one scan line record.
struct sScanLineOffsets {
    std::size_t encoders;  // encoder block of RawArmPositions[0] (versions 1, 2)
    std::size_t angles;
    std::size_t directions;
    std::size_t xyz;
    std::size_t matrix;
    std::size_t probeXyz;
    std::size_t probeMatrix;
    std::size_t timeStamp;  // versions 1, 2
    std::size_t nbPoints;
};
// Version 1 leaves room behind its arrays that is not read: eight angles take 64 of the 96 bytes
// between 128 and 224. Version 2 packs the same fields without gaps.
constexpr sScanLineOffsets kScanLineV1{0, 128, 224, 320, 360, 448, 488, 576, 580};
constexpr sScanLineOffsets kScanLineV2{0, 96, 160, 224, 248, 320, 344, 416, 420};
// The encoder and time stamp offsets are 0 because version 3 and 4 lines take those values from
// their embedded raw records.
constexpr sScanLineOffsets kScanLineV3{0, 800, 864, 928, 952, 1024, 1048, 0, 1212};
// Versions 5 and 6 share these offsets except nbPoints: 496 holds the point count in version 5 but
// the probe face in version 6.
constexpr sScanLineOffsets kScanLineV5{0, 16, 80, 144, 168, 248, 272, 0, 496};

// Versions 3 and 4: three raw records, then two 232-byte intermediate positions.
constexpr std::size_t kV3RawCount = 3;
// Three raw records of 108 bytes end at 324, and the next multiple of 8 is 328. The two
// intermediate positions then end at 328 + 2 x 232 = 792, where kV3ArmValid lies.
constexpr std::size_t kV3InterOffset = 328;
constexpr std::size_t kV3InterSize = 232;
constexpr std::size_t kV3InterCount = 2;
constexpr std::size_t kV3ArmValid = 792;
constexpr std::size_t kV3Aux = 1120;
constexpr std::size_t kV3AuxSize = 92;
constexpr std::size_t kV3NbValid = 1216;

// Versions 5 and 6.
constexpr std::size_t kV5NbRaw = 0;
constexpr std::size_t kV5NbInter = 4;
constexpr std::size_t kV5ArmValid = 8;
constexpr std::size_t kV5Aux = 344;
constexpr std::size_t kV5NbValid = 500;
constexpr std::size_t kV6ProbeFace = 496;
constexpr std::size_t kV6LEDsUsed = 500;
constexpr std::size_t kV6LEDsVisible = 504;
constexpr std::size_t kV6NbPoints = 508;
constexpr std::size_t kV6NbValid = 512;

// RawArmPos record.
constexpr std::size_t kRawValid = 0;
constexpr std::size_t kRawEncoders = 4;
constexpr std::size_t kRawTimeStamp = 100;
constexpr std::size_t kRawTriggerIndex = 104;

// Intermediate position (232 bytes inside a version 3/4 scan line, 240 as a record).
constexpr std::size_t kInterValid = 0;
constexpr std::size_t kInterAngles = 8;
constexpr std::size_t kInterDirections = 72;
constexpr std::size_t kInterXyz = 136;
constexpr std::size_t kInterMatrix = 160;
// Lies just past the 232 bytes of the embedded form, so only the 240-byte record has it and
// LoadInterFields must leave it alone.
constexpr std::size_t kInterExtra = 232;

constexpr std::size_t kPointValid = 48;    // versions 3 to 5
constexpr std::size_t kPointV6Valid = 24;  // after six f32

// The single-precision value of a double; out of float range it becomes an
// infinity, as the hardware rounds (a plain cast would be undefined there).
float ToSingle(double value)
{
    // NaN fails both comparisons and reaches the cast, which keeps it NaN.
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// The range is checked by assert alone, here and in the writable overload below, so the caller
// must supply a record that is long enough for its version.
template <std::size_t N>
std::span<const std::byte, N> Field(std::span<const std::byte> record, std::size_t offset)
{
    assert(offset + N <= record.size());
    return record.subspan(offset).first<N>();
}

template <std::size_t N>
std::span<std::byte, N> Field(std::span<std::byte> record, std::size_t offset)
{
    assert(offset + N <= record.size());
    return record.subspan(offset).first<N>();
}

// Puts the value together from its bytes, lowest first: 34 12 (hex) gives 0x1234 on any host. T is
// an unsigned type in each use; signed fields are cast by the caller afterwards.
template <class T>
T LoadLe(std::span<const std::byte> record, std::size_t offset)
{
    const auto bytes = Field<sizeof(T)>(record, offset);
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
    return value;
}

template <class T>
void StoreLe(std::span<std::byte> record, std::size_t offset, T value)
{
    const auto bytes = Field<sizeof(T)>(record, offset);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

// N comes from the array's type, so the structure's declaration decides how many bytes are
// consumed; enlarging such an array would make the read run into the next field.
template <std::size_t N>
void LoadDoubles(std::span<const std::byte> record, std::size_t offset, std::array<double, N>& values)
{
    for (std::size_t i = 0; i < N; ++i) values[i] = LoadF64(record, offset + 8 * i);
}

template <std::size_t N>
void StoreDoubles(std::span<std::byte> record, std::size_t offset, const std::array<double, N>& values)
{
    for (std::size_t i = 0; i < N; ++i) StoreF64(record, offset + 8 * i, values[i]);
}

// Reading k starts at offset + 12k: in a raw record, with the block at 4, encoder 7 starts at 88
// and ends at 100, where the time stamp begins. Only latch 0 is filled; other latches in `pos`
// keep their contents.
void LoadEncoderBlock(std::span<const std::byte> record, std::size_t offset, sCalibRawArmPos& pos)
{
    for (std::size_t k = 0; k < kCalibMaxEncoders; ++k) {
        const std::size_t at = offset + k * kEncoderReadingSize;
        sCalibEncoderReading& reading = pos.EncoderReadings[0][k];
        reading.lPosition = static_cast<int32_t>(LoadU32(record, at));
        reading.wCarried1 = LoadU16(record, at + 4);
        reading.wSin = LoadU16(record, at + 6);
        reading.wCos = LoadU16(record, at + 8);
        reading.wCarried2 = LoadU16(record, at + 10);
    }
}

void StoreEncoderBlock(std::span<std::byte> record, std::size_t offset, const sCalibRawArmPos& pos)
{
    for (std::size_t k = 0; k < kCalibMaxEncoders; ++k) {
        const std::size_t at = offset + k * kEncoderReadingSize;
        const sCalibEncoderReading& reading = pos.EncoderReadings[0][k];
        StoreU32(record, at, static_cast<uint32_t>(reading.lPosition));
        StoreU16(record, at + 4, reading.wCarried1);
        StoreU16(record, at + 6, reading.wSin);
        StoreU16(record, at + 8, reading.wCos);
        StoreU16(record, at + 10, reading.wCarried2);
    }
}

// Latch 0 of the angles, latch 0 of the directions, XYZ and matrix at the offsets given.
void LoadArmPos(std::span<const std::byte> record, const sScanLineOffsets& at, sCalibArmPos& pos)
{
    LoadDoubles(record, at.angles, pos.Angles[0]);
    LoadDoubles(record, at.directions, pos.Directions[0]);
    LoadDoubles(record, at.xyz, pos.XYZ);
    LoadDoubles(record, at.matrix, pos.Matrix);
}

void LoadProbe(std::span<const std::byte> record, const sScanLineOffsets& at, sCalibScanLine& line)
{
    LoadDoubles(record, at.probeXyz, line.ProbeXYZ);
    LoadDoubles(record, at.probeMatrix, line.ProbeMatrix);
}

void LoadInterFields(std::span<const std::byte> record, std::size_t offset, sCalibArmPos& pos)
{
    pos.bValid = LoadU8(record, offset + kInterValid);
    LoadDoubles(record, offset + kInterAngles, pos.Angles[0]);
    LoadDoubles(record, offset + kInterDirections, pos.Directions[0]);
    LoadDoubles(record, offset + kInterXyz, pos.XYZ);
    LoadDoubles(record, offset + kInterMatrix, pos.Matrix);
}

// These versions supply no valid flags or intermediate positions and hold one raw position inside
// the line, so the flags are set to 1 and the position counts to 1 and 0. The single point count
// read is returned both as total and as valid count. dwTriggerIndex is not set.
sScanLineCounts ReadScanLineV1V2(const sScanLineOffsets& at, std::span<const std::byte> record,
                                 sCalibScanLine& line)
{
    line.dwNbRawArmPos = 1;
    line.dwNbInterArmPos = 0;
    sCalibRawArmPos& raw = line.RawArmPositions[0];
    raw.bValid = 1;
    LoadEncoderBlock(record, at.encoders, raw);
    raw.dwTimeStamp = LoadU32(record, at.timeStamp);
    line.ArmPos.bValid = 1;
    LoadArmPos(record, at, line.ArmPos);
    LoadProbe(record, at, line);
    const uint32_t points = LoadU32(record, at.nbPoints);
    return {points, points};
}

sScanLineCounts ReadScanLineV3V4(std::span<const std::byte> record, sCalibScanLine& line)
{
    line.dwNbRawArmPos = kV3RawCount;
    line.dwNbInterArmPos = kV3InterCount;
    for (std::size_t i = 0; i < kV3RawCount; ++i)
        ReadRawArmPos(record.subspan(i * kRawArmPosSize, kRawArmPosSize), line.RawArmPositions[i]);
    for (std::size_t i = 0; i < kV3InterCount; ++i)
        LoadInterFields(record, kV3InterOffset + i * kV3InterSize, line.InterArmPositions[i]);
    line.ArmPos.bValid = LoadU8(record, kV3ArmValid);
    LoadArmPos(record, kScanLineV3, line.ArmPos);
    LoadProbe(record, kScanLineV3, line);
    // The aux block is 92 bytes here; bytes of AuxBlock beyond that keep what the line held
    // before.
    const auto aux = Field<kV3AuxSize>(record, kV3Aux);
    std::memcpy(line.AuxBlock.data(), aux.data(), aux.size());
    return {LoadU32(record, kScanLineV3.nbPoints), LoadU32(record, kV3NbValid)};
}

// Only the counts of raw and intermediate positions are read; the positions themselves are not
// filled here but through ReadRawArmPos and ReadInterArmPos.
sScanLineCounts ReadScanLineV5V6(uint32_t version, std::span<const std::byte> record, sCalibScanLine& line)
{
    line.dwNbRawArmPos = LoadU32(record, kV5NbRaw);
    line.dwNbInterArmPos = LoadU32(record, kV5NbInter);
    line.ArmPos.bValid = LoadU8(record, kV5ArmValid);
    LoadArmPos(record, kScanLineV5, line.ArmPos);
    LoadProbe(record, kScanLineV5, line);
    const auto aux = Field<kCalibAuxBlockSize>(record, kV5Aux);
    std::memcpy(line.AuxBlock.data(), aux.data(), aux.size());
    // Must return before the version 6 fields: offsets 496 and 500 are the two point counts in
    // version 5, but probe face and LEDs used in version 6. iProbeFace and the LED words stay
    // untouched for version 5.
    if (version == 5) return {LoadU32(record, kScanLineV5.nbPoints), LoadU32(record, kV5NbValid)};
    line.iProbeFace = static_cast<int32_t>(LoadU32(record, kV6ProbeFace));
    line.dwLEDsUsed = LoadU32(record, kV6LEDsUsed);
    line.dwLEDsVisible = LoadU32(record, kV6LEDsVisible);
    return {LoadU32(record, kV6NbPoints), LoadU32(record, kV6NbValid)};
}

}  // namespace

const sLayout* GetLayout(uint32_t version)
{
    // Also keeps version 0 from wrapping round in the index below. ReadScanLine takes a number
    // outside 1 to 5 as version 6, so a version has to pass here first.
    if (version < 1 || version > 6) return nullptr;
    return &kLayouts[version - 1];
}

uint8_t LoadU8(std::span<const std::byte> record, std::size_t offset)
{
    return LoadLe<uint8_t>(record, offset);
}
uint16_t LoadU16(std::span<const std::byte> record, std::size_t offset)
{
    return LoadLe<uint16_t>(record, offset);
}
uint32_t LoadU32(std::span<const std::byte> record, std::size_t offset)
{
    return LoadLe<uint32_t>(record, offset);
}
double LoadF64(std::span<const std::byte> record, std::size_t offset)
{
    return std::bit_cast<double>(LoadLe<uint64_t>(record, offset));
}
float LoadF32(std::span<const std::byte> record, std::size_t offset)
{
    return std::bit_cast<float>(LoadLe<uint32_t>(record, offset));
}
void StoreU8(std::span<std::byte> record, std::size_t offset, uint8_t value)
{
    StoreLe(record, offset, value);
}
void StoreU16(std::span<std::byte> record, std::size_t offset, uint16_t value)
{
    StoreLe(record, offset, value);
}
void StoreU32(std::span<std::byte> record, std::size_t offset, uint32_t value)
{
    StoreLe(record, offset, value);
}
void StoreF64(std::span<std::byte> record, std::size_t offset, double value)
{
    StoreLe(record, offset, std::bit_cast<uint64_t>(value));
}
void StoreF32(std::span<std::byte> record, std::size_t offset, float value)
{
    StoreLe(record, offset, std::bit_cast<uint32_t>(value));
}

uint32_t ReadExtraHeaderCount(std::span<const std::byte> record)
{
    return LoadU32(record, 0);
}

uint32_t ReadNamedCount(std::span<const std::byte> record)
{
    return LoadU32(record, kNameSize);
}

std::string ReadName(std::span<const std::byte> record)
{
    return platform::ReadUtf16Field(record.first(kNameSize));
}

sScanLineCounts ReadScanLine(uint32_t version, std::span<const std::byte> record, sCalibScanLine& line)
{
    switch (version) {
        case 1:
            return ReadScanLineV1V2(kScanLineV1, record, line);
        case 2:
            return ReadScanLineV1V2(kScanLineV2, record, line);
        case 3:
        case 4:
            return ReadScanLineV3V4(record, line);
        default:
            return ReadScanLineV5V6(version, record, line);
    }
}

void ReadRawArmPos(std::span<const std::byte> record, sCalibRawArmPos& pos)
{
    pos.bValid = LoadU8(record, kRawValid);
    LoadEncoderBlock(record, kRawEncoders, pos);
    pos.dwTimeStamp = LoadU32(record, kRawTimeStamp);
    pos.dwTriggerIndex = LoadU32(record, kRawTriggerIndex);
}

void ReadInterArmPos(std::span<const std::byte> record, sCalibArmPos& pos)
{
    LoadInterFields(record, 0, pos);
    pos.dwExtra = LoadU32(record, kInterExtra);
}

void ReadScanPoint(uint32_t version, std::span<const std::byte> record, sCalibScanPoint& point)
{
    if (version == 6) {
        point.X = LoadF32(record, 0);
        point.Y = LoadF32(record, 4);
        point.Z = LoadF32(record, 8);
        point.I = LoadF32(record, 12);
        point.J = LoadF32(record, 16);
        point.K = LoadF32(record, 20);
        point.bValid = static_cast<int32_t>(LoadU32(record, kPointV6Valid));
        return;
    }
    point.X = LoadF64(record, 0);
    point.Y = LoadF64(record, 8);
    point.Z = LoadF64(record, 16);
    point.I = LoadF64(record, 24);
    point.J = LoadF64(record, 32);
    point.K = LoadF64(record, 40);
    // Versions 1 and 2 get no flag from the record; in version 2 the six doubles fill all 48
    // bytes, so reading at 48 would run past the end.
    point.bValid = version >= 3 ? static_cast<int32_t>(LoadU32(record, kPointValid)) : 1;
}

void WriteExtraHeader(std::span<std::byte> record, uint32_t dwNbScans)
{
    StoreU32(record, 0, dwNbScans);
}

void WriteNamed(std::span<std::byte> record, std::string_view name, uint32_t dwCount)
{
    // The name's first 256 units, zero-padded (no terminator when it fills the field).
    const std::u16string units = platform::Utf8ToUtf16(name);
    // Stops at 256 units so that a long name cannot run into the count behind it. No zeros are
    // written after a short name, so the padding has to be in the record beforehand: "AB" sets
    // bytes 0 to 3 only.
    for (std::size_t i = 0; i < units.size() && i < kNameUnits; ++i)
        StoreU16(record, 2 * i, static_cast<uint16_t>(units[i]));
    StoreU32(record, kNameSize, dwCount);
}

// Shared fields use kScanLineV5 and the tail uses the kV6 offsets. The point counts come from the
// line's own members, which ReadScanLine does not set, so after a read they must be stored there
// first. Raw and intermediate positions need records of their own.
void WriteScanLine(std::span<std::byte> record, const sCalibScanLine& line)
{
    StoreU32(record, kV5NbRaw, line.dwNbRawArmPos);
    StoreU32(record, kV5NbInter, line.dwNbInterArmPos);
    StoreU8(record, kV5ArmValid, line.ArmPos.bValid);
    StoreDoubles(record, kScanLineV5.angles, line.ArmPos.Angles[0]);
    StoreDoubles(record, kScanLineV5.directions, line.ArmPos.Directions[0]);
    StoreDoubles(record, kScanLineV5.xyz, line.ArmPos.XYZ);
    StoreDoubles(record, kScanLineV5.matrix, line.ArmPos.Matrix);
    StoreDoubles(record, kScanLineV5.probeXyz, line.ProbeXYZ);
    StoreDoubles(record, kScanLineV5.probeMatrix, line.ProbeMatrix);
    const auto aux = Field<kCalibAuxBlockSize>(record, kV5Aux);
    std::memcpy(aux.data(), line.AuxBlock.data(), aux.size());
    StoreU32(record, kV6ProbeFace, static_cast<uint32_t>(line.iProbeFace));
    StoreU32(record, kV6LEDsUsed, line.dwLEDsUsed);
    StoreU32(record, kV6LEDsVisible, line.dwLEDsVisible);
    StoreU32(record, kV6NbPoints, line.dwNbScanPoints);
    StoreU32(record, kV6NbValid, line.dwNbValidScanPoints);
}

// Mirrors ReadRawArmPos; bytes 1 to 3, after the one-byte flag, are left as they were.
void WriteRawArmPos(std::span<std::byte> record, const sCalibRawArmPos& pos)
{
    StoreU8(record, kRawValid, pos.bValid);
    StoreEncoderBlock(record, kRawEncoders, pos);
    StoreU32(record, kRawTimeStamp, pos.dwTimeStamp);
    StoreU32(record, kRawTriggerIndex, pos.dwTriggerIndex);
}

// Writes the 240-byte form including dwExtra; bytes 1 to 7 and 236 to 239 are left as they were.
void WriteInterArmPos(std::span<std::byte> record, const sCalibArmPos& pos)
{
    StoreU8(record, kInterValid, pos.bValid);
    StoreDoubles(record, kInterAngles, pos.Angles[0]);
    StoreDoubles(record, kInterDirections, pos.Directions[0]);
    StoreDoubles(record, kInterXyz, pos.XYZ);
    StoreDoubles(record, kInterMatrix, pos.Matrix);
    StoreU32(record, kInterExtra, pos.dwExtra);
}

// The doubles are narrowed, so a point may not read back exactly: 0.1 returns as about
// 0.100000001, and 1e39 as infinity.
void WriteScanPoint(std::span<std::byte> record, const sCalibScanPoint& point)
{
    StoreF32(record, 0, ToSingle(point.X));
    StoreF32(record, 4, ToSingle(point.Y));
    StoreF32(record, 8, ToSingle(point.Z));
    StoreF32(record, 12, ToSingle(point.I));
    StoreF32(record, 16, ToSingle(point.J));
    StoreF32(record, 20, ToSingle(point.K));
    StoreU32(record, kPointV6Valid, static_cast<uint32_t>(point.bValid));
}

}  // namespace calibbody
