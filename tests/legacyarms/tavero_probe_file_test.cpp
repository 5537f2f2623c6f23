// Keyword probe files: golden files from the writers, the readers' keyword rules
// and the probe memory image converter.

#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "legacyarms/tavero.h"
#include "tests/support/temp_folder.h"

namespace {

// Reads in binary so that \r\n line ends survive for the golden comparisons. A file that cannot be
// opened gives an empty string.
std::string ReadRaw(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The temporary stream closes at the end of the statement, so a reader called next sees the whole
// file.
void WriteRaw(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Puts a \r before each \n, so "a\nb" becomes "a\r\nb". Pass bare \n only: text that already has
// \r\n would come out with \r\r\n.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Sets just the four fields the writers' tests vary and leaves the others at the struct's
// defaults. At most 31 characters of the name are copied; strncpy fills the rest of those 31 bytes
// with zeros.
sTaveroProbeHeader Header(uint8_t type, const char* name, uint8_t pcod, uint8_t ploc)
{
    sTaveroProbeHeader header;
    header.Type = type;
    std::strncpy(header.Description.data(), name, 31);
    header.PCOD = pcod;
    header.PLOC = ploc;
    return header;
}

// Each test gets its own fixture object and so its own m_folder. The CTavero functions tested here
// are called without an object, so a file path and plain structs are all the set-up they need.
class TaveroProbeFileTest : public ::testing::Test {
protected:
    // Only builds a path and creates nothing, which lets tests name files that must not exist.
    std::string PathOf(const std::string& name) const { return (m_folder.Path() / name).string(); }
    // Takes text with bare \n, stores it with \r\n as the writers do, and returns the path so that
    // the call can sit inside a reader's argument list.
    std::string WriteFile(const std::string& name, const std::string& text) const
    {
        WriteRaw(m_folder.Path() / name, WithCrLf(text));
        return PathOf(name);
    }
    testsupport::TempFolder m_folder{"tavero-probe"};
};

// Kept with bare \n and passed through WithCrLf before comparing. Numbers are padded to 17
// characters with 14 decimals, so 1 gets a second blank in front and 100.5 does not. PLOC is the
// exception with six decimals.
const char* const kContactGolden =
    "Serial Number :\n"
    "Result=  0.0123\n"
    "probe one\n"
    "$$\n"
    "NAME BALL PROBE 6MM\n"
    "BALL 6\n"
    "PCOD 0  1.00000000000000\n"
    "PLOC 0  1.000000\n"
    "PDIA 1  6.00000000000000\n"
    "PLTH 1 100.50000000000000\n"
    "PTMX 1  0.50000000000000\n"
    "PTMY 1 -0.25000000000000\n";

TEST_F(TaveroProbeFileTest, ContactFileIsWrittenAsGoldenAndReadBack)
{
    const std::string path = PathOf("probe.1");
    const sContactProbeValues values{.Dx = 0.5f, .Dy = -0.25f, .Dz = 100.5f, .Diameter = 6};
    ASSERT_TRUE(CTavero::WriteContactProbeFile(path, "probe one\n", 0.0123,
                                               Header(kTaveroProbeTypeBall, "BALL PROBE 6MM", 1, 1), values));
    EXPECT_EQ(ReadRaw(path), WithCrLf(kContactGolden));

    sTaveroProbeHeader header{};
    double result = 0;
    // Starts with text so that the empty string expected below proves the reader clears it when
    // the file has no LastCal line.
    std::string lastCal = "x";
    ASSERT_TRUE(CTavero::ReadProbeResult(path, header, result, lastCal));
    EXPECT_DOUBLE_EQ(result, 0.0123);
    EXPECT_EQ(lastCal, "");
    EXPECT_STREQ(header.Description.data(), "BALL PROBE 6MM");
    EXPECT_EQ(header.valid, 1);
    EXPECT_EQ(header.Version, 1);
    EXPECT_EQ(header.Type, kTaveroProbeTypeBall);
    EXPECT_EQ(header.ProbeManagementCategory, 0);
    // The reader derives this from the probe type: 0x20 for a ball, 0x21 for a touch trigger and
    // 0x23 for a beam.
    EXPECT_EQ(header.EventManagement, 0x20);
    EXPECT_EQ(header.NumberOfDataPerEvent, 8);
    EXPECT_EQ(header.PCOD, 1);
    EXPECT_EQ(header.PLOC, 1);

    // The values make a full round trip: PTMX to Dx, PTMY to Dy, PLTH to Dz and PDIA to Diameter.
    sContactProbeValues read{};
    ASSERT_TRUE(CTavero::ReadContactProbeValues(path, read));
    EXPECT_FLOAT_EQ(read.Dx, 0.5f);
    EXPECT_FLOAT_EQ(read.Dy, -0.25f);
    EXPECT_FLOAT_EQ(read.Dz, 100.5f);
    EXPECT_FLOAT_EQ(read.Diameter, 6);
}

TEST_F(TaveroProbeFileTest, NonContactFileIsWrittenAsGoldenAndReadBack)
{
    const std::string path = PathOf("probe.12345");
    // Just five fields are set, each to a different number, so a value written under the wrong
    // keyword shows up against the zeros in the golden text.
    sNonContactProbeValues values{};
    values.Dz = 150;
    values.B1RX = 1.5f;
    values.B2RX = -2.5f;
    values.B1MZ = 0.125f;
    values.BDiameter = 16;
    ASSERT_TRUE(CTavero::WriteNonContactProbeFile(path, "", -1, Header(kTaveroProbeTypeBeam, "NC TUBE", 7, 2),
                                                  values));
    // An empty comment leaves a blank line before $$ here, while the contact writer leaves the
    // line out. The result of -1 is written as well.
    EXPECT_EQ(ReadRaw(path), WithCrLf("Result= -1.0000\n"
                                      "\n"
                                      "$$\n"
                                      "NAME NC TUBE\n"
                                      "BEAM 16\n"
                                      "PCOD 0  7.00000000000000\n"
                                      "PLOC 0  2.000000\n"
                                      "PLTH 1 150.00000000000000\n"
                                      "B1MX 1  0.00000000000000\n"
                                      "B2MX 1  0.00000000000000\n"
                                      "B1MY 1  0.00000000000000\n"
                                      "B2MY 1  0.00000000000000\n"
                                      "B1MZ 1  0.12500000000000\n"
                                      "B2MZ 1  0.00000000000000\n"
                                      "B1RX 1  1.50000000000000\n"
                                      "B2RX 1 -2.50000000000000\n"
                                      "B1RY 1  0.00000000000000\n"
                                      "B2RY 1  0.00000000000000\n"
                                      "B1RZ 1  0.00000000000000\n"
                                      "B2RZ 1  0.00000000000000\n"
                                      "BMDR 1 16.00000000000000\n"));

    sTaveroProbeHeader header{};
    double result = 0;
    std::string lastCal;
    ASSERT_TRUE(CTavero::ReadProbeResult(path, header, result, lastCal));
    EXPECT_DOUBLE_EQ(result, -1);
    EXPECT_EQ(header.Type, kTaveroProbeTypeBeam);
    EXPECT_EQ(header.ProbeManagementCategory, 1);
    EXPECT_EQ(header.EventManagement, 0x23);
    EXPECT_EQ(header.NumberOfDataPerEvent, 1);

    sNonContactProbeValues read{};
    ASSERT_TRUE(CTavero::ReadNonContactProbeValues(path, read));
    EXPECT_FLOAT_EQ(read.Dz, 150);
    EXPECT_FLOAT_EQ(read.B1RX, 1.5f);
    EXPECT_FLOAT_EQ(read.B2RX, -2.5f);
    EXPECT_FLOAT_EQ(read.B1MZ, 0.125f);
    EXPECT_FLOAT_EQ(read.BDiameter, 16);
}

TEST_F(TaveroProbeFileTest, ContactFileWithoutResultOrCommentHasNeitherLine)
{
    const std::string path = PathOf("probe.2");
    ASSERT_TRUE(
        CTavero::WriteContactProbeFile(path, "", 0, Header(kTaveroProbeTypeTouchTrigger, "TT", 3, 4), {}));
    const std::string raw = ReadRaw(path);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // ignores the value lines that follow.
    EXPECT_EQ(raw.rfind(WithCrLf("Serial Number :\n$$\nNAME TT\nTRIGGER-OFF 6\n"), 0), 0u) << raw;
    sTaveroProbeHeader header{};
    double result = 0;
    std::string lastCal;
    ASSERT_TRUE(CTavero::ReadProbeResult(path, header, result, lastCal));
    // A result of 0 does not survive the round trip: the writer omits the line, and the reader
    // gives -1 when there is none.
    EXPECT_DOUBLE_EQ(result, -1);
    EXPECT_EQ(header.EventManagement, 0x21);
}

TEST_F(TaveroProbeFileTest, WriterThatCannotCreateItsFileFails)
{
    // The folder does not exist, so opening the file fails. The check below makes sure the writer
    // did not create the folder on the way.
    EXPECT_FALSE(CTavero::WriteContactProbeFile(PathOf("missing/probe.1"), "", 1, {}, {}));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "missing"));
}

TEST_F(TaveroProbeFileTest, ResultLineValueIsTheTextAfterTheLastBlank)
{
    struct Case {
        const char* line;
        double result;
    };
    // The number is whatever follows the last blank. With none, as in "Result=100.0000", or with
    // blanks at the end, nothing usable is left and the result is 0. The writers pad to eight
    // characters, so -1.0000 gets its one blank, but 100.0000 would fill the width and get none.
    const Case kCases[] = {
        {"Result= -1.0000", -1},  {"Result=100.0000", 0},   {"Result=-10.0000", 0},
        {"Result=  2.5000  ", 0}, {"Result=  2.5000", 2.5},
    };
    for (const Case& c : kCases) {
        const std::string path =
            WriteFile("probe.1", std::string(c.line) + "\nLastCal=12/01/26\n$$\nNAME P\n");
        sTaveroProbeHeader header{};
        double result = 0;
        std::string lastCal;
        ASSERT_TRUE(CTavero::ReadProbeResult(path, header, result, lastCal)) << c.line;
        EXPECT_DOUBLE_EQ(result, c.result) << c.line;
        // The whole line comes back, upper-cased and with its \n, but without the \r that
        // WriteFile put into the file.
        EXPECT_EQ(lastCal, "LASTCAL=12/01/26\n") << c.line;
    }
}

TEST_F(TaveroProbeFileTest, NameIsUpperCasedAndTrimmedAndAnEmptyNameIsCorrupt)
{
    sTaveroProbeHeader header{};
    ASSERT_TRUE(CTavero::ReadProbeHeader(WriteFile("probe.1", "$$\nName  Ball Probe\nBALL 6\n"), header));
    EXPECT_STREQ(header.Description.data(), "BALL PROBE");
    // A bare keyword and a keyword followed only by blanks both count as an empty name, which
    // makes the read fail; leaving NAME out altogether is allowed and gives a default name.
    EXPECT_FALSE(CTavero::ReadProbeHeader(WriteFile("probe.1", "$$\nNAME\nBALL 6\n"), header));
    EXPECT_FALSE(CTavero::ReadProbeHeader(WriteFile("probe.1", "$$\nNAME   \nBALL 6\n"), header));
}

TEST_F(TaveroProbeFileTest, UnnamedProbesTakeTheirTypesDefaultName)
{
    struct Case {
        const char* typeLine;
        uint8_t type;
        const char* name;
        uint8_t event;
    };
    // Default names keep their mixed case, unlike names read from a file. The last row has no type
    // keyword: the type is none, the name empty and the event value 0, yet the header is still
    // valid.
    const Case kCases[] = {
        {"BALL 6", kTaveroProbeTypeBall, "Ball Probe", 0x20},
        {"BEAM 16", kTaveroProbeTypeBeam, "NC Probe", 0x23},
        {"TRIGGER-OFF 6", kTaveroProbeTypeTouchTrigger, "Touch Trigger Probe", 0x21},
        {"PLTH 1 5", kTaveroProbeTypeNone, "", 0},
    };
    for (const Case& c : kCases) {
        sTaveroProbeHeader header{};
        ASSERT_TRUE(
            CTavero::ReadProbeHeader(WriteFile("Probe.3", std::string("$$\n") + c.typeLine + "\n"), header));
        EXPECT_EQ(header.Type, c.type) << c.typeLine;
        EXPECT_STREQ(header.Description.data(), c.name) << c.typeLine;
        EXPECT_EQ(header.EventManagement, c.event) << c.typeLine;
        EXPECT_EQ(header.valid, 1);
    }
}

TEST_F(TaveroProbeFileTest, HeaderReaderNeedsAProbeFileNameAndAReadableFile)
{
    sTaveroProbeHeader header{};
    // The content is good, so only the file name can cause the refusal. The prefix is matched
    // without regard to case, as PROBE.123 below shows.
    EXPECT_FALSE(CTavero::ReadProbeHeader(WriteFile("tip.1", "$$\nBALL 6\n"), header));
    EXPECT_FALSE(CTavero::ReadProbeHeader(PathOf("probe.9"), header));
    ASSERT_TRUE(
        CTavero::ReadProbeHeader(WriteFile("PROBE.123", "$$\nBALL 6\nPCOD 0 300\nPLOC 0 2.9\n"), header));
    // This file holds a ball probe, so category 1 is not tied to the beam type.
    EXPECT_EQ(header.ProbeManagementCategory, 1);
    // PCOD is stored in one byte, so 300 keeps only its low eight bits, 44. PLOC is cut and not
    // rounded: 2.9 gives 2.
    EXPECT_EQ(header.PCOD, 300 & 0xFF);
    EXPECT_EQ(header.PLOC, 2);
}

TEST_F(TaveroProbeFileTest, ValueWithTrailingBlanksReadsAsZero)
{
    sContactProbeValues values{.Dx = 9};
    ASSERT_TRUE(CTavero::ReadContactProbeValues(WriteFile("probe.1", "PLTH 1 5.0  \nPTMY 1 2\n"), values));
    // As with the result line, the text after the last blank is empty here, so "5.0  " reads as 0
    // and not as 5.
    EXPECT_EQ(values.Dz, 0);
    EXPECT_EQ(values.Dy, 2);
    EXPECT_EQ(values.Dx, 9);  // not in the file: kept
}

TEST_F(TaveroProbeFileTest, LinesAreReadInPiecesOf255Characters)
{
    // The second piece of the long line holds "PLTH"; the first piece is a PTMX line.
    const std::string line = "PTMX 1 1.0" + std::string(245, 'C') + "PLTH 1 4.0";
    sContactProbeValues values{};
    ASSERT_TRUE(CTavero::ReadContactProbeValues(WriteFile("probe.1", line + "\n"), values));
    EXPECT_EQ(values.Dx, 1);
    EXPECT_EQ(values.Dz, 4);
}

TEST(TaveroProbeText, KeywordTextNeedsPcodAndPlthAsWritten)
{
    // Both keywords must be present in capitals; the file readers, by contrast, accept "Name" in
    // mixed case.
    EXPECT_TRUE(CTavero::IsKeywordProbeText("$$\nPCOD 0 1\nPLTH 1 2\n"));
    EXPECT_FALSE(CTavero::IsKeywordProbeText("$$\npcod 0 1\nplth 1 2\n"));
    EXPECT_FALSE(CTavero::IsKeywordProbeText("PCOD 0 1\n"));
}

// CRC-16 with polynomial 0x1021 and register 0xFFFF over the bytes and two zero
// bytes, bit by bit.
uint16_t AugmentedCrc(const uint8_t* bytes, std::size_t count)
{
    uint16_t crc = 0xFFFF;
    auto feed = [&crc](uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            // The top bit must be saved before the shift pushes it out, since it decides whether
            // the polynomial is applied. Feeding a 0 bit into 0xFFFF gives 0xFFFE, and the XOR
            // with 0x1021 then makes it 0xEFDF.
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<uint16_t>(crc << 1 | ((byte >> bit) & 1));
            if (top) crc ^= 0x1021;
        }
    };
    for (std::size_t i = 0; i < count; ++i) feed(bytes[i]);
    // Message bits enter at the low end of the register, so 16 more zero bits are needed to move
    // the last two bytes through it.
    feed(0);
    feed(0);
    return crc;
}

// Builds a probe memory image from zeroed bytes. The version is at 32 and the type at 33, where 0
// is ball, 1 beam and 2 touch trigger. Fill in the fields first and call Sealed last, because its
// checksum covers them.
struct ProbeImage {
    TaveroProbeMemory bytes{};
    explicit ProbeImage(uint8_t version, uint8_t type) { bytes[32] = version, bytes[33] = type; }
    // Stores the float's bits lowest byte first: 0.5f is 0x3F000000 and becomes 00 00 00 3F.
    void Real(std::size_t offset, float value)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    // Writes the header: format 2 at byte 0, the length in bytes 1 to 4 and the checksum in 5 and
    // 6, low byte first. The checksum runs from byte 32, so the default length of 100 covers bytes
    // 32 to 131.
    TaveroProbeMemory Sealed(uint32_t length = 100)
    {
        bytes[0] = 2;
        for (int i = 0; i < 4; ++i) bytes[1 + i] = static_cast<uint8_t>(length >> (8 * i));
        // The cap stops the checksum at byte 511 even when a test asks for a length of 481, while
        // the header still states the excessive length.
        const uint16_t crc = AugmentedCrc(&bytes[32], std::min<uint32_t>(length, 480));
        bytes[5] = static_cast<uint8_t>(crc), bytes[6] = static_cast<uint8_t>(crc >> 8);
        return bytes;
    }
};

TEST(TaveroProbeMemory, VersionZeroBallProbeGivesItsText)
{
    // In a version 0 image the four floats start at byte 39, and PCOD and PLOC come out as 1
    // although the test sets no byte for them.
    ProbeImage image(0, 0);
    image.Real(39, 0.5f);     // PTMX
    image.Real(43, -1.0f);    // PTMY
    image.Real(47, 120.25f);  // PLTH
    image.Real(51, 6.0f);     // PDIA
    std::string text;
    ASSERT_TRUE(CTavero::ProbeRecordToProbeFile(image.Sealed(), text));
    EXPECT_EQ(text,
              "MODEL - \n$$\nBALL 6\nPCOD 0 1.000000\nPLOC 0 1.000000\nPLTH 1 120.250000\n"
              "PDIA 1 6.000000\nPTMX 1 0.500000\nPTMY 1 -1.000000\n");
}

TEST(TaveroProbeMemory, ModelCodesMarkersAndDirectionOfANewerBallProbe)
{
    ProbeImage image(1, 0);
    // From version 1 on, byte 39 starts the model text. No terminator is copied; the zeroed bytes
    // behind it end the text.
    std::memcpy(&image.bytes[39], "TP-6", 4);
    image.bytes[71] = 3;
    // 0xC5 is binary 1100 0101: the low bits give PCOD 5, and the two top bits add the CUSTOM and
    // LastCal= lines.
    image.bytes[72] = 0xC5;  // code 5, custom, last calibration
    image.Real(85, 6.0f);    // PDIA
    image.Real(89, 2.5f);    // PDIR
    std::string text;
    ASSERT_TRUE(CTavero::ProbeRecordToProbeFile(image.Sealed(), text));
    // The keyword is now BALL 7, where the version 0 image gave BALL 6, and PDIR is added as the
    // last line.
    EXPECT_EQ(text,
              "MODEL - TP-6\nCUSTOM\nLastCal=\n$$\nBALL 7\nPCOD 0 5.000000\nPLOC 0 3.000000\n"
              "PLTH 1 0.000000\nPDIA 1 6.000000\nPTMX 1 0.000000\nPTMY 1 0.000000\nPDIR 0 2.500000\n");
}

TEST(TaveroProbeMemory, TouchTriggerWithoutDiameterAndBeamProbe)
{
    ProbeImage trigger(1, 2);
    trigger.bytes[71] = 1, trigger.bytes[72] = 2;
    // The float at byte 89 depends on the type: PEDG for a touch trigger, PDIR for a ball.
    trigger.Real(89, 0.75f);  // PEDG
    std::string text;
    ASSERT_TRUE(CTavero::ProbeRecordToProbeFile(trigger.Sealed(), text));
    // With no diameter set, the first number on the PDIA line is 0 instead of 1.
    EXPECT_EQ(text,
              "MODEL - \n$$\nTRIGGER-OFF 6\nPCOD 0 2.000000\nPLOC 0 1.000000\nPLTH 1 0.000000\n"
              "PDIA 0 0.000000\nPTMX 1 0.000000\nPTMY 1 0.000000\nPEDG 0 0.750000\n");

    ProbeImage beam(1, 1);
    beam.bytes[71] = 2, beam.bytes[72] = 9;
    beam.Real(73, 150.0f);
    beam.Real(77, 1.5f);
    beam.Real(81, -1.5f);
    ASSERT_TRUE(CTavero::ProbeRecordToProbeFile(beam.Sealed(), text));
    // Only PLTH, B1RX and B2RX come from the image. The other beam lines are expected with two
    // blanks and "0.0", not with six decimals. The text also replaces what the trigger probe left
    // in the same string.
    EXPECT_EQ(text,
              "MODEL - \n$$\nBEAM 16\nPCOD 0 9.000000\nPLOC 0 2.000000\nPLTH 1 150.000000\n"
              "B1MX 1  0.0\nB2MX 1  0.0\nB1MY 1  0.0\nB2MY 1  0.0\nB1MZ 1  0.0\nB2MZ 1  0.0\n"
              "B1RX 1 1.500000\nB2RX 1 -1.500000\n"
              "B1RY 1  0.0\nB2RY 1  0.0\nB1RZ 1  0.0\nB2RZ 1  0.0\nBMDR 1  0.0\n");
    EXPECT_TRUE(CTavero::IsKeywordProbeText(text));
}

TEST(TaveroProbeMemory, BadImagesConvertToNothing)
{
    std::string text;
    TaveroProbeMemory wrongFormat = ProbeImage(0, 0).Sealed();
    // Byte 0 is outside the checksummed range, so the checksum still matches and the format byte
    // alone causes the refusal.
    wrongFormat[0] = 1;
    EXPECT_FALSE(CTavero::ProbeRecordToProbeFile(wrongFormat, text));
    // A pair at the limit: length 481 is refused and 480 accepted, both with the checksum taken
    // over the same 480 bytes.
    EXPECT_FALSE(CTavero::ProbeRecordToProbeFile(ProbeImage(0, 0).Sealed(481), text));
    EXPECT_TRUE(CTavero::ProbeRecordToProbeFile(ProbeImage(0, 0).Sealed(480), text));
    TaveroProbeMemory wrongCrc = ProbeImage(0, 0).Sealed();
    // Byte 40 is inside the checksummed range, so flipping one bit after sealing breaks the match.
    wrongCrc[40] ^= 1;
    EXPECT_FALSE(CTavero::ProbeRecordToProbeFile(wrongCrc, text));
}

}  // namespace
