// Reading the binary body: the body header, then the record sequence of its
// version, taken straight from the file (versions 1 to 3), from the expanded
// zlib stream held in memory (versions 4 to 6) or from the stream expanded chunk
// by chunk (version 6, streamed). Before a count is used, the records it announces
// must fit in the bytes left of the body.

#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/win32_error.h"
#include "references/calibdata/calib_body_records.h"
#include "references/calibdata/calib_data_set.h"

using namespace calibbody;

namespace {

// Rebuilds the scans of a data set in m_LstScans from a binary body. ParseBinaryBody checks the
// header and picks the path for the version; each path wraps its bytes in a cRecordSource and
// hands that to ReadRecordSequence, which walks scans, passes, scan lines, arm positions and
// points in the order they are stored. The source tracks how many bytes remain, and that number
// limits the counts found in the records. Errors are raised; the streamed path first turns them
// into a result code, which ParseBinaryBody raises again. The file must stand at the body header
// on entry.
enum eRecordKind {
    RECORD_EXTRA_HEADER,
    RECORD_SCAN,
    RECORD_PASS,
    RECORD_SCAN_LINE,
    RECORD_RAW_ARM_POS,
    RECORD_INTER_ARM_POS,
    RECORD_SCAN_POINT,
};

// A record that does not fully arrive: from the file, and from the expanded body.
constexpr const char* kFileReadErrors[] = {
    "Error reading body extra header !", "Error reading scan !",      "Error reading pass !",
    "Error reading scan line !",         "Error reading scan line !", "Error reading scan line !",
    "Error reading scan point !",
};
// Both tables are indexed by eRecordKind, so their entries must keep its order and there must be
// one for each kind. In the file table the scan line and the two arm position kinds share one
// text.
constexpr const char* kBufferEndErrors[] = {
    "pCur + sizeof(ExtraHeader) <= pEndOfBuffer", "pCur + sizeof(Scan) <= pEndOfBuffer",
    "pCur + sizeof(Pass) <= pEndOfBuffer",        "pCur + sizeof(ScanLine) <= pEndOfBuffer",
    "pCur + sizeof(RawArmPos) <= pEndOfBuffer",   "pCur + sizeof(InterArmPos) <= pEndOfBuffer",
    "pCur + sizeof(ScanPoint) <= pEndOfBuffer",
};

// zlib expands at most 1032 bytes from one compressed byte (a 258-byte match in
// two bits); a larger claim is not a zlib stream and is refused before memory
// is reserved for it.
constexpr uint64_t kMaxInflateRatio = 1032;
// A constant allowance on top of the ratio, which matters for very short streams: 10 compressed
// bytes may announce up to 10 * 1032 + 1024 = 11344 bytes.
constexpr uint64_t kInflateSlack = 1024;

// Raises when `count` records of `size` bytes cannot fit in `bytesLeft`.
void CheckCountFits(uint64_t count, uint64_t size, const char* what, uint64_t bytesLeft)
{
    // Both factors are 64 bits wide, so a 32-bit count times a record size cannot wrap and pass as
    // a small product. A count of zero passes even when nothing is left.
    if (count * size > bytesLeft)
        RaiseError("%lu %s do not fit in the %llu bytes left of the body", count, what, bytesLeft);
}

// The vector is created at its full size, not just reserved, because the callers fill it through
// data().
template <class T>
std::vector<T> AllocateOrRaise(std::size_t count, const char* name)
{
    return RaiseOnNoMemory(name, [&] { return std::vector<T>(count); });
}

}  // namespace

// Where the records come from.
class CCalibDataSet::cRecordSource {
public:
    virtual ~cRecordSource() = default;
    // Fills `record` whole, or raises the text of that kind of record.
    virtual void Read(std::span<std::byte> record, eRecordKind kind) = 0;
    // For a file this runs to the end of the file, so it includes the text after the body; for a
    // buffer it is exact; for a zlib stream it rests on the announced size. It is therefore an
    // upper limit for a count, not proof that the records are there.
    virtual uint64_t BytesLeft() const = 0;
};

class CCalibDataSet::cFileRecordSource : public CCalibDataSet::cRecordSource {
public:
    // The file is asked for its remaining size once, here. The figure stays right as long as the
    // records are read through this object alone, so create it after the headers and read nothing
    // else from the file meanwhile.
    explicit cFileRecordSource(CCalibDataSet& set) : m_Set(set), m_qwLeft(set.GetBytesLeftInFile()) {}
    void Read(std::span<std::byte> record, eRecordKind kind) override
    {
        m_Set.ReadExactly(record, kFileReadErrors[kind]);
        // Reached only after a full read, since ReadExactly raises otherwise; the counter never
        // includes half a record.
        m_qwLeft -= record.size();
    }
    uint64_t BytesLeft() const override { return m_qwLeft; }

private:
    CCalibDataSet& m_Set;
    uint64_t m_qwLeft;
};

// Holds a view, not the bytes: the expanded buffer must outlive this object and must not be
// resized while it is in use.
class CCalibDataSet::cBufferRecordSource : public CCalibDataSet::cRecordSource {
public:
    explicit cBufferRecordSource(std::span<const std::byte> body) : m_Body(body) {}
    void Read(std::span<std::byte> record, eRecordKind kind) override
    {
        // The first argument is the condition that fails, while the text names the condition that
        // should have held, so the two read as opposites.
        RaiseIfFailed(record.size() > m_Body.size(), kBufferEndErrors[kind]);
        std::memcpy(record.data(), m_Body.data(), record.size());
        // Cutting the front off the view makes m_Body both the read position and the count of
        // bytes left.
        m_Body = m_Body.subspan(record.size());
    }
    uint64_t BytesLeft() const override { return m_Body.size(); }

private:
    std::span<const std::byte> m_Body;
};

class CCalibDataSet::cInflateRecordSource : public CCalibDataSet::cRecordSource {
public:
    cInflateRecordSource(CCalibDataSet& set, uint32_t dwUncompressedSize)
        : m_Set(set), m_dwUncompressedSize(dwUncompressedSize)
    {
    }
    // The record kind is not needed, because a stream that ends early or is damaged fails inside
    // InflateRead with its own error.
    void Read(std::span<std::byte> record, eRecordKind) override
    {
        m_qwExpanded += m_Set.InflateRead(record.data(), record.size());
    }
    // As the archive header announces; the stream itself fails when it holds less.
    uint64_t BytesLeft() const override
    {
        // The test keeps the unsigned subtraction from wrapping: with 100 bytes announced and 120
        // expanded the answer is 0, not a huge number, so the next count above zero is refused.
        return m_qwExpanded < m_dwUncompressedSize ? m_dwUncompressedSize - m_qwExpanded : 0;
    }
    // Compared with the announced size after the last record, which catches a record sequence that
    // is shorter or longer than the header says.
    uint64_t Expanded() const { return m_qwExpanded; }

private:
    CCalibDataSet& m_Set;
    uint32_t m_dwUncompressedSize;
    uint64_t m_qwExpanded = 0;
};

// Goes depth first: each parent record carries the number of children that follow it directly.
// Scans are appended to m_LstScans as they are met, so an error raised midway leaves those already
// read in the set.
void CCalibDataSet::ReadRecordSequence(uint32_t dwVersion, cRecordSource& source, bool bReadValidPointsOnly)
{
    // Dereferenced without a test, so the version must be one that GetLayout knows;
    // ParseBinaryBody makes sure of that before it calls any path.
    const sLayout& layout = *GetLayout(dwVersion);
    std::vector<std::byte> record;
    // One buffer serves all records. The span returned is valid until the next call, which
    // overwrites or even moves the bytes.
    const auto take = [&](std::size_t size, eRecordKind kind) -> std::span<const std::byte> {
        record.resize(size);
        source.Read(record, kind);
        return record;
    };

    const uint32_t dwNbScans = ReadExtraHeaderCount(take(layout.extraHeader, RECORD_EXTRA_HEADER));
    // Counts the scan records alone, without the passes inside them, so it is a first limit on the
    // loop; passes and scan lines get the same test at their own level.
    CheckCountFits(dwNbScans, layout.scan, "scans", source.BytesLeft());
    for (uint32_t s = 0; s < dwNbScans; ++s) {
        const auto scanRecord = take(layout.scan, RECORD_SCAN);
        // The reference stays valid through the inner loops because nothing is appended to
        // m_LstScans before the next turn. The same holds for the pass below.
        sCalibScan& scan = m_LstScans.emplace_back();
        scan.Name = ReadName(scanRecord);
        // Must be taken before the first pass is read, because that read reuses the buffer behind
        // scanRecord.
        const uint32_t dwNbPasses = ReadNamedCount(scanRecord);
        CheckCountFits(dwNbPasses, layout.pass, "passes", source.BytesLeft());
        for (uint32_t p = 0; p < dwNbPasses; ++p) {
            const auto passRecord = take(layout.pass, RECORD_PASS);
            sCalibPass& pass = scan.LstPasses.emplace_back();
            pass.Name = ReadName(passRecord);
            const uint32_t dwNbLines = ReadNamedCount(passRecord);
            CheckCountFits(dwNbLines, layout.scanLine, "scan lines", source.BytesLeft());
            for (uint32_t l = 0; l < dwNbLines; ++l) {
                sCalibScanLine line;
                // The arm position counts go straight into `line`, but the point counts come back
                // separately, because what is stored in the line depends on bReadValidPointsOnly.
                const sScanLineCounts counts =
                    ReadScanLine(dwVersion, take(layout.scanLine, RECORD_SCAN_LINE), line);
                uint64_t qwRecordBytes = 0;
                if (layout.bArmRecords) {
                    // The positions go into arrays of limited size inside the line, so the counts
                    // are checked before the loops index them.
                    if (line.dwNbRawArmPos > kCalibMaxRawArmPos)
                        RaiseError("Too many raw arm positions (%lu)", line.dwNbRawArmPos);
                    if (line.dwNbInterArmPos > kCalibMaxInterArmPos)
                        RaiseError("Too many intermediate arm positions (%lu)", line.dwNbInterArmPos);
                    qwRecordBytes = uint64_t{line.dwNbRawArmPos} * kRawArmPosSize +
                                    uint64_t{line.dwNbInterArmPos} * kInterArmPosSize;
                }
                if (counts.dwNbScanPoints > kCalibMaxScanPoints)
                    RaiseError("Too many scanner points (%lu)", counts.dwNbScanPoints);
                qwRecordBytes += uint64_t{counts.dwNbScanPoints} * layout.scanPoint;
                // Tests the arm positions and points of the line in one sum, before the point
                // array is allocated, so a damaged count cannot reserve memory for points the body
                // does not hold.
                if (qwRecordBytes > source.BytesLeft())
                    RaiseError(
                        "%llu bytes of scan line records do not fit in the %llu bytes left of the body",
                        qwRecordBytes, source.BytesLeft());

                if (layout.bArmRecords) {
                    for (uint32_t i = 0; i < line.dwNbRawArmPos; ++i)
                        ReadRawArmPos(take(kRawArmPosSize, RECORD_RAW_ARM_POS), line.RawArmPositions[i]);
                    for (uint32_t i = 0; i < line.dwNbInterArmPos; ++i)
                        ReadInterArmPos(take(kInterArmPosSize, RECORD_INTER_ARM_POS),
                                        line.InterArmPositions[i]);
                }

                line.dwNbValidScanPoints = counts.dwNbValidScanPoints;
                // The line's own count is the size of its array. With 1000 points of which 600 are
                // valid, a full read stores 1000 and a read of valid points stores 600;
                // dwNbValidScanPoints is 600 in both cases.
                line.dwNbScanPoints =
                    bReadValidPointsOnly ? counts.dwNbValidScanPoints : counts.dwNbScanPoints;
                // The total has already passed the kCalibMaxScanPoints limit, so this also bounds
                // the array when its size comes from the valid count.
                if (bReadValidPointsOnly && counts.dwNbValidScanPoints > counts.dwNbScanPoints)
                    RaiseError("Too many valid scanner points (%lu of %lu)", counts.dwNbValidScanPoints,
                               counts.dwNbScanPoints);
                if (line.dwNbScanPoints > 0)
                    line.pScanPoints = std::make_unique<sCalibScanPoint[]>(line.dwNbScanPoints);
                uint32_t dwKept = 0;
                // Runs over the stored total even when invalid points are dropped: their records
                // must still be consumed, or the next scan line would be read from the middle of a
                // point.
                for (uint32_t i = 0; i < counts.dwNbScanPoints; ++i) {
                    sCalibScanPoint point;
                    ReadScanPoint(dwVersion, take(layout.scanPoint, RECORD_SCAN_POINT), point);
                    if (bReadValidPointsOnly && point.bValid == 0) continue;
                    // The array is sized by the count of valid points; more valid ones do not fit.
                    if (dwKept == line.dwNbScanPoints)
                        RaiseError("More scanner points flagged valid than the %lu announced",
                                   line.dwNbScanPoints);
                    line.pScanPoints[dwKept++] = point;
                }
                // The move hands over the point array, which the line owns through a unique
                // pointer; `line` must not be used afterwards.
                pass.LstPassElts.push_back(std::move(line));
            }
        }
    }
}

// Reads directly from the file and leaves it just after the last record, where the line reader
// carries on.
void CCalibDataSet::ParseFileRecords(uint32_t dwVersion)
{
    cFileRecordSource source(*this);
    ReadRecordSequence(dwVersion, source, false);
}

// Loads the whole compressed body, expands it and parses it from memory. Both announced sizes are
// checked before they are used to allocate. The file ends up just after the compressed bytes,
// whatever the records inside use.
void CCalibDataSet::ParseCompressedRecords(uint32_t dwVersion, bool bReadValidPointsOnly)
{
    std::array<std::byte, kArchiveHeaderSize> header;
    ReadExactly(header, "Error reading archive header !");
    const uint32_t dwCompressed = LoadU32(header, 0);
    const uint32_t dwUncompressed = LoadU32(header, 4);
    if (dwVersion == kWrittenVersion && m_bVerbose) {
        LogTrace("dwCompressedBlobSize = %lu", dwCompressed);
        LogTrace("dwUncompressedSize = %lu", dwUncompressed);
    }
    const uint64_t qwFileLeft = GetBytesLeftInFile();
    if (dwCompressed > qwFileLeft)
        RaiseError("Compressed body of %lu bytes exceeds the %llu bytes left in the file", dwCompressed,
                   qwFileLeft);
    if (dwUncompressed > uint64_t{dwCompressed} * kMaxInflateRatio + kInflateSlack)
        RaiseError("Uncompressed body of %lu bytes cannot come from %lu compressed bytes", dwUncompressed,
                   dwCompressed);

    std::vector<Bytef> compressed = AllocateOrRaise<Bytef>(dwCompressed, "pbCompressed");
    std::size_t total = 0;
    while (total < compressed.size()) {
        std::size_t got = 0;
        // One read may deliver less than asked: of 100000 bytes a first read may bring 65536, and
        // the next asks for the other 34464. A call that delivers nothing is reported as end of
        // file, which also keeps the loop from spinning.
        if (!m_hFile.Read(compressed.data() + total, compressed.size() - total, got) || got == 0) {
            const uint32_t error = got == 0 ? platform::kErrorHandleEof : platform::GetLastError();
            RaiseError("Error reading compressed body ! %ld (%s)", error, GetErrorText(error));
        }
        total += got;
    }

    std::vector<Bytef> uncompressed = AllocateOrRaise<Bytef>(dwUncompressed, "pbUncompressed");
    // Goes in as the capacity of the buffer and comes back as the number of bytes written. A
    // stream that expands to more than announced makes uncompress fail; one that expands to less
    // is caught by the comparison that follows.
    uLongf destLen = dwUncompressed;
    const int ret = uncompress(uncompressed.data(), &destLen, compressed.data(), dwCompressed);
    if (ret != Z_OK) RaiseError("uncompress -> %ld", ret);
    RaiseIfFailed(destLen != dwUncompressed, "destLen == ArchiveHeader.dwUncompressedBlobSize");
    compressed = {};

    cBufferRecordSource source(std::as_bytes(std::span(uncompressed.data(), destLen)));
    ReadRecordSequence(dwVersion, source, bReadValidPointsOnly);
}

void CCalibDataSet::ParseBinaryBody_V1()
{
    ParseFileRecords(1);
}
void CCalibDataSet::ParseBinaryBody_V2()
{
    ParseFileRecords(2);
}
void CCalibDataSet::ParseBinaryBody_V3()
{
    ParseFileRecords(3);
}
void CCalibDataSet::ParseBinaryBody_V4()
{
    ParseCompressedRecords(4, false);
}
void CCalibDataSet::ParseBinaryBody_V5()
{
    ParseCompressedRecords(5, false);
}
void CCalibDataSet::ParseBinaryBody_V6(bool bReadValidPointsOnly)
{
    ParseCompressedRecords(6, bReadValidPointsOnly);
}

// Needs one input buffer of fixed size instead of two buffers as large as the body. Errors come
// back as a result code rather than being raised, so the caller must test it.
ResultCode CCalibDataSet::ParseBinaryBody_V6_UncompressOnTheFly(bool bReadValidPointsOnly)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    result = KELT_GUARDED(
        "CCalibDataSet::ParseBinaryBody_V6_UncompressOnTheFly", result, kGuardMemoryCode,
        [&]() -> ResultCode {
            // Comes before the reset, because overwriting a live zlib stream would lose the
            // pointer to its internal memory. inflateInit in turn reads the allocator fields, so
            // the reset must come before it.
            FreeZlibBuffers();
            m_zlib = sZlibState{};
            m_zlib.dwInBufferSize = 64000;
            m_zlib.pInBuffer = std::make_unique<Bytef[]>(m_zlib.dwInBufferSize);
            const int ret = inflateInit(&m_zlib.stream);
            if (ret != Z_OK) RaiseError("inflateInit -> %ld", ret);

            std::array<std::byte, kArchiveHeaderSize> header;
            ReadExactly(header, "Error reading archive header !");
            const uint32_t dwCompressed = LoadU32(header, 0);
            const uint32_t dwUncompressed = LoadU32(header, 4);
            if (m_bVerbose) {
                LogTrace("dwCompressedBlobSize = %lu", dwCompressed);
                LogTrace("dwUncompressedSize = %lu", dwUncompressed);
            }
            // The stream is read up to the end of the compressed body and no further,
            // so the file goes on right after it.
            const uint64_t qwFileLeft = GetBytesLeftInFile();
            if (dwCompressed > qwFileLeft)
                RaiseError("Compressed body of %lu bytes exceeds the %llu bytes left in the file",
                           dwCompressed, qwFileLeft);
            const uint64_t qwBodyStart = GetFilePosition();
            m_zlib.qwCompressedLeft = dwCompressed;

            cInflateRecordSource source(*this, dwUncompressed);
            ReadRecordSequence(kWrittenVersion, source, bReadValidPointsOnly);
            // The records must use up exactly the announced size: with 5000 announced and 4990
            // taken by the records, this raises.
            RaiseIfFailed(source.Expanded() != dwUncompressed,
                          "ArchiveHeader.dwUncompressedBlobSize == dwUncompressedSize");
            InflateFinish();
            // Places the file by calculation instead of relying on how far the input buffer was
            // filled: a body starting at 1200 with 5000 compressed bytes ends at 6200, where the
            // closing marker is looked for.
            if (!m_hFile.Seek(static_cast<int64_t>(qwBodyStart + dwCompressed), platform::SeekOrigin::Begin))
                RaiseError("SetFilePointer -> %ld", platform::GetLastError());
            return 0;
        });
    // Stands after the guarded block so that the buffers are released after a failure as well as
    // after success.
    FreeZlibBuffers();
    return result;
}

void CCalibDataSet::ParseBinaryBody(bool bReadValidPointsOnly, bool bUncompressOnTheFly)
{
    std::array<std::byte, kBodyHeaderSize> header;
    ReadExactly(header, "Error reading body header !");
    if (std::memcmp(header.data(), kBodyMagic, sizeof(kBodyMagic)) != 0) RaiseError("Invalid format");
    m_dwBinaryBodyVersion = LoadU8(header, 4);
    // Besides refusing unknown versions, this is what allows the switch to treat its default as
    // version 6. A version added to GetLayout needs its own case, or it would be read as version
    // 6.
    if (GetLayout(m_dwBinaryBodyVersion) == nullptr)
        RaiseError("Unsupported binary body version %u", m_dwBinaryBodyVersion);
    // Dropping invalid points is offered for version 6 alone. Asking for it with an older body is
    // an error, not a silent full read.
    if (m_dwBinaryBodyVersion < kWrittenVersion)
        RaiseIfFailed(bReadValidPointsOnly, "bReadValidPointsOnly == false");
    switch (m_dwBinaryBodyVersion) {
        case 1:
            ParseBinaryBody_V1();
            break;
        case 2:
            ParseBinaryBody_V2();
            break;
        case 3:
            ParseBinaryBody_V3();
            break;
        case 4:
            ParseBinaryBody_V4();
            break;
        case 5:
            ParseBinaryBody_V5();
            break;
        default:
            if (!bUncompressOnTheFly) {
                ParseBinaryBody_V6(bReadValidPointsOnly);
                break;
            }
            const ResultCode code = ParseBinaryBody_V6_UncompressOnTheFly(bReadValidPointsOnly);
            if (code != 0)
                RaiseError("ParseBinaryBody_V6_UncompressOnTheFly -> %ld (%s)", code, GetErrorText(code));
    }
}
