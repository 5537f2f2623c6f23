// Writing the version-6 binary body: the body header, the archive header and the
// zlib-compressed record sequence, compressed in one piece or streamed.

#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/win32_error.h"
#include "references/calibdata/calib_body_records.h"
#include "references/calibdata/calib_data_set.h"

using namespace calibbody;

namespace {

// Builds the body from m_LstScans in the order ReadRecordSequence expects. ProduceRecordSequence
// alone lays out the records and hands them one by one to a callback: one writer collects them in
// memory and compresses them at the end, the other deflates them as they come.
// GetUncompressedBodySize walks the same tree beforehand to check the lines and the total, so the
// two walks must count the same records. Both writers start at the current file position and leave
// the file at the end of the body.
constexpr uint32_t kStreamBufferSize = 64000;
constexpr int kCompressionLevel = 1;  // the fastest

// A view without a copy. Passing a temporary header works because the temporary lives until the
// WriteBytes call it appears in has ended.
std::string_view AsText(std::span<const std::byte> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The version goes at offset 4, where ParseBinaryBody looks for it; bytes that are not set stay
// zero.
std::array<std::byte, kBodyHeaderSize> BodyHeader()
{
    std::array<std::byte, kBodyHeaderSize> header{};
    std::memcpy(header.data(), kBodyMagic, sizeof(kBodyMagic));
    StoreU8(header, 4, static_cast<uint8_t>(kWrittenVersion));
    return header;
}

// The offsets match those the reader loads from. The casts keep just the low 32 bits, so a size
// must be known to fit before it is passed in.
std::array<std::byte, kArchiveHeaderSize> ArchiveHeader(uint64_t compressed, uint64_t uncompressed)
{
    std::array<std::byte, kArchiveHeaderSize> header{};
    StoreU32(header, 0, static_cast<uint32_t>(compressed));
    StoreU32(header, 4, static_cast<uint32_t>(uncompressed));
    return header;
}

// The counts of a scan line must fit its arrays before it is written.
void CheckWritable(const sCalibScanLine& line)
{
    if (line.dwNbRawArmPos > kCalibMaxRawArmPos)
        RaiseError("Too many raw arm positions (%lu)", line.dwNbRawArmPos);
    if (line.dwNbInterArmPos > kCalibMaxInterArmPos)
        RaiseError("Too many intermediate arm positions (%lu)", line.dwNbInterArmPos);
    if (line.dwNbScanPoints > kCalibMaxScanPoints)
        RaiseError("Too many scanner points (%lu)", line.dwNbScanPoints);
    // A line that announces points must own an array, because ProduceRecordSequence indexes it
    // without a further test.
    KELT_RAISE_UNLESS(line.dwNbScanPoints == 0 || line.pScanPoints != nullptr);
}

}  // namespace

// Must add up exactly the records ProduceRecordSequence emits; a record added there has to be
// added here too. A total of 4294967295 bytes is the largest accepted, one more raises. The
// streamed writer ignores the result and calls this for its checks.
uint64_t CCalibDataSet::GetUncompressedBodySize() const
{
    const sLayout& layout = *GetLayout(kWrittenVersion);
    uint64_t size = layout.extraHeader;
    for (const sCalibScan& scan : m_LstScans) {
        size += layout.scan;
        for (const sCalibPass& pass : scan.LstPasses) {
            size += layout.pass;
            for (const sCalibScanLine& line : pass.LstPassElts) {
                CheckWritable(line);
                // Widened before the product, so the sum is exact and the limit below sees the
                // true size instead of a wrapped one.
                size += layout.scanLine + uint64_t{line.dwNbRawArmPos} * kRawArmPosSize +
                        uint64_t{line.dwNbInterArmPos} * kInterArmPosSize +
                        uint64_t{line.dwNbScanPoints} * layout.scanPoint;
            }
        }
    }
    // The archive header holds 32-bit sizes.
    if (size > std::numeric_limits<uint32_t>::max())
        RaiseError("Body of %llu bytes is too large for its archive header", size);
    return size;
}

// Calls `put` once per record and returns the total bytes handed over. The span given to `put` is
// reused for the next record, so the callback must copy or consume it before returning.
template <class Put>
uint64_t CCalibDataSet::ProduceRecordSequence(Put&& put)
{
    const sLayout& layout = *GetLayout(kWrittenVersion);
    // Sized for the largest record: any size passed to emit must be at most 520, because the
    // record is a span over this buffer.
    std::array<std::byte, 520> buffer;
    uint64_t produced = 0;
    const auto emit = [&](std::size_t size, auto&& fill) {
        const std::span<std::byte> record(buffer.data(), size);
        // Clears what the previous record left, so bytes a Write function does not set reach the
        // file as zeros.
        std::fill(record.begin(), record.end(), std::byte{0});
        fill(record);
        put(std::span<const std::byte>(record));
        produced += size;
    };
    // Both writers call GetUncompressedBodySize first, and its 32-bit limit on the whole body also
    // keeps these counts within 32 bits.
    const auto count = [](std::size_t n) { return static_cast<uint32_t>(n); };

    if (m_bVerbose) LogTrace("Nb scans = %lu", m_LstScans.size());
    emit(layout.extraHeader, [&](std::span<std::byte> r) { WriteExtraHeader(r, count(m_LstScans.size())); });
    for (std::size_t s = 0; s < m_LstScans.size(); ++s) {
        const sCalibScan& scan = m_LstScans[s];
        if (m_bVerbose) LogTrace("Scan%lu : NbPasses = %lu", s, scan.LstPasses.size());
        emit(layout.scan,
             [&](std::span<std::byte> r) { WriteNamed(r, scan.Name, count(scan.LstPasses.size())); });
        for (std::size_t p = 0; p < scan.LstPasses.size(); ++p) {
            const sCalibPass& pass = scan.LstPasses[p];
            if (m_bVerbose) LogTrace("\tPass%lu-%lu : NbScanLines = %lu", s, p, pass.LstPassElts.size());
            emit(layout.pass,
                 [&](std::span<std::byte> r) { WriteNamed(r, pass.Name, count(pass.LstPassElts.size())); });
            for (const sCalibScanLine& line : pass.LstPassElts) {
                // Repeated here, just before the arrays are indexed, so this method does not
                // depend on an earlier check by its caller.
                CheckWritable(line);
                emit(layout.scanLine, [&](std::span<std::byte> r) { WriteScanLine(r, line); });
                for (uint32_t i = 0; i < line.dwNbRawArmPos; ++i)
                    emit(kRawArmPosSize,
                         [&](std::span<std::byte> r) { WriteRawArmPos(r, line.RawArmPositions[i]); });
                for (uint32_t i = 0; i < line.dwNbInterArmPos; ++i)
                    emit(kInterArmPosSize,
                         [&](std::span<std::byte> r) { WriteInterArmPos(r, line.InterArmPositions[i]); });
                // Stores whatever points the line holds. A set read with bReadValidPointsOnly has
                // lost its invalid points, so writing it back leaves them out of the file.
                for (uint32_t i = 0; i < line.dwNbScanPoints; ++i)
                    emit(layout.scanPoint,
                         [&](std::span<std::byte> r) { WriteScanPoint(r, line.pScanPoints[i]); });
            }
        }
    }
    return produced;
}

// Keeps the expanded and the compressed body in memory together. In exchange both sizes are known
// before the archive header is written, so the file is written straight through without seeking
// back.
ResultCode CCalibDataSet::WriteBinaryBodyToFile()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(
        "CCalibDataSet::WriteBinaryBodyToFile", result, kGuardMemoryCode, [&]() -> ResultCode {
            WriteBytes(AsText(BodyHeader()), result, "Error writing body header ! %ld (%s)");

            const uint64_t qwSize = GetUncompressedBodySize();
            std::vector<std::byte> uncompressed;
            // Reserving the exact size means the inserts below never reallocate, and a lack of
            // memory shows up here rather than in the middle of the records.
            RaiseOnNoMemory("pbUncompressed", [&] { uncompressed.reserve(qwSize); });
            ProduceRecordSequence([&](std::span<const std::byte> record) {
                uncompressed.insert(uncompressed.end(), record.begin(), record.end());
            });

            // compressBound gives the worst case, which can exceed the input size. compress2 takes
            // the variable as the capacity and puts the real length in it.
            uLongf compressedLength = compressBound(static_cast<uLong>(uncompressed.size()));
            std::vector<Bytef> compressed;
            RaiseOnNoMemory("pbCompressed", [&] { compressed.resize(compressedLength); });
            const int ret = compress2(compressed.data(), &compressedLength,
                                      reinterpret_cast<const Bytef*>(uncompressed.data()),
                                      static_cast<uLong>(uncompressed.size()), kCompressionLevel);
            if (ret != Z_OK) RaiseError("compress2 -> %ld", ret);
            if (m_bVerbose) {
                LogTrace("dwCompressedBlobSize = %lu", compressedLength);
                LogTrace("dwUncompressedSize = %lu", uncompressed.size());
            }
            WriteBytes(AsText(ArchiveHeader(compressedLength, uncompressed.size())), result,
                       "Error writing archive header ! %ld (%s)");
            // Writes the bytes compress2 produced, not the whole vector, which is still as large
            // as the worst case.
            WriteBytes(AsText(std::as_bytes(std::span(compressed.data(), compressedLength))), result,
                       "Error writing compressed body ! %ld (%s)");
            return 0;
        });
}

// Avoids holding the body in memory, at the price of a file that can seek: the archive header
// precedes the data but its sizes are known only after the data, so it is written twice.
ResultCode CCalibDataSet::WriteBinaryBodyToFile_CompressionOnTheFly()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    result = KELT_GUARDED(
        "CCalibDataSet::WriteBinaryBodyToFile_CompressionOnTheFly", result, kGuardMemoryCode,
        [&]() -> ResultCode {
            FreeZlibBuffers();
            m_zlib = sZlibState{};
            m_zlib.dwOutBufferSize = kStreamBufferSize;
            m_zlib.pOutBuffer = std::make_unique<Bytef[]>(kStreamBufferSize);
            const int ret = deflateInit(&m_zlib.stream, kCompressionLevel);
            if (ret != Z_OK) RaiseError("deflateInit -> %ld", ret);

            WriteBytes(AsText(BodyHeader()), result, "Error writing body header! %ld (%s)");
            // Checked before anything is compressed: the sizes must fit the archive header.
            GetUncompressedBodySize();
            uint64_t qwArchiveHeaderPosition = 0;
            // Moving by zero from the current position leaves the file where it is and reports the
            // offset, which is needed later to overwrite the header.
            RaiseIfFailed(!m_hFile.Seek(0, platform::SeekOrigin::Current, &qwArchiveHeaderPosition),
                          "GetFileSize(dwArchiveHeaderPosition) != false");
            // Zeros hold the place. The final header has the same length, so it replaces these
            // bytes exactly and does not touch the compressed data.
            WriteBytes(AsText(ArchiveHeader(0, 0)), result, "Error writing archive header ! %ld (%s)");

            uint64_t qwCompressed = 0;
            const uint64_t qwUncompressed = ProduceRecordSequence([&](std::span<const std::byte> record) {
                // deflate may hold input back, so a single record can add nothing here and a later
                // one more; just the sum over all calls is meaningful.
                qwCompressed += DeflateWrite(record.data(), record.size(), false);
            });
            // The closing call brings no data but makes zlib write out what it still holds.
            // Without it the stream would be cut short and the compressed size too small.
            qwCompressed += DeflateWrite(nullptr, 0, true);
            if (m_bVerbose) {
                LogTrace("dwCompressedBlobSize = %lu", qwCompressed);
                LogTrace("dwUncompressedSize = %lu", qwUncompressed);
            }
            // The earlier check covers the expanded size alone. Data that does not compress grows
            // slightly in zlib, so a body just below the limit can still pass it here.
            if (qwCompressed > std::numeric_limits<uint32_t>::max())
                RaiseError("Body of %llu bytes is too large for its archive header", qwCompressed);

            uint64_t qwCurrentPosition = 0;
            RaiseIfFailed(!m_hFile.Seek(0, platform::SeekOrigin::Current, &qwCurrentPosition),
                          "GetFileSize(dwCurrentPosition) != false");
            if (!m_hFile.Seek(static_cast<int64_t>(qwArchiveHeaderPosition), platform::SeekOrigin::Begin))
                RaiseError("SetFilePointer -> %ld", platform::GetLastError());
            WriteBytes(AsText(ArchiveHeader(qwCompressed, qwUncompressed)), result,
                       "Error writing archive header ! %ld (%s)");
            // Returns to the end of the body, so that the closing marker follows the data instead
            // of overwriting it. With the header at 300 and the end at 5300, the sizes are
            // rewritten at 300 and writing resumes at 5300.
            if (!m_hFile.Seek(static_cast<int64_t>(qwCurrentPosition), platform::SeekOrigin::Begin))
                RaiseError("SetFilePointer -> %ld", platform::GetLastError());
            return 0;
        });
    FreeZlibBuffers();
    return result;
}
