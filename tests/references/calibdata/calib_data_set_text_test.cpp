// The data-set file as text: the frame and header, the text body as written, the
// two ways of reading body rows, and files that are refused.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "references/calibdata/calib_data_set.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/references/calib_body_builder.h"
#include "tests/references/calib_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace calibtest;

// Writes data sets with CCalibDataSet and reads written or hand-made files back, comparing bytes,
// parsed values, return codes and logged errors. Two paths run through the fixture: WriteSample
// creates, fills and saves a data set on the fake clock and returns the file's bytes, while
// OpenBytes saves given bytes, opens them in the shared set and hands back the errors logged on
// the way. The expected header and rows are spelled out as constants, so a change of format shows
// field by field. The clock moves during WriteSample, and the dates in the expected header depend
// on that.
constexpr uint32_t kUnknownError = 0x25145E00;

// The header of the sample data set written on the fake clock's day, one hour
// after its creation.
const std::string kSampleHeader =
    "<KeltCalibData v0.15>\r\n"
    "<Header>\r\n"
    "Ambient temperature = 20.50000000\r\n"
    "Angles calculation method = 1 ; 2 ; 3\r\n"
    "Arm = \r\n"
    "Arm ID = 4711\r\n"
    "Arm specs = \r\n"
    "Artefact = Diameter = 25.4 ; Kind = Sphere\r\n"
    "Base temperature = -3.12500000\r\n"
    "Body content = \r\n"
    "Body storage type = text\r\n"
    "Components identifiers = 18446744073709551615 ; 42\r\n"
    "Computer name = BENCH-07\r\n"
    "Creation date = 03/04/2026 09:05:07\r\n"
    "Encoders temperatures = 21.25 ; 22.5\r\n"
    "Inputs = \r\n"
    "Modification date = 03/04/2026 10:05:07\r\n"
    "Nb encoders = 2\r\n"
    "Nb latches per point = 2\r\n"
    "Probe = ID = 1234567890123 ; Name = Ball 6mm\r\n"
    "Profile = \r\n"
    "Scanner = \r\n"
    "Script interpreter = KeltScript\r\n"
    "Script interpreter version = 2.4.1\r\n"
    "Script modification date = 03/07/2024 08:05:09\r\n"
    "Script name = probecal.kscript\r\n"
    "Script step = \r\n"
    "Type = ProbeCalibration\r\n"
    "TypeParameters = \r\n"
    "User comment = \r\n"
    "User name = operator\r\n"
    "</Header>\r\n";

// With no encoders a row has 24 columns: the row number, 6 for P, the timestamp, the probing
// state, 12 for Vol, and the last 3.
const std::string kTitleRowNoEncoder =
    "\\\\    #\t           P.X\t           P.Y\t           P.Z\t           P.I\t           P.J\t           "
    "P.K\t"
    " Timestamp\t Probing\t         Vol.X\t         Vol.Y\t         Vol.Z\t        Vol.XI\t        Vol.XJ\t"
    "        Vol.XK\t        Vol.YI\t        Vol.YJ\t        Vol.YK\t        Vol.ZI\t        Vol.ZJ\t        "
    "Vol.ZK\t"
    " ProbeFace\t    LEDsUsed\t LEDsVisible\t\r\n";

// Two encoders add 5 columns apiece, 34 in total. Position, sine and cosine stand together per
// encoder before P, but after P come both angles first and then both directions.
const std::string kTitleRowTwoEncoders =
    "\\\\    #\t   Pos.A\t   Sin.A\t   Cos.A\t   Pos.B\t   Sin.B\t   Cos.B\t"
    "           P.X\t           P.Y\t           P.Z\t           P.I\t           P.J\t           P.K\t"
    "         Ang.A\t         Ang.B\t         Dir.A\t         Dir.B\t"
    " Timestamp\t Probing\t         Vol.X\t         Vol.Y\t         Vol.Z\t        Vol.XI\t        Vol.XJ\t"
    "        Vol.XK\t        Vol.YI\t        Vol.YJ\t        Vol.YK\t        Vol.ZI\t        Vol.ZJ\t        "
    "Vol.ZK\t"
    " ProbeFace\t    LEDsUsed\t LEDsVisible\t\r\n";

// Latch 0 of the first scan line of the sample (seed 1).
const std::string kFirstDataRow =
    "      0\t   -1000\t   41000\t   21000\t   -1001\t   41001\t   21001\t"
    "    1.50000000\t    2.50000000\t    3.50000000\t   -0.62500000\t   -0.56250000\t   -0.50000000\t"
    " 21.0000000000\t 21.0078125000\t-21.0000000000\t-21.0156250000\t"
    "-2147483548\t         4\t"
    "  100.75000000\t  101.75000000\t  102.75000000\t"
    "   -1.00000000\t   -0.50000000\t    0.00000000\t    0.50000000\t    1.00000000\t    1.50000000\t"
    "    2.00000000\t    2.50000000\t    3.00000000\t"
    "-2\t17\t33\t\r\n";

// Keeps the captured lines that begin with "Error" and cuts them after the first '|', so tests
// compare the message without its level.
std::vector<std::string> ErrorLines(const testsupport::GlobalLogCapture& capture)
{
    std::vector<std::string> errors;
    for (const std::string& line : capture.Lines())
        if (line.rfind("Error", 0) == 0) errors.push_back(line.substr(line.find('|') + 1));
    return errors;
}

// Ends the last line with "\r\n" too, and an empty string in the list becomes an empty line of the
// file.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Members are destroyed in reverse order, so the data set goes before the temporary folder that
// holds its file.
class CalibTextFile : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return (folder.Path() / name).string(); }

    // Writes `bytes` and opens them as a data set; the error lines logged meanwhile.
    bool OpenBytes(const std::string& bytes, std::vector<std::string>* errors = nullptr)
    {
        // The name is the same for each call, so a new input replaces the one before, and the
        // cases of a loop go through one data set that is opened again and again.
        const std::string path = PathOf("input.calib");
        WriteFileBytes(path, bytes);
        // The capture starts after the input is written and is read before it goes out of scope,
        // so it holds what Open logged.
        testsupport::GlobalLogCapture capture;
        const bool ok = set.Open(path, true, false, true);
        if (errors != nullptr) *errors = ErrorLines(capture);
        return ok;
    }

    // The sample data set written as text with two encoders and two latches.
    std::string WriteSample(const std::string& path)
    {
        // The creation date is taken here, before the clock moves, so it stays at 09:05:07.
        CCalibDataSet writer(clock);
        EXPECT_TRUE(writer.Create(path));
        FillSampleHeader(writer);
        // Two latches per point make two rows per scan line in the text body.
        writer.m_Vars.SetInt("Nb latches per point", 2);
        FillSampleBody(writer);
        // Sets the modification date apart from the creation date: 10:05:07 against 09:05:07. The
        // clock belongs to the fixture, so a second call in the same test would write later dates
        // than kSampleHeader has.
        clock.Advance(std::chrono::hours(1));
        EXPECT_EQ(writer.WriteToFile(CALIB_STORAGE_TEXT, false), 0u);
        // Keeps the scans as the writer held them, because the writer ends with this method and
        // the reading test needs them to compare.
        sample = CopyScans(writer.m_LstScans);
        // The writer is still alive here, so the text must have reached the file by the end of
        // WriteToFile, not in the destructor.
        return ReadFileBytes(path);
    }

    testsupport::TempFolder folder;
    platform::FakeClock clock;  // 2026-03-04 09:05:07 UTC, local time = UTC
    CCalibDataSet set;
    // Empty until WriteSample has run.
    std::vector<sCalibScan> sample;
};

// Create alone must leave a complete file behind, without a call to WriteToFile.
TEST_F(CalibTextFile, CreateWritesAFreshHeaderAndAnEmptyTextBody)
{
    CCalibDataSet created(clock);
    ASSERT_TRUE(created.Create(PathOf("new.calib")));
    const std::string file = ReadFileBytes(PathOf("new.calib"));
    // rfind with position 0 matches at the very start or not at all, so this is a test for a
    // prefix.
    EXPECT_EQ(file.rfind("<KeltCalibData v0.15>\r\n<Header>\r\nAmbient temperature = 0.00000000\r\n", 0), 0u);
    EXPECT_NE(file.find("\r\nCreation date = 03/04/2026 09:05:07\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\nModification date = 03/04/2026 09:05:07\r\n"), std::string::npos);
    // A date that was not set is written as zeros, not left empty.
    EXPECT_NE(file.find("\r\nScript modification date = 00/00/0000 00:00:00\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\nNb latches per point = 1\r\nProbe = \r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\nBody storage type = \r\n"), std::string::npos);
    // A new data set has no encoders, so the title row lacks the encoder columns, and no data row
    // follows it.
    EXPECT_EQ(BodyOf(file), kTitleRowNoEncoder);
}

TEST_F(CalibTextFile, SampleIsWrittenAsTheGoldenFile)
{
    const std::string file = WriteSample(PathOf("sample.calib"));
    const auto golden = GoldenFolder() / "text_body.calib";
    // In update mode the golden file is replaced first, so the comparison below then holds by
    // itself; the checks against the constants further down still test the format.
    if (UpdatingGolden()) WriteFileBytes(golden, file);
    EXPECT_EQ(file, ReadFileBytes(golden));

    // Field by field: header, title row, the first row, one row per latch and an
    // empty line after each scan line.
    EXPECT_EQ(file.substr(0, kSampleHeader.size()), kSampleHeader);
    const std::string body = BodyOf(file);
    // 8 is the length of "<Body>\r\n", which must follow the header directly.
    EXPECT_EQ(file.substr(kSampleHeader.size(), 8), "<Body>\r\n");
    ASSERT_EQ(body.rfind(kTitleRowTwoEncoders + kFirstDataRow, 0), 0u);
    std::vector<std::string> rows;
    // Splits the body at "\r\n". It relies on the last row having its line end too: start then
    // lands exactly on body.size() and the loop stops.
    for (std::size_t start = 0; start < body.size();) {
        const std::size_t end = body.find("\r\n", start);
        rows.push_back(body.substr(start, end - start));
        start = end + 2;
    }
    // One title row, then 3 scan lines of 3 rows: two latches and an empty line, 10 in all.
    ASSERT_EQ(rows.size(), 1u + 3 * 3);
    for (std::size_t line = 0; line < 3; ++line) {
        // Row numbers run on across scan lines, right-aligned in 7 characters: the third scan line
        // (line = 2) has rows 4 and 5 at indexes 7 and 8, and its empty line at 9.
        EXPECT_EQ(rows[1 + 3 * line].rfind(std::string(6, ' ') + std::to_string(2 * line) + "\t", 0), 0u);
        EXPECT_EQ(rows[2 + 3 * line].rfind(std::string(6, ' ') + std::to_string(2 * line + 1) + "\t", 0), 0u);
        EXPECT_EQ(rows[3 + 3 * line], "");
        // 5n + 24 fields, each followed by its TAB.
        EXPECT_EQ(std::count(rows[1 + 3 * line].begin(), rows[1 + 3 * line].end(), '\t'), 5 * 2 + 24);
    }
    // 11 characters: the end of the last row's line (2), "</Body>" (7) and its own line end (2).
    EXPECT_EQ(file.substr(file.size() - 11), "\r\n</Body>\r\n");
}

// Writes the sample and reads it back with another object. The text has no mark for where a scan
// or pass begins, so that grouping is lost on the way.
TEST_F(CalibTextFile, ReadingTheWrittenSampleGivesOneScanWithAPassPerLine)
{
    const std::string path = PathOf("sample.calib");
    WriteSample(path);
    ASSERT_TRUE(set.Open(path, false, false, true));

    // Rebuilding the header gives the text that was read, so opening a file does not renew its
    // modification date.
    EXPECT_EQ(set.BuildHeaderText(), kSampleHeader);
    EXPECT_EQ(set.m_Vars.Get("Probe").m_pMap->at("ID"), "1234567890123");
    EXPECT_EQ(set.m_dwNbLatchesPerPoint, 2u);
    // The sample leaves "Body content" empty, which selects the fixed columns; a filled one
    // selects reading by content.
    EXPECT_EQ(set.m_dwRowParsingMethod, CALIB_ROWS_FIXED_COLUMNS);

    // Builds the expected result from the writer's scans: the lines of all scans and passes in
    // order, one per pass, within a single scan. With 6 rows and 2 latches that makes 3 passes.
    // KeptByText gives the form in which a line is compared for two encoders and two latches.
    std::vector<sCalibScan> expected(1);
    for (const sCalibScan& scan : sample)
        for (const sCalibPass& pass : scan.LstPasses)
            for (const sCalibScanLine& line : pass.LstPassElts)
                expected[0].LstPasses.emplace_back().LstPassElts.push_back(KeptByText(line, 2, 2));
    ExpectScansEqual(set.m_LstScans, expected);
}

TEST_F(CalibTextFile, AHeaderNamingOnlyTypeLeavesTheOthersAtTheirDefaults)
{
    ASSERT_TRUE(OpenBytes(DataSetFile("Type = Check\r\n", "")));
    // The 29 variables of a full header are present although the file names one of them.
    EXPECT_EQ(set.m_Vars.GetCount(), 29u);
    EXPECT_EQ(set.m_Vars.Get("Type").m_sText, "Check");
    EXPECT_EQ(set.m_Vars.Get("Nb latches per point").m_iValue, 1);
    EXPECT_EQ(set.m_Vars.Get("Probe").GetCount(), 0u);
    EXPECT_TRUE(set.m_LstScans.empty());
}

// Rows are grouped by count: with 2 latches, rows 0 and 1 make pass 0, and rows 2 and 3 make pass
// 1.
TEST_F(CalibTextFile, LatchesDivideTheRowsIntoPasses)
{
    ASSERT_TRUE(OpenBytes(DataSetFile("Nb encoders = 1\r\nNb latches per point = 2\r\n",
                                      "0\t10\t11\t12\r\n1\t20\t21\t22\r\n2\t30\t31\t32\r\n3\t40\t41\t42")));
    ASSERT_EQ(set.m_LstScans.size(), 1u);
    ASSERT_EQ(set.GetNbPasses(0), 2u);
    // Readings are indexed by latch first and encoder second; the encoder is 0 here.
    const auto reading = [&](int pass, int latch) {
        return set.GetPassElt(0, pass, 0).RawArmPositions[0].EncoderReadings[latch][0];
    };
    EXPECT_EQ(reading(0, 0).lPosition, 10);
    EXPECT_EQ(reading(0, 1).lPosition, 20);
    // Row 2 is latch 0 of pass 1, so its third field, 31, is the sine.
    EXPECT_EQ(reading(1, 0).wSin, 31);
    EXPECT_EQ(reading(1, 1).wCos, 42);
    EXPECT_EQ(set.GetPassElt(0, 1, 0).RawArmPositions[0].bValid, 1);
}

// The minimum is the row number plus 3 fields per encoder, 1 + 3 * 2 = 7 here; the later columns
// may be missing.
TEST_F(CalibTextFile, ARowOfTheMinimumFieldsFillsOnlyTheEncoderReadings)
{
    ASSERT_TRUE(OpenBytes(DataSetFile("Nb encoders = 2\r\n", "0\t1\t2\t3\t4\t70000\t-1\t")));
    const sCalibScanLine& line = set.GetPassElt(0, 0, 0);
    EXPECT_EQ(line.RawArmPositions[0].EncoderReadings[0][1].lPosition, 4);
    // Sine and cosine hold 16 bits, and a larger number is cut, not refused: 70000 becomes 4464,
    // and -1 becomes 65535.
    EXPECT_EQ(line.RawArmPositions[0].EncoderReadings[0][1].wSin, 70000 - 65536);  // low 16 bits
    EXPECT_EQ(line.RawArmPositions[0].EncoderReadings[0][1].wCos, 0xFFFF);
    // Columns that the row does not have leave zeros.
    EXPECT_EQ(line.ProbeXYZ, (std::array<double, 3>{}));
}

// The first field of a row is skipped before the named sets are applied. RowCount then takes a
// field of its own, so "RowCount;ArmXYZ;ProbeXYZ" gives 1 to RowCount, 2 to 4 to ArmXYZ and 5 to 7
// to ProbeXYZ.
TEST_F(CalibTextFile, RowsAreReadAsTheBodyContentSays)
{
    // The third case shows sets whose size follows the number of encoders: with none, EncoderData,
    // Angles and Direction take no field and the others keep their places.
    const struct {
        const char* content;
        const char* row;
    } cases[] = {
        {"RowCount;ArmXYZ;ProbeXYZ", "0\t1\t2\t3\t4\t5\t6\t7"},
        {"rowcount ; ARMXYZ ; probexyz",
         "0\t1\t2\t3\t4\t5\t6\t7\t8\t9"},  // names without case, extra fields ignored
        {"RowCount;EncoderData;ArmXYZ;Angles;ProbeXYZ;Direction", "0\t1\t2\t3\t4\t5\t6\t7"},  // 0-field sets
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ASSERT_TRUE(OpenBytes(DataSetFile(std::string("Body content = ") + c.content + "\r\n", c.row)));
        EXPECT_EQ(set.m_dwRowParsingMethod, CALIB_ROWS_BY_CONTENT);
        const sCalibScanLine& line = set.GetPassElt(0, 0, 0);
        EXPECT_EQ(line.ArmPos.XYZ, (std::array<double, 3>{2, 3, 4}));
        EXPECT_EQ(line.ProbeXYZ, (std::array<double, 3>{5, 6, 7}));
        EXPECT_EQ(line.RawArmPositions[0].bValid, 1);
    }
    // Without RowCount the matrix starts at the second field, so it receives 1 to 9.
    ASSERT_TRUE(OpenBytes(DataSetFile("Body content = ArmMatrix\r\n", "0\t1\t2\t3\t4\t5\t6\t7\t8\t9")));
    EXPECT_EQ(set.GetPassElt(0, 0, 0).ArmPos.Matrix, (std::array<double, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// A second "<Body>" adds to the scan begun by the first: 3 rows with the default of one latch make
// 3 passes of one scan.
TEST_F(CalibTextFile, CommentsAndEmptyLinesAreSkippedAndAFurtherBodyContinues)
{
    const std::string file =
        Lines({"<KeltCalibData v0.15>", "<Header>", "Nb encoders = 1", "</Header>", "<Body>", "\\\\ title",
               "0\t5\t0\t0", "", "   ", "1\t6\t0\t0", "</Body>", "", "<Body>", "2\t7\t0\t0", "</Body>"});
    ASSERT_TRUE(OpenBytes(file));
    ASSERT_EQ(set.m_LstScans.size(), 1u);
    ASSERT_EQ(set.GetNbPasses(0), 3u);
    EXPECT_EQ(set.GetPassElt(0, 2, 0).RawArmPositions[0].EncoderReadings[0][0].lPosition, 7);
}

TEST_F(CalibTextFile, MalformedFilesAreRefusedNamingTheLineAndTheFault)
{
    const std::string start = "<KeltCalibData v0.15>\r\n<Header>\r\n";
    const struct {
        const char* what;
        std::string file;
        std::string error;  // logged after "CCalibDataSet::ReadFromFile"
    } cases[] = {
        {"empty file", "", "(0) - End of file reached before '<KeltCalibData v0.15>'"},
        {"other first marker", "\r\n<CalibData v1>\r\n", "(2) - 'KeltCalibData v' attended !"},
        {"first line without brackets", "KeltCalibData v0.15\r\n",
         "(1) - KeltCalibData v0.15 is not a valid marker !"},
        {"no header marker", "<KeltCalibData v0.15>\r\n<Body>\r\n", "(2) - 'Header' attended !"},
        {"header line without =", start + "Type\r\n", "(3) - '=' not found"},
        {"header line beginning with =", start + "Type = a\r\n= b\r\n", "(4) - Invalid ID size"},
        {"unknown variable", start + "Colour = red\r\n</Header>\r\n",
         "(3) - 'Colour' variable is not supported"},
        {"header not closed", start + "Type = a\r\n", "(3) - End of file reached before '</Header>'"},
        {"header closed by another marker", start + "<Body>\r\n", "(3) - '/Header' attended !"},
        {"no body", start + "</Header>\r\n", "(3) - End of file reached before '<Body>'"},
        {"text instead of the body marker", start + "</Header>\r\nrows\r\n",
         "(4) - rows is not a valid marker !"},
        {"body not closed", start + "</Header>\r\n<Body>\r\n0\t1\r\n",
         "(5) - End of file reached before '</Body>'"},
        {"body closed by another marker", start + "</Header>\r\n<Body>\r\n<Header>\r\n",
         "(5) - '/Body' attended !"},
        {"too few fields", DataSetFile("Nb encoders = 2\r\n", "0\t1\t2\t3\t4\t5"),
         "(6) - Not enough fields 6 < 7"},
        {"no latch", DataSetFile("Nb latches per point = 0\r\n", ""),
         "(4) - Unsupported number of latches per point 0"},
        {"more latches than recorded", DataSetFile("Nb latches per point = 9\r\n", ""),
         "(4) - Unsupported number of latches per point 9"},
        {"more encoders than recorded", DataSetFile("Nb encoders = 9\r\n", ""),
         "(4) - Unsupported number of encoders 9"},
        {"negative encoders", DataSetFile("Nb encoders = -1\r\n", ""),
         "(4) - Unsupported number of encoders -1"},
        {"refused set of fields", DataSetFile("Body content = RowCount;ProbeMatrix\r\n", "0\t1\t2"),
         "(6) - Unsupported set of fields ID 'ProbeMatrix'"},
        {"unknown set of fields", DataSetFile("Body content = Temperature\r\n", "0\t1"),
         "(6) - Unexpected set of fields ID 'Temperature'"},
        {"set of fields cut short",
         DataSetFile("Body content = RowCount;ArmXYZ;ProbeXYZ\r\n", "0\t1\t2\t3\t4\t5\t6"),
         "(6) - Not enough fields for SOF 'ProbeXYZ' 2 instead 3"},
        {"too many fields", DataSetFile("", std::string("0") + std::string(24586, '\t') + "1"),
         "(5) - Too many fields 24587 > 24586"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> errors;
        // The same data set is opened for each case, so a refusal must leave it fit for the next
        // Open.
        EXPECT_FALSE(OpenBytes(c.file, &errors));
        // Comparing the whole list demands exactly one error line per refused file.
        EXPECT_EQ(errors, std::vector<std::string>{"CCalibDataSet::ReadFromFile" + c.error});
    }
}

// 24585 tabs separate 24586 fields, which is the limit itself; one more tab is the refused case of
// the test above.
TEST_F(CalibTextFile, ARowOfTheMostFieldsAllowedIsRead)
{
    ASSERT_TRUE(OpenBytes(DataSetFile("", std::string("0") + std::string(24585, '\t') + "1")));
    EXPECT_EQ(set.GetNbScanLines(-1, -1), 1u);
}

// The file is open for writing here, so unchanged bytes show that the storage value is checked
// before the file is cut.
TEST_F(CalibTextFile, AWrongStorageChoiceLeavesTheFileWhole)
{
    const std::string path = PathOf("sample.calib");
    const std::string before = WriteSample(path);
    ASSERT_TRUE(set.Open(path, false, false, true));
    testsupport::GlobalLogCapture capture;
    EXPECT_EQ(set.WriteToFile(3, false), kUnknownError);
    EXPECT_EQ(ReadFileBytes(path), before);
    const std::vector<std::string> errors = ErrorLines(capture);
    // Stops the test if the count differs, because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("CCalibDataSet::WriteToFile("), std::string::npos);
    EXPECT_NE(errors[0].find(") - Unsupported value 3"), std::string::npos);
}

TEST_F(CalibTextFile, WritingFailuresAreReported)
{
    const std::string path = PathOf("sample.calib");
    const std::string before = WriteSample(path);

    // A file opened read-only cannot be cut.
    ASSERT_TRUE(set.Open(path, true, false, true));
    EXPECT_EQ(set.WriteToFile(CALIB_STORAGE_TEXT, false), kUnknownError);
    EXPECT_EQ(ReadFileBytes(path), before);

    // A text body of more encoders than a row records.
    ASSERT_TRUE(set.Open(path, false, false, true));
    // Changed in memory after a good Open, because a file with 9 encoders would already be refused
    // when read.
    set.m_Vars.SetInt("Nb encoders", 9);
    testsupport::GlobalLogCapture capture;
    EXPECT_EQ(set.WriteToFile(CALIB_STORAGE_TEXT, false), kUnknownError);
    // One matching line is enough, so other errors may be logged beside it.
    bool logged = false;
    for (const std::string& error : ErrorLines(capture))
        logged = logged || error.find("Unsupported number of encoders 9") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace
