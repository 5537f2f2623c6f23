// Probe list entries read from keyword probe files, and probe files written from
// the probe component of new specs.

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/error_raising.h"
#include "platform/text.h"
#include "tests/legacyarms/tavero_fixture.h"

namespace {

// The fixture adds two byte-exact file helpers to the base fixture. Tests lay a probe file under
// the suite's armdata folder, or let a mover write one, then compare entries or raw bytes. The
// wide reader is called without an object, while the narrow one runs on a mover and leaves the
// last name and calibration value there to be checked.
class TaveroProbeEntryTest : public taverotest::TaveroTest {
protected:
    // Binary mode keeps each \r\n or \n just as the test spelled it. The temporary stream closes
    // at the end of its statement, so the file is complete before its path is returned. An
    // existing file of the same name is replaced.
    std::string Probe(const std::string& name, const std::string& text)
    {
        std::ofstream(suite / "armdata" / name, std::ios::binary) << text;
        return (suite / "armdata" / name).string();
    }
    std::string RawOf(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
};

// The length counts char16_t units, not bytes; as_bytes doubles it. Comparing an 18-unit field
// with "12" passes only if the returned text stops before the unused units.
std::string WideText(const char16_t* field, std::size_t units)
{
    return platform::ReadUtf16Field(std::as_bytes(std::span<const char16_t>(field, units)));
}

TEST_F(TaveroProbeEntryTest, BothEntriesHoldTheFilesFields)
{
    // The file extension and PCOD are both 12, so the id checks below hold whichever of the two an
    // id is taken from.
    const std::string path =
        Probe("Probe.12",
              "Serial Number :\r\nResult=  0.0250\r\n$$\r\nNAME  Tube twelve\r\nBEAM 16\r\n"
              "PCOD 0 12.0\r\nPLOC 0 1.0\r\nPLTH 1 150.5\r\nB1RX 1 1.5\r\nB2RX 1 2.5\r\n"
              "BMDR 1 12\r\nPTMX 1 0.25\r\nPTMY 1 -0.5\r\n");
    // 1247653230 seconds is 2009-07-15 10:20:30 UTC. It is set as the file's write time before
    // either reader runs, because the entry's modified time is checked against it at the end.
    const auto written =
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1247653230}});
    std::filesystem::last_write_time(path, written);
    auto mover = MakeMover();

    sTaveroProbeEntryW wide = PreparedProbeEntryW();
    ASSERT_TRUE(CTavero::ReadProbeEntryW(path, wide));
    sTaveroProbeEntryA narrow = PreparedProbeEntryA();
    ASSERT_TRUE(mover->ReadProbeEntryA(path, narrow));

    EXPECT_EQ(WideText(wide.wszIdText, 18), "12");
    EXPECT_STREQ(narrow.szIdText, "12");
    // Both readers upper-case the name and drop the two blanks after the keyword: "NAME  Tube
    // twelve" becomes "TUBE TWELVE".
    EXPECT_EQ(WideText(wide.Info.wszProbeName, 81), "TUBE TWELVE");
    EXPECT_STREQ(narrow.Info.szProbeName, "TUBE TWELVE");
    // These two values belong to the mover and are set by the narrow read, so they must be checked
    // after it.
    EXPECT_EQ(mover->LastProbeName(), "TUBE TWELVE");
    EXPECT_DOUBLE_EQ(mover->LastCalibrationValue(), 0.025);
    // BMDR supplies the diameter of this beam probe. The loop goes over pointers so that one check
    // covers both entries.
    for (const auto* info : {&wide.Info.dDiameter, &narrow.Info.dDiameter}) EXPECT_DOUBLE_EQ(*info, 12);
    // The unary plus makes a copy, so the macro binds its reference to a temporary and not to the
    // struct's own field.
    EXPECT_EQ(+wide.Info.qwProbeId, 12u);
    EXPECT_EQ(+narrow.Info.qwProbeId, 12u);
    EXPECT_EQ(+wide.Info.nProbeType, 1);
    EXPECT_EQ(+narrow.Info.nProbeType, 1);
    // PLTH ends up in dSecondValue. From here on most values are checked in only one of the
    // entries, B1RX and PTMX in the wide one, B2RX and PTMY in the narrow one.
    EXPECT_DOUBLE_EQ(wide.Info.dSecondValue, 150.5);
    EXPECT_EQ(+wide.Info.dwModelByte1, 1u);
    EXPECT_DOUBLE_EQ(wide.Info.dModelValue7, 1.5);
    EXPECT_DOUBLE_EQ(narrow.Info.dModelValue8, 2.5);
    EXPECT_DOUBLE_EQ(wide.Info.dMoverValues[0], 0.25);
    EXPECT_DOUBLE_EQ(narrow.Info.dMoverValues[1], -0.5);
    // The entry carries the result in single precision inside dwProbeWord, hence the float
    // comparison, while the mover keeps it as a double.
    EXPECT_FLOAT_EQ(taveroentry::GetResult(wide.Info.dwProbeWord), 0.025f);
    EXPECT_EQ(+wide.Info.nProbeWord2, -1);
    EXPECT_EQ(+narrow.Info.nScannerModel, -1);
    platform::SystemTime created, modified;
    taveroentry::GetTimes(narrow.Info.btProbeBlock, created, modified);
    // Only the modified time is compared, down to the minute, since the test sets nothing but the
    // last write time.
    EXPECT_EQ((std::array{modified.wYear, modified.wMonth, modified.wDay, modified.wHour, modified.wMinute}),
              (std::array<uint16_t, 5>{2009, 7, 15, 10, 20}));
}

TEST_F(TaveroProbeEntryTest, DefaultNamesResultsAndTypeOrder)
{
    // A row with read false still expects a name, types and a result: the readers fill the entry
    // first and refuse it through the return value.
    struct Case {
        const char* text;
        bool read;
        const char* name;
        int32_t wideType, narrowType;
        double result;
    };
    // Without a NAME line the type's default name is used in mixed case, not upper-cased. A file
    // with no Result line gives -1, the same as a written -1.0000, while a Result line whose
    // number has no blank before it gives 0.
    const Case cases[] = {
        {"BEAM 16\nPCOD 0 3\n", true, "Non Contract Tube Probe", 1, 1, -1},
        {"BALL 6\nPCOD 0 3\n", true, "Ball Probe", 2, 2, -1},
        {"TRIGGER-OFF 6\nPCOD 0 3\n", true, "Touch Trigger Probe", 10, 10, -1},
        {"NAME X\nTRIGGER-OFF BEAM\nPCOD 0 3\n", true, "X", 10, 1, -1},  // each reader's own keyword order
        {"Result=-10.0000\nBALL 6\nPCOD 0 3\n", true, "Ball Probe", 2, 2, 0},  // no blank: no value
        {"Result= -1.0000\nBALL 6\nPCOD 0 3\n", true, "Ball Probe", 2, 2, -1},
        {"BALL 6\nPCOD 0 0\n", false, "Ball Probe", 2, 2, -1},  // probe code 0: never listed
        {"BALL 6\n", false, "Ball Probe", 2, 2, -1},
    };
    // One mover serves all rows, so its calibration value has to be set anew by each read: it goes
    // from -1 to 0 at the fifth row and back to -1 at the sixth.
    auto mover = MakeMover();
    for (const Case& c : cases) {
        const std::string path = Probe("probe.3", c.text);
        // The same path is rewritten for each row, and both entries are prepared afresh so that
        // nothing from the previous row can satisfy a check.
        sTaveroProbeEntryW wide = PreparedProbeEntryW();
        sTaveroProbeEntryA narrow = PreparedProbeEntryA();
        EXPECT_EQ(CTavero::ReadProbeEntryW(path, wide), c.read) << c.text;
        EXPECT_EQ(mover->ReadProbeEntryA(path, narrow), c.read) << c.text;
        EXPECT_EQ(WideText(wide.Info.wszProbeName, 81), c.name) << c.text;
        EXPECT_STREQ(narrow.Info.szProbeName, c.name) << c.text;
        EXPECT_EQ(+wide.Info.nProbeType, c.wideType) << c.text;
        EXPECT_EQ(+narrow.Info.nProbeType, c.narrowType) << c.text;
        EXPECT_FLOAT_EQ(taveroentry::GetResult(wide.Info.dwProbeWord), static_cast<float>(c.result))
            << c.text;
        EXPECT_DOUBLE_EQ(mover->LastCalibrationValue(), c.result) << c.text;
    }
}

TEST_F(TaveroProbeEntryTest, AnEmptyNameIsACorruptFileAndAMissingFileIsNotRead)
{
    const std::string path = Probe("probe.4", "NAME\nBALL 6\nPCOD 0 4\n");
    sTaveroProbeEntryW wide = PreparedProbeEntryW();
    try {
        CTavero::ReadProbeEntryW(path, wide);
        // Reached only if the reader returns normally. A NAME line without text must raise with
        // the full path in the message, whereas the absent probe.5 below just gives false.
        ADD_FAILURE() << "nothing raised";
    } catch (const cRaisedError& error) {
        EXPECT_EQ(std::string(error.what()), "Probe file is corrupt: " + path);
    }
    EXPECT_FALSE(CTavero::ReadProbeEntryW((suite / "armdata" / "probe.5").string(), wide));
}

// An integer keyword whose value no integer holds makes the file corrupt, for
// each reader of the keyword files.
TEST_F(TaveroProbeEntryTest, AnIntegerValueOutOfRangeIsACorruptFile)
{
    // 1e300, -1e19 and 9.3e18 lie outside the signed 64-bit range of about ±9.22e18, and inf and
    // nan have no integer value at all.
    for (const char* line : {"PLOC 0 1e300", "PCOD 0 -1e19", "PCOD 0 inf", "PLOC 0 nan", "PCOD 0 9.3e18"}) {
        // The PLOC rows have no PCOD line, which by itself would only make the reader return
        // false. The exception therefore shows that the range check comes before that decision.
        const std::string path = Probe("probe.4", std::string("NAME Four\nBALL 6\n") + line + "\n");
        sTaveroProbeEntryW wide = PreparedProbeEntryW();
        try {
            CTavero::ReadProbeEntryW(path, wide);
            ADD_FAILURE() << line << ": nothing raised";
        } catch (const cRaisedError& error) {
            EXPECT_EQ(std::string(error.what()), "Probe file is corrupt: " + path) << line;
        }
        sTaveroProbeHeader header{};
        // The header reader reports the same bad file by returning false instead of raising.
        EXPECT_FALSE(CTavero::ReadProbeHeader(path, header)) << line;
    }
    // The largest values an integer holds are read.
    const std::string path = Probe("probe.4", "NAME Four\nBALL 6\nPCOD 0 -9.2e18\nPLOC 0 2147483647\n");
    // PCOD -9.2e18 just fits 64 bits and is not zero, so the probe is listed; 2147483647 is the
    // largest 32-bit value.
    sTaveroProbeEntryW wide = PreparedProbeEntryW();
    EXPECT_TRUE(CTavero::ReadProbeEntryW(path, wide));
}

TEST_F(TaveroProbeEntryTest, FilesFromSpecsAreWrittenAsTheSuiteReadsThem)
{
    // This is the instant 1247653230 in milliseconds. With a zero offset the LastCal line gets the
    // UTC date as month, day and two-digit year, 07/15/09.
    clock.SetNow(1247653230000);  // 2009-07-15 UTC
    clock.SetUtcOffsetMinutes(0);
    auto mover = MakeMover();
    kinematics::SpecsComponent properties;
    // The newline has to vanish from the written name, or it would split the NAME line in two. The
    // writer keeps the letter case; upper-casing happens on reading.
    std::strcpy(properties.szName, "Ball 6\nmm");
    properties.fCalculationResult = 0.0125f;

    const std::string contact = (suite / "armdata" / "probe.7").string();
    // The 7 and the 1 come out as PCOD and PLOC. Dz becomes PLTH, Dx PTMX and Dy PTMY. The
    // diameter of 9 must not appear in the file.
    ASSERT_TRUE(mover->WriteContactProbeFileFromSpecs({.Dx = 0.5f, .Dy = -0.25f, .Dz = 100, .Diameter = 9},
                                                      properties, 2, 7, 1, contact));
    // The diameter is the current probe's, none here.
    EXPECT_EQ(RawOf(contact),
              "Serial Number :\r\nResult=  0.0125\r\nLastCal=07/15/09\r\n$$\r\nNAME Ball 6mm\r\n"
              "BALL 6\r\nPCOD 0  7.00000000000000\r\nPLOC 0  1.00000000000000\r\n"
              "PDIA 1  0.00000000000000\r\nPLTH 1 100.00000000000000\r\n"
              "PTMX 1  0.50000000000000\r\nPTMY 1 -0.25000000000000\r\n");

    const std::string beam = (suite / "armdata" / "probe.8").string();
    sNonContactProbeValues values;
    values.Dz = 150;
    values.B1RX = 1.5f;
    values.BDiameter = 16;
    properties.fCalculationResult = -1;
    ASSERT_TRUE(mover->WriteNonContactProbeFileFromSpecs(values, properties, 8, 0, beam));
    // Beam files have no serial number line, and a result of -1 is still written. PLOC has six
    // decimals here but fourteen in the contact file above, so the two formats can't be merged
    // without changing the bytes.
    EXPECT_EQ(RawOf(beam),
              "Result= -1.0000\r\nLastCal=07/15/09\r\n$$\r\nNAME Ball 6mm\r\nBEAM 16\r\n"
              "PCOD 0  8.00000000000000\r\nPLOC 0  0.000000\r\nPLTH 1 150.00000000000000\r\n"
              "B1MX 1  0.00000000000000\r\nB2MX 1  0.00000000000000\r\nB1MY 1  0.00000000000000\r\n"
              "B2MY 1  0.00000000000000\r\nB1MZ 1  0.00000000000000\r\nB2MZ 1  0.00000000000000\r\n"
              "B1RX 1  1.50000000000000\r\nB2RX 1  0.00000000000000\r\nB1RY 1  0.00000000000000\r\n"
              "B2RY 1  0.00000000000000\r\nB1RZ 1  0.00000000000000\r\nB2RZ 1  0.00000000000000\r\n"
              "BMDR 1 16.00000000000000\r\n");
    // The writer does not create folders: a path in a folder that does not exist gives false.
    EXPECT_FALSE(mover->WriteNonContactProbeFileFromSpecs(values, properties, 8, 0,
                                                          (suite / "missing" / "probe.8").string()));
}

}  // namespace
