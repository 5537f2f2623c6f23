// The binary body: golden files of every version, the version-6 writers checked
// against the record layout, round trips through both writers and both readers,
// and bodies that are refused.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/format.h"
#include "references/calibdata/calib_data_set.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/references/calib_body_builder.h"
#include "tests/references/calib_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace calibtest;

// Binary bodies are laid out byte by byte and compared with what the data-set object writes and
// reads. The expected scans come from one sample, narrowed by KeptScans to what a body version and
// the valid-only option retain; the bodies come from BuildBody, from the real writers through
// WriteBinary, or by hand from single records. OpenBytes stores the bytes in a temporary file and
// opens it with the fixture's one data set, so a later Open in a loop has to replace the scans of
// an earlier one. Records of compressed bodies are compared after decompression.
std::vector<sCalibScan> SampleScans()
{
    CCalibDataSet set;
    FillSampleBody(set);
    return CopyScans(set.m_LstScans);
}

// KeptByVersion replaces the scan lines of a copy, so the caller's scans stay whole and can be
// narrowed again for another version or for valid points only. Fields of the scans and passes
// themselves are left as copied.
std::vector<sCalibScan> KeptScans(const std::vector<sCalibScan>& scans, uint32_t version, bool bValidOnly)
{
    std::vector<sCalibScan> kept = CopyScans(scans);
    for (sCalibScan& scan : kept)
        for (sCalibPass& pass : scan.LstPasses)
            for (sCalibScanLine& line : pass.LstPassElts) line = KeptByVersion(line, version, bValidOnly);
    return kept;
}

// One scan of one pass of one scan line (versions 2 to 6): its record and the
// records after it.
std::string OneLine(const std::string& lineRecord, const std::string& after = "")
{
    // The counts chain the records: 1 at offset 0 of the 4-byte record announces one scan, 1 at
    // offset 512 of the scan one pass, 1 at offset 512 of the pass one line. The line record
    // therefore starts at byte 4 + 516 + 516 = 1036, and `after` must supply the points it
    // announces unless the test wants them missing.
    cRecord extra(4, 0), scan(516, 0), pass(516, 0);
    extra.U32(0, 1);
    scan.U32(512, 1);
    pass.U32(512, 1);
    return extra.Bytes() + scan.Bytes() + pass.Bytes() + lineRecord + after;
}

// Both sizes in the archive header are taken from the real data, so a body made here can only be
// refused for its version or its records. Tests that need a wrong size build the archive header
// themselves.
std::string CompressedBody(uint8_t version, const std::string& records)
{
    const std::string compressed = Compress(records);
    return BodyHeader(version) +
           ArchiveHeader(static_cast<uint32_t>(compressed.size()), static_cast<uint32_t>(records.size())) +
           compressed;
}

// A version-6 point is 28 bytes here: 24 zero bytes, then the 32-bit valid flag at offset 24.
std::string PointV6(bool valid)
{
    cRecord point(28, 0);
    point.U32(24, valid ? 1 : 0);
    return point.Bytes();
}

class CalibBinaryBody : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (folder.Path() / name).string(); }

    // Opens `bytes` as a data set; the error lines logged meanwhile.
    bool OpenBytes(const std::string& bytes, bool bValidOnly, bool bStreamed,
                   std::vector<std::string>* errors = nullptr)
    {
        const std::string path = PathOf("input.calib");
        WriteFileBytes(path, bytes);
        // The capture starts after the input file is written, so it holds what Open logs. Error
        // lines carry the prefix "Error|", whose 6 characters are cut off to leave the bare
        // message.
        testsupport::GlobalLogCapture capture;
        const bool ok = set.Open(path, true, bValidOnly, bStreamed);
        std::vector<std::string> logged;
        for (const std::string& line : capture.Lines())
            if (line.rfind("Error|", 0) == 0) logged.push_back(line.substr(6));
        // Without an `errors` list, one logged error fails the test even if Open returned true; a
        // test that expects errors has to pass the list.
        if (errors == nullptr && !logged.empty()) ADD_FAILURE() << ::testing::PrintToString(logged);
        if (errors != nullptr) *errors = logged;
        return ok;
    }

    // Writes the scans as a binary body through the writer; the whole file.
    std::string WriteBinary(std::vector<sCalibScan> scans, bool bStreamed, bool bWithHeader = false)
    {
        const std::string path = PathOf("written.calib");
        // The writer gets the fixture's fake clock, so the file does not depend on the time of the
        // run. The scans are moved in, so a caller that compares against them later passes a copy.
        CCalibDataSet writer(clock);
        EXPECT_TRUE(writer.Create(path));
        if (bWithHeader) FillSampleHeader(writer);
        writer.m_LstScans = std::move(scans);
        EXPECT_EQ(writer.WriteToFile(CALIB_STORAGE_BINARY, bStreamed), 0u);
        // The writer still exists at this point, so WriteToFile must already have brought the
        // whole body into the file when it returns 0.
        return ReadFileBytes(path);
    }

    // Members are destroyed in reverse order, so the folder outlives the data set that opened
    // files in it.
    testsupport::TempFolder folder;
    platform::FakeClock clock;
    CCalibDataSet set;
};

TEST_F(CalibBinaryBody, EveryReadVersionMatchesItsGoldenFileFieldByField)
{
    const std::vector<sCalibScan> sample = SampleScans();
    for (uint32_t version = 1; version <= 5; ++version) {
        SCOPED_TRACE(version);
        // Laid out from the record tables, skipped bytes filled with 0xEE.
        const std::string built = DataSetFile(kBinaryHeaderLines, BuildBody(version, sample));
        const auto golden = GoldenFolder() / platform::Format("binary_v%u.calib", version);
        // In update mode the golden file is replaced before it is read back, so the comparison
        // below then checks the new file against its own source.
        if (UpdatingGolden()) WriteFileBytes(golden, built);
        const std::string goldenBytes = ReadFileBytes(golden);
        // Versions 1 to 3 store their records uncompressed and must match to the byte. From
        // version 4 on the body is a zlib stream, whose bytes may differ between zlib builds for
        // the same input, so only the expanded records are compared.
        if (version <= 3)
            EXPECT_EQ(goldenBytes, built);
        else
            EXPECT_EQ(RecordsOfCompressedBody(BodyOf(goldenBytes)), BuildRecords(version, sample));

        // The streamed flag must make no difference to the result, including for the uncompressed
        // versions.
        for (const bool bStreamed : {false, true}) {
            ASSERT_TRUE(OpenBytes(goldenBytes, false, bStreamed));
            EXPECT_EQ(set.m_dwBinaryBodyVersion, version);
            EXPECT_EQ(set.m_dwRowParsingMethod, CALIB_ROWS_BINARY);
            ExpectScansEqual(set.m_LstScans, KeptScans(sample, version, false));
        }
    }
}

TEST_F(CalibBinaryBody, BothWritersProduceTheVersion6Layout)
{
    const std::vector<sCalibScan> sample = SampleScans();
    for (const bool bStreamed : {false, true}) {
        SCOPED_TRACE(bStreamed ? "streamed" : "one piece");
        const std::string file = WriteBinary(CopyScans(sample), bStreamed, true);
        const auto golden = GoldenFolder() / (bStreamed ? "binary_v6_streamed.calib" : "binary_v6.calib");
        if (UpdatingGolden()) WriteFileBytes(golden, file);
        const std::string goldenBytes = ReadFileBytes(golden);

        const std::string body = BodyOf(file);
        // The header is compared as text up to the body marker; the compressed bytes after it are
        // left to the record comparison below.
        EXPECT_EQ(file.substr(0, file.find("<Body>\r\n")),
                  goldenBytes.substr(0, goldenBytes.find("<Body>\r\n")));
        EXPECT_NE(file.find("\r\nBody storage type = binary\r\n"), std::string::npos);
        // The explicit length 8 is needed because the literal holds zero bytes: four letters, then
        // the version 6 as a little-endian 32-bit number.
        EXPECT_EQ(body.substr(0, 8), std::string("BODY\x06\0\0\0", 8));
        // Every byte the writer fills is where the record tables put it, and every
        // other byte is zero; each raw and intermediate position keeps its own flag.
        const std::string records = RecordsOfCompressedBody(body);
        // The last argument 0 sets the filler for skipped bytes, so a byte the writer leaves
        // uninitialised shows up as a difference.
        EXPECT_EQ(records, BuildRecords(6, sample, 0));
        EXPECT_EQ(RecordsOfCompressedBody(BodyOf(goldenBytes)), records);
    }
}

TEST_F(CalibBinaryBody, Version6FilesReadTheSameThroughBothReaders)
{
    const std::vector<sCalibScan> sample = SampleScans();
    // Two files, two readers and two point selections give eight combinations. Either reader has
    // to accept either writer's file, since the body does not depend on how it was written.
    for (const char* name : {"binary_v6.calib", "binary_v6_streamed.calib"})
        for (const bool bStreamed : {false, true})
            for (const bool bValidOnly : {false, true}) {
                SCOPED_TRACE(std::string(name) + (bStreamed ? " streamed" : "") +
                             (bValidOnly ? " valid only" : ""));
                ASSERT_TRUE(OpenBytes(ReadFileBytes(GoldenFolder() / name), bValidOnly, bStreamed));
                // This ID exceeds the 32-bit range, so it has to come through the header map as
                // text, digit for digit.
                EXPECT_EQ(set.m_Vars.Get("Probe").m_pMap->at("ID"), "1234567890123");
                ExpectScansEqual(set.m_LstScans, KeptScans(sample, 6, bValidOnly));
            }
}

TEST_F(CalibBinaryBody, AnEmptyDataSetIsTheFourByteRecordSequence)
{
    for (const bool bStreamed : {false, true}) {
        const std::string file = WriteBinary({}, bStreamed);
        // The four bytes are the scan count 0; no scan record follows.
        EXPECT_EQ(RecordsOfCompressedBody(BodyOf(file)), std::string(4, '\0'));
        // The negated flag crosses the two paths: what the streamed writer produced goes to the
        // one-piece reader, and the other way round.
        ASSERT_TRUE(OpenBytes(file, false, !bStreamed));
        EXPECT_TRUE(set.m_LstScans.empty());
        EXPECT_EQ(set.m_dwBinaryBodyVersion, 6u);
    }
}

TEST_F(CalibBinaryBody, ALargeStreamedBodyHoldsItsTotalCompressedSize)
{
    // 8192 points of scattered coordinates compress to more than two 64000-byte chunks.
    std::vector<sCalibScan> scans(1);
    sCalibScanLine line = MakeScanLine(5, 2, 1, std::vector<bool>(kCalibMaxScanPoints, true));
    // The fixed seed gives the same coordinates on each run. The unsigned product wraps modulo
    // 2^32, which is well defined, and dividing by 4096, a power of two, is exact in a double, so
    // the values can be compared without tolerance.
    uint32_t state = 12345;
    for (uint32_t i = 0; i < line.dwNbScanPoints; ++i) {
        for (double* v : {&line.pScanPoints[i].X, &line.pScanPoints[i].Y, &line.pScanPoints[i].Z}) {
            state = state * 1664525u + 1013904223u;
            *v = state / 4096.0;
        }
    }
    scans[0].LstPasses.emplace_back().LstPassElts.push_back(std::move(line));

    const std::string file = WriteBinary(CopyScans(scans), true);
    const std::string body = BodyOf(file);
    // This guards the test itself: a body of 128000 bytes or less would no longer be sure to reach
    // a third chunk, and the total size across chunks would go unchecked.
    ASSERT_GT(body.size(), 2u * 64000);
    // RecordsOfCompressedBody checks that the archive header's compressed size is the
    // whole stream.
    EXPECT_EQ(RecordsOfCompressedBody(body), BuildRecords(6, scans, 0));
    for (const bool bStreamed : {false, true}) {
        ASSERT_TRUE(OpenBytes(file, false, bStreamed));
        ExpectScansEqual(set.m_LstScans, KeptScans(scans, 6, false));
    }
}

TEST_F(CalibBinaryBody, TheStreamedReaderStopsAtTheEndOfItsCompressedBody)
{
    // A further body follows right after the first: the reader must leave its bytes
    // in the file for the next marker and the next body.
    std::vector<sCalibScan> first = SampleScans();
    // The 3000 points with uneven X values make the first compressed body larger than the sample
    // alone, so there is more to read before its end must be found.
    sCalibScanLine big = MakeScanLine(7, 1, 1, std::vector<bool>(3000, true));
    for (uint32_t i = 0; i < big.dwNbScanPoints; ++i) big.pScanPoints[i].X = i * 0.37 + 1.0 / (i + 3);
    first[0].LstPasses[0].LstPassElts.push_back(std::move(big));
    std::vector<sCalibScan> second = SampleScans();
    // Shortening and renaming the second body makes a lost, repeated or swapped body visible in
    // the scan comparison.
    second.resize(1);
    second[0].Name = "Second body";

    const std::string file = DataSetFile(
        kBinaryHeaderLines, BuildBody(6, first, 0) + "\r\n</Body>\r\n<Body>\r\n" + BuildBody(6, second, 0) +
                                "\r\n</Body>\r\n<Body>\r\n" + BuildBody(3, second));
    // Scans of successive bodies in one file add up in file order. The third body is version 3, so
    // its scans are narrowed by that version's rules although they come from the same source as
    // the second.
    std::vector<sCalibScan> expected = KeptScans(first, 6, false);
    for (sCalibScan& scan : KeptScans(second, 6, false)) expected.push_back(std::move(scan));
    for (sCalibScan& scan : KeptScans(second, 3, false)) expected.push_back(std::move(scan));
    for (const bool bStreamed : {false, true}) {
        SCOPED_TRACE(bStreamed ? "streamed" : "one piece");
        ASSERT_TRUE(OpenBytes(file, false, bStreamed));
        ExpectScansEqual(set.m_LstScans, expected);
        // After several bodies the data set keeps the version of the last one read.
        EXPECT_EQ(set.m_dwBinaryBodyVersion, 3u);
    }
}

TEST_F(CalibBinaryBody, MalformedBodiesAreRefusedNamingTheFault)
{
    const std::vector<sCalibScan> sample = SampleScans();
    // A file cut inside its body: up to and with "<Body>\r\n".
    const std::string open =
        DataSetFile(kBinaryHeaderLines, "").substr(0, DataSetFile(kBinaryHeaderLines, "").size() - 11);

    // In the 504-byte version-5 line the raw position count is at offset 0 and the intermediate
    // count at offset 4. Each record sets one of them to 12, so each limit is hit on its own.
    cRecord v5Line(504, 0);
    v5Line.U32(0, 12);
    cRecord v5InterLine(504, 0);
    v5InterLine.U32(4, 12);
    // The 520-byte version-6 line has its point count at offset 508 and its valid count at 512.
    // 8193 is one more than the 8192 points a line may hold, and no points follow, so the count
    // has to be refused before they are read.
    cRecord v6ManyPoints(520, 0);
    v6ManyPoints.U32(508, 8193);
    // Two points with one announced as valid; the case adds two points that are both flagged, so
    // the second flagged one exceeds the announced number.
    cRecord v6TwoValid(520, 0);
    v6TwoValid.U32(508, 2);
    v6TwoValid.U32(512, 1);
    cRecord v6MoreValid(520, 0);
    v6MoreValid.U32(508, 3);
    v6MoreValid.U32(512, 5);
    // 100 points in version 2 take 4800 bytes, 48 each, which is the amount the error message
    // names.
    cRecord v2ManyPoints(424, 0);
    v2ManyPoints.U32(420, 100);

    // The archive-header cases start from this intact body and change one thing: a damaged byte,
    // an appended "x", or an announced size. One byte too few makes zlib's uncompress return -5,
    // its buffer error, while one byte too many lets it succeed with a shorter result that the
    // reader has to notice.
    const std::string v6Records = BuildRecords(6, sample, 0);
    const std::string v6Compressed = Compress(v6Records);
    const auto size = [](const std::string& s) { return static_cast<uint32_t>(s.size()); };
    std::string damaged = v6Compressed;
    damaged[0] = static_cast<char>(damaged[0] ^ 0xFF);  // no longer a zlib header

    // Two scans are announced but only one follows, with one pass of no lines. The records end at
    // byte 1036, exactly where the second scan record would begin.
    cRecord twoScans(4, 0), onePass(516, 0), noLine(516, 0);
    twoScans.U32(0, 2);
    onePass.U32(512, 1);
    const std::string secondScanMissing = twoScans.Bytes() + onePass.Bytes() + noLine.Bytes();
    // One scan announces one pass, but the records stop at byte 520. The case announces 516 bytes
    // more, so the size looks large enough and the streamed reader only finds the gap when the
    // stream ends.
    cRecord oneScan(4, 0);
    oneScan.U32(0, 1);
    const std::string passMissing = oneScan.Bytes() + onePass.Bytes();
    // Version 1 has larger records: 20, 532 and 580 bytes. The first scan is complete with an
    // empty pass, and the file ends where the second should start.
    cRecord v1TwoScans(20, 0), v1Scan(532, 0), v1Pass(580, 0);
    v1TwoScans.U32(0, 2);
    v1Scan.U32(512, 1);

    // DataSetFile closes the body with "\r\n</Body>\r\n", 2 + 7 + 2 = 11 bytes, which are the 11
    // bytes left in some messages; `open` cuts them off, so the file ends inside the body. Deflate
    // expands at most about 1032 times, so 12 compressed bytes cannot give 4294967295. In the case
    // with the compressed size 20 too small, bytes remain in the file, yet the reader has to stop
    // at the announced size.
    const struct {
        const char* what;
        std::string file;
        bool bValidOnly;
        bool bStreamed;
        std::string error;  // found in one of the error lines
    } cases[] = {
        {"other magic", DataSetFile(kBinaryHeaderLines, BodyHeader(6, "BODX")), false, false,
         ") - Invalid format"},
        {"body header cut", open + "BOD", false, false, ") - Error reading body header !"},
        {"version 7", DataSetFile(kBinaryHeaderLines, BodyHeader(7)), false, false,
         ") - Unsupported binary body version 7"},
        {"version 0", DataSetFile(kBinaryHeaderLines, BodyHeader(0)), false, false,
         ") - Unsupported binary body version 0"},
        {"valid points of version 3", DataSetFile(kBinaryHeaderLines, BuildBody(3, sample)), true, false,
         ") - bReadValidPointsOnly == false"},
        {"scans beyond the file", DataSetFile(kBinaryHeaderLines, BodyHeader(2) + std::string(4, '\xFF')),
         false, false, ") - 4294967295 scans do not fit in the 11 bytes left of the body"},
        {"second scan cut", open + BodyHeader(1) + v1TwoScans.Bytes() + v1Scan.Bytes() + v1Pass.Bytes(),
         false, false, ") - Error reading scan !"},
        {"points beyond the file",
         DataSetFile(kBinaryHeaderLines, BodyHeader(2) + OneLine(v2ManyPoints.Bytes())), false, false,
         ") - 4800 bytes of scan line records do not fit in the 11 bytes left of the body"},
        {"12 raw positions", DataSetFile(kBinaryHeaderLines, CompressedBody(5, OneLine(v5Line.Bytes()))),
         false, false, ") - Too many raw arm positions (12)"},
        {"12 intermediate positions",
         DataSetFile(kBinaryHeaderLines, CompressedBody(5, OneLine(v5InterLine.Bytes()))), false, false,
         ") - Too many intermediate arm positions (12)"},
        {"8193 points", DataSetFile(kBinaryHeaderLines, CompressedBody(6, OneLine(v6ManyPoints.Bytes()))),
         false, false, ") - Too many scanner points (8193)"},
        {"8193 points, streamed",
         DataSetFile(kBinaryHeaderLines, CompressedBody(6, OneLine(v6ManyPoints.Bytes()))), false, true,
         ") - Too many scanner points (8193)"},
        {"compressed size beyond the file",
         DataSetFile(kBinaryHeaderLines,
                     BodyHeader(4) + ArchiveHeader(1000000, 4) + Compress(std::string(4, '\0'))),
         false, false, ") - Compressed body of 1000000 bytes exceeds the "},
        {"compressed size beyond the file, streamed",
         DataSetFile(kBinaryHeaderLines,
                     BodyHeader(6) + ArchiveHeader(1000000, 4) + Compress(std::string(4, '\0'))),
         false, true, ") - Compressed body of 1000000 bytes exceeds the "},
        {"impossible expansion",
         DataSetFile(kBinaryHeaderLines,
                     BodyHeader(4) + ArchiveHeader(12, 0xFFFFFFFF) + Compress(std::string(4, '\0'))),
         false, false, ") - Uncompressed body of 4294967295 bytes cannot come from 12 compressed bytes"},
        {"damaged stream",
         DataSetFile(kBinaryHeaderLines,
                     BodyHeader(6) + ArchiveHeader(size(damaged), size(v6Records)) + damaged),
         false, false, ") - uncompress -> -3"},
        {"damaged stream, streamed",
         DataSetFile(kBinaryHeaderLines,
                     BodyHeader(6) + ArchiveHeader(size(damaged), size(v6Records)) + damaged),
         false, true, ") - inflate -> -3"},
        {"fewer bytes announced",
         DataSetFile(kBinaryHeaderLines,
                     BodyHeader(6) + ArchiveHeader(size(v6Compressed), size(v6Records) - 1) + v6Compressed),
         false, false, ") - uncompress -> -5"},
        {"more bytes announced",
         DataSetFile(kBinaryHeaderLines,
                     BodyHeader(6) + ArchiveHeader(size(v6Compressed), size(v6Records) + 1) + v6Compressed),
         false, false, ") - destLen == ArchiveHeader.dwUncompressedBlobSize"},
        {"more bytes announced, streamed",
         DataSetFile(kBinaryHeaderLines,
                     BodyHeader(6) + ArchiveHeader(size(v6Compressed), size(v6Records) + 1) + v6Compressed),
         false, true, ") - ArchiveHeader.dwUncompressedBlobSize == dwUncompressedSize"},
        {"record past the expanded body",
         DataSetFile(kBinaryHeaderLines, CompressedBody(6, secondScanMissing)), false, false,
         ") - pCur + sizeof(Scan) <= pEndOfBuffer"},
        {"stream ends before its records",
         DataSetFile(kBinaryHeaderLines,
                     BodyHeader(6) + ArchiveHeader(size(Compress(passMissing)), size(passMissing) + 516) +
                         Compress(passMissing)),
         false, true, ") - Compressed body ends before its records"},
        {"stream holds more than its records",
         DataSetFile(kBinaryHeaderLines, BodyHeader(6) +
                                             ArchiveHeader(size(Compress(v6Records + "x")), size(v6Records)) +
                                             Compress(v6Records + "x")),
         false, true, ") - Compressed body holds more data than its records"},
        {"compressed size short of the stream",
         DataSetFile(kBinaryHeaderLines,
                     BodyHeader(6) + ArchiveHeader(size(v6Compressed) - 20, size(v6Records)) + v6Compressed),
         false, true, ") - No more data in input file!"},
        {"more points flagged valid than announced",
         DataSetFile(kBinaryHeaderLines,
                     CompressedBody(6, OneLine(v6TwoValid.Bytes(), PointV6(true) + PointV6(true)))),
         true, false, ") - More scanner points flagged valid than the 1 announced"},
        {"more valid points than points",
         DataSetFile(
             kBinaryHeaderLines,
             CompressedBody(6, OneLine(v6MoreValid.Bytes(), PointV6(true) + PointV6(true) + PointV6(true)))),
         true, true, ") - Too many valid scanner points (5 of 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> errors;
        // Passing the list keeps OpenBytes from failing the test over errors that are wanted here.
        EXPECT_FALSE(OpenBytes(c.file, c.bValidOnly, c.bStreamed, &errors));
        bool found = false;
        for (const std::string& error : errors) found = found || error.find(c.error) != std::string::npos;
        EXPECT_TRUE(found) << "errors: " << ::testing::PrintToString(errors);
        // The reader logs under its own name, with the file line of the body marker.
        EXPECT_EQ(errors.empty() ? "" : errors.back().substr(0, 30), "CCalibDataSet::ReadFromFile(5)");
    }
}

TEST_F(CalibBinaryBody, WritersRefuseScanLinesTheirRecordsCannotHold)
{
    // Each change spoils one field of an otherwise writable line with one point. The counts are
    // raised without enlarging the arrays, so the writer has to refuse them before it copies
    // elements. Resetting the array leaves the point count at 1, which breaks the condition quoted
    // in the error.
    const struct {
        const char* what;
        std::function<void(sCalibScanLine&)> change;
        const char* error;
    } cases[] = {
        {"12 raw positions", [](sCalibScanLine& l) { l.dwNbRawArmPos = 12; },
         "Too many raw arm positions (12)"},
        {"12 intermediate positions", [](sCalibScanLine& l) { l.dwNbInterArmPos = 12; },
         "Too many intermediate arm positions (12)"},
        {"8193 points", [](sCalibScanLine& l) { l.dwNbScanPoints = 8193; }, "Too many scanner points (8193)"},
        {"points without their array", [](sCalibScanLine& l) { l.pScanPoints.reset(); },
         "line.dwNbScanPoints == 0 || line.pScanPoints != nullptr"},
    };
    for (const auto& c : cases)
        for (const bool bStreamed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (bStreamed ? ", streamed" : ""));
            CCalibDataSet writer(clock);
            ASSERT_TRUE(writer.Create(PathOf("refused.calib")));
            // The line is built anew in each round because it is spoiled and then moved into the
            // writer.
            sCalibScanLine line = MakeScanLine(1, 1, 1, {true});
            c.change(line);
            writer.m_LstScans.emplace_back().LstPasses.emplace_back().LstPassElts.push_back(std::move(line));
            testsupport::GlobalLogCapture capture;
            // Zero means success here, so a refusal has to come back as a nonzero value as well as
            // in the log.
            EXPECT_NE(writer.WriteToFile(CALIB_STORAGE_BINARY, bStreamed), 0u);
            bool found = false;
            for (const std::string& logged : capture.Lines())
                found = found || logged.find(c.error) != std::string::npos;
            EXPECT_TRUE(found);
        }
}

}  // namespace
