/*
 * Builds calibration bodies byte by byte for record versions 1 to 6, so that tests have input
 * whose layout is spelled out here. BuildBody puts a header before the output of BuildRecords,
 * which walks scans, passes, lines and points and appends one record for each in turn. From
 * version 4 on the records are compressed and preceded by their two sizes; RecordsOfCompressedBody
 * undoes that. Each record is a cRecord of fixed size written at explicit offsets, and bytes
 * without a field keep what the record was created with.
 */
#include "tests/references/calib_body_builder.h"

#include <bit>
#include <stdexcept>

#include <zlib.h>

#include "platform/text.h"

namespace calibtest {

// Writes the low `size` bytes of the value, lowest first, whatever the byte order of the machine:
// 0x0102 as two bytes becomes 02 01. A record does not grow, so a wrong offset in the tables below
// throws instead of shifting what follows.
void cRecord::Put(std::size_t offset, uint64_t value, std::size_t size)
{
    if (offset + size > m_Bytes.size()) throw std::out_of_range("field past the record");
    for (std::size_t i = 0; i < size; ++i) m_Bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
void cRecord::U8(std::size_t offset, uint8_t value)
{
    Put(offset, value, 1);
}
void cRecord::U16(std::size_t offset, uint16_t value)
{
    Put(offset, value, 2);
}
void cRecord::U32(std::size_t offset, uint32_t value)
{
    Put(offset, value, 4);
}
// The bits of the number go through an integer, so floating-point fields get the same fixed byte
// order.
void cRecord::F64(std::size_t offset, double value)
{
    Put(offset, std::bit_cast<uint64_t>(value), 8);
}
void cRecord::F32(std::size_t offset, float value)
{
    Put(offset, std::bit_cast<uint32_t>(value), 4);
}
void cRecord::Zero(std::size_t offset, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) Put(offset + i, 0, 1);
}
// The field holds 256 UTF-16 units in 512 bytes. It is cleared first, so a short name is followed
// by zeros; a longer one is cut, and one of 256 units or more has no zero after it.
void cRecord::Name(std::size_t offset, std::string_view name)
{
    Zero(offset, 512);
    const std::u16string units = platform::Utf8ToUtf16(name);
    for (std::size_t i = 0; i < units.size() && i < 256; ++i) U16(offset + 2 * i, units[i]);
}

namespace {

// Latch 0 of 8 encoders, 12 bytes each: i32 position, u16 word, u16 sin, u16 cos, u16 word.
void EncoderBlock(cRecord& r, std::size_t at, const sCalibRawArmPos& pos)
{
    for (std::size_t k = 0; k < 8; ++k) {
        const sCalibEncoderReading& e = pos.EncoderReadings[0][k];
        // The cast keeps the bits of a negative position, which a reader gets back by reading a
        // signed value.
        r.U32(at + 12 * k, static_cast<uint32_t>(e.lPosition));
        r.U16(at + 12 * k + 4, e.wCarried1);
        r.U16(at + 12 * k + 6, e.wSin);
        r.U16(at + 12 * k + 8, e.wCos);
        r.U16(at + 12 * k + 10, e.wCarried2);
    }
}

// Takes up 8 * N bytes from `at`, with N coming from the array, so the next field must start at or
// after that.
template <std::size_t N>
void Doubles(cRecord& r, std::size_t at, const std::array<double, N>& values)
{
    for (std::size_t i = 0; i < N; ++i) r.F64(at + 8 * i, values[i]);
}

// Angles latch 0, directions latch 0, XYZ, matrix.
void ArmBlocks(cRecord& r, std::size_t angles, std::size_t directions, std::size_t xyz, std::size_t matrix,
               const sCalibArmPos& pos)
{
    Doubles(r, angles, pos.Angles[0]);
    Doubles(r, directions, pos.Directions[0]);
    Doubles(r, xyz, pos.XYZ);
    Doubles(r, matrix, pos.Matrix);
}

// 108 bytes: 0 bValid, 1-3 zero, 4 encoder block, 100 time stamp, 104 trigger index.
void RawArmPos(cRecord& r, std::size_t at, const sCalibRawArmPos& pos)
{
    r.U8(at, pos.bValid);
    EncoderBlock(r, at + 4, pos);
    r.U32(at + 100, pos.dwTimeStamp);
    r.U32(at + 104, pos.dwTriggerIndex);
}

// Picks the layout by version. Versions 3 and 4 share one, and anything from 5 up takes the
// default branch. Versions 1 and 2 store a single raw arm position, the first, with its time stamp
// near the end of the record.
std::string ScanLineRecord(uint32_t version, const sCalibScanLine& line, uint8_t fill)
{
    const sCalibArmPos& arm = line.ArmPos;
    switch (version) {
        case 1: {
            cRecord r(648, fill);
            EncoderBlock(r, 0, line.RawArmPositions[0]);
            ArmBlocks(r, 128, 224, 320, 360, arm);
            Doubles(r, 448, line.ProbeXYZ);
            Doubles(r, 488, line.ProbeMatrix);
            r.U32(576, line.RawArmPositions[0].dwTimeStamp);
            r.U32(580, line.dwNbScanPoints);
            return r.Bytes();
        }
        case 2: {
            cRecord r(424, fill);
            EncoderBlock(r, 0, line.RawArmPositions[0]);
            ArmBlocks(r, 96, 160, 224, 248, arm);
            Doubles(r, 320, line.ProbeXYZ);
            Doubles(r, 344, line.ProbeMatrix);
            r.U32(416, line.RawArmPositions[0].dwTimeStamp);
            r.U32(420, line.dwNbScanPoints);
            return r.Bytes();
        }
        case 3:
        case 4: {
            cRecord r(1224, fill);
            // Three positions of 108 bytes end at 324. The four bytes up to 328 belong to no
            // field.
            for (std::size_t i = 0; i < 3; ++i) RawArmPos(r, 108 * i, line.RawArmPositions[i]);
            for (std::size_t i = 0; i < 2; ++i) {
                // The two blocks start at 328 and 560, and the second ends at 792, where the flag
                // of the main position follows.
                const std::size_t at = 328 + 232 * i;
                r.U8(at, line.InterArmPositions[i].bValid);
                ArmBlocks(r, at + 8, at + 72, at + 136, at + 160, line.InterArmPositions[i]);
            }
            r.U8(792, arm.bValid);
            ArmBlocks(r, 800, 864, 928, 952, arm);
            Doubles(r, 1024, line.ProbeXYZ);
            Doubles(r, 1048, line.ProbeMatrix);
            // This layout has room for 92 bytes of the block, from 1120 up to the counts at 1212.
            // The layouts from version 5 on take 152.
            for (std::size_t j = 0; j < 92; ++j) r.U8(1120 + j, line.AuxBlock[j]);
            r.U32(1212, line.dwNbScanPoints);
            r.U32(1216, line.dwNbValidScanPoints);
            return r.Bytes();
        }
        default: {
            // Versions 5 and 6 agree up to offset 496. Version 6 then puts the probe face and the
            // two LED fields before the point counts, which moves those from 496 to 508.
            cRecord r(version == 5 ? 504 : 520, fill);
            r.U32(0, line.dwNbRawArmPos);
            r.U32(4, line.dwNbInterArmPos);
            r.U8(8, arm.bValid);
            ArmBlocks(r, 16, 80, 144, 168, arm);
            Doubles(r, 248, line.ProbeXYZ);
            Doubles(r, 272, line.ProbeMatrix);
            for (std::size_t j = 0; j < 152; ++j) r.U8(344 + j, line.AuxBlock[j]);
            if (version == 5) {
                r.U32(496, line.dwNbScanPoints);
                r.U32(500, line.dwNbValidScanPoints);
            } else {
                r.U32(496, static_cast<uint32_t>(line.iProbeFace));
                r.U32(500, line.dwLEDsUsed);
                r.U32(504, line.dwLEDsVisible);
                r.U32(508, line.dwNbScanPoints);
                r.U32(512, line.dwNbValidScanPoints);
            }
            return r.Bytes();
        }
    }
}

// From version 5 on the arm positions follow the line as records of their own, raw ones first. The
// counts in the line decide how many are written, so its containers must hold at least that many.
std::string ArmRecords(const sCalibScanLine& line, uint8_t fill)
{
    std::string bytes;
    for (uint32_t i = 0; i < line.dwNbRawArmPos; ++i) {
        cRecord r(108, fill);
        RawArmPos(r, 0, line.RawArmPositions[i]);
        bytes += r.Bytes();
    }
    for (uint32_t i = 0; i < line.dwNbInterArmPos; ++i) {
        // 240 bytes: 0 bValid, 8 angles, 72 directions, 136 XYZ, 160 matrix, 232 extra.
        cRecord r(240, fill);
        r.U8(0, line.InterArmPositions[i].bValid);
        ArmBlocks(r, 8, 72, 136, 160, line.InterArmPositions[i]);
        r.U32(232, line.InterArmPositions[i].dwExtra);
        bytes += r.Bytes();
    }
    return bytes;
}

std::string PointRecord(uint32_t version, const sCalibScanPoint& p, uint8_t fill)
{
    // Version 6 stores six floats and a flag, 24 + 4 = 28 bytes. The values lose precision in the
    // cast, so a comparison after reading has to allow for that.
    if (version == 6) {
        cRecord r(28, fill);
        const double values[6] = {p.X, p.Y, p.Z, p.I, p.J, p.K};
        for (std::size_t i = 0; i < 6; ++i) r.F32(4 * i, static_cast<float>(values[i]));
        r.U32(24, static_cast<uint32_t>(p.bValid));
        return r.Bytes();
    }
    // The six doubles take 48 bytes in each of these versions. Version 2 ends there, version 1
    // runs on to 80 without further fields, and versions 3 to 5 add the flag at 48.
    cRecord r(version == 1 ? 80 : version == 2 ? 48 : 56, fill);
    const double values[6] = {p.X, p.Y, p.Z, p.I, p.J, p.K};
    for (std::size_t i = 0; i < 6; ++i) r.F64(8 * i, values[i]);
    if (version >= 3) r.U32(48, static_cast<uint32_t>(p.bValid));
    return r.Bytes();
}

// The name takes 512 bytes and the count of children follows at 512. Version 1 has longer records,
// with different sizes for a scan and a pass.
std::string NamedRecord(uint32_t version, bool scan, std::string_view name, std::size_t count, uint8_t fill)
{
    cRecord r(version == 1 ? (scan ? 532 : 580) : 516, fill);
    r.Name(0, name);
    r.U32(512, static_cast<uint32_t>(count));
    return r.Bytes();
}

}  // namespace

std::string BuildRecords(uint32_t version, const std::vector<sCalibScan>& scans, uint8_t fill)
{
    // The leading record holds the number of scans in its first four bytes. In version 1 it is 20
    // bytes long.
    cRecord extra(version == 1 ? 20 : 4, fill);
    extra.U32(0, static_cast<uint32_t>(scans.size()));
    std::string bytes = extra.Bytes();
    for (const sCalibScan& scan : scans) {
        bytes += NamedRecord(version, true, scan.Name, scan.LstPasses.size(), fill);
        for (const sCalibPass& pass : scan.LstPasses) {
            bytes += NamedRecord(version, false, pass.Name, pass.LstPassElts.size(), fill);
            for (const sCalibScanLine& line : pass.LstPassElts) {
                bytes += ScanLineRecord(version, line, fill);
                if (version >= 5) bytes += ArmRecords(line, fill);
                // Goes by the count in the line and not by the size of the points, so
                // `pScanPoints` must reach that far.
                for (uint32_t i = 0; i < line.dwNbScanPoints; ++i)
                    bytes += PointRecord(version, line.pScanPoints[i], fill);
            }
        }
    }
    return bytes;
}

std::string BodyHeader(uint8_t version, std::string_view magic)
{
    // With a magic of four characters the header is 4 + 1 + 3 = 8 bytes. A longer magic is cut to
    // four, a shorter one makes the header shorter.
    std::string header(magic.substr(0, 4));
    header += static_cast<char>(version);
    header += std::string(3, '\0');
    return header;
}

// The sizes are written as given, so a caller can also state ones that do not match the data.
std::string ArchiveHeader(uint32_t compressed, uint32_t uncompressed)
{
    cRecord r(8, 0);
    r.U32(0, compressed);
    r.U32(4, uncompressed);
    return r.Bytes();
}

std::string Compress(std::string_view bytes)
{
    // compressBound gives the largest size the output can need. compress2 then sets `length` to
    // the size used, and the string is cut to it.
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), 1) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(length);
    return out;
}

std::string Uncompress(std::string_view bytes, std::size_t size)
{
    std::string out(size, '\0');
    uLongf length = static_cast<uLongf>(size);
    // The data must unpack to exactly `size` bytes: zlib reports an error if there is more, and
    // the length check catches less.
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size())) != Z_OK ||
        length != size)
        throw std::runtime_error("uncompress");
    return out;
}

std::string BuildBody(uint32_t version, const std::vector<sCalibScan>& scans, uint8_t fill)
{
    const std::string records = BuildRecords(version, scans, fill);
    std::string body = BodyHeader(static_cast<uint8_t>(version));
    // Up to version 3 the records follow the 8-byte header directly, without the size fields.
    if (version <= 3) return body + records;
    const std::string compressed = Compress(records);
    return body +
           ArchiveHeader(static_cast<uint32_t>(compressed.size()), static_cast<uint32_t>(records.size())) +
           compressed;
}

std::string RecordsOfCompressedBody(const std::string& body)
{
    // 16 bytes are the body header of 8 and the archive header of 8. The magic and the version are
    // not looked at here.
    if (body.size() < 16) throw std::runtime_error("body too short");
    // Reads four bytes, lowest first. The step through uint8_t matters where char is signed: 0xFF
    // would otherwise widen to a negative number and set all the higher bits.
    const auto u32 = [&](std::size_t at) {
        uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(body[at + i])) << (8 * i);
        return v;
    };
    const uint32_t compressed = u32(8);
    const uint32_t uncompressed = u32(12);
    // The sum is done in size_t, so on a 64-bit platform a stored size close to 4 GiB does not
    // wrap round to a small number and pass.
    if (body.size() != 16 + std::size_t{compressed})
        throw std::runtime_error("compressed size does not match");
    return Uncompress(std::string_view(body).substr(16), uncompressed);
}

// The header lines must bring their own line ends, because the closing tag is added straight after
// them. The body goes in unchanged, so it may hold any bytes, including ones that look like line
// ends.
std::string DataSetFile(std::string_view headerLines, std::string_view body)
{
    std::string file = "<KeltCalibData v0.15>\r\n<Header>\r\n";
    file += headerLines;
    file += "</Header>\r\n<Body>\r\n";
    file += body;
    file += "\r\n</Body>\r\n";
    return file;
}

}  // namespace calibtest
