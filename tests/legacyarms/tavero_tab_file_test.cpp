// Probe files in the tab format: golden files, the readers' key rules and the
// conversion of keyword files through private temporary files.

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "legacyarms/tavero.h"
#include "legacyarms/tavero_tab_files.h"
#include "platform/folders.h"
#include "tests/support/temp_folder.h"

namespace {

class TaveroTabFileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (m_folder.Path() / name).string(); }
    // Binary mode keeps the line endings of the test text. The file is closed before the path is
    // returned, so the caller can open it at once.
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_folder.Path() / name, std::ios::binary) << text;
        return PathOf(name);
    }
    static std::string Raw(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    testsupport::TempFolder m_folder{"tavero-tab"};
};

// The type is 0 for a contact probe and 1 for a non-contact one. DelayBetweenReadings is left at
// its default, which the golden texts show as 0.
sTaveroProbeHeader TabHeader(uint8_t type)
{
    sTaveroProbeHeader header;
    header.Version = 1;
    header.Type = type;
    header.ProbeManagementCategory = 0;
    header.EventManagement = 0x20;
    header.NumberOfDataPerEvent = 8;
    header.PCOD = 3;
    header.PLOC = 1;
    // Copies eight characters and the closing zero; Description has to hold at least nine.
    std::strcpy(header.Description.data(), "BALL 6MM");
    return header;
}

// Used by two tests: the direct writer and the conversion from a keyword file must both produce
// exactly these bytes. Header numbers are decimal, so the 0x20 of TabHeader appears as 32, and
// measures have six decimals.
const char* const kContactTab =
    "Version\t1\r\nType\t0\r\nProbeManagementCategory\t0\r\nEventManagement\t32\r\nNumberOfDataPerEvent\t8\r"
    "\n"
    "DelayBetweenReadings\t0\r\nPCOD\t3\r\nPLOC\t1\r\nDescription\tBALL 6MM\r\n"
    "Dx\t0.500000\r\nDy\t-0.250000\r\nDz\t100.000000\r\nDiameter\t6.000000\r\n";

TEST_F(TaveroTabFileTest, ContactTabFileIsWrittenAsGoldenAndReadBack)
{
    const std::string path = PathOf("probe.tab");
    ASSERT_TRUE(CTavero::WriteContactProbeTabFile(path, TabHeader(0),
                                                  {.Dx = 0.5f, .Dy = -0.25f, .Dz = 100, .Diameter = 6}));
    EXPECT_EQ(Raw(path), kContactTab);

    int32_t pcod = 0, ploc = 0;
    // Dx starts at 9, so the 0.5 found below can only come from the file.
    sContactProbeValues values{.Dx = 9};
    ASSERT_TRUE(CTavero::ReadContactProbeTabValues(path, '\t', pcod, ploc, values));
    EXPECT_EQ(pcod, 3);
    EXPECT_EQ(ploc, 1);
    EXPECT_FLOAT_EQ(values.Dx, 0.5f);
    EXPECT_FLOAT_EQ(values.Dy, -0.25f);
    EXPECT_FLOAT_EQ(values.Dz, 100);
    EXPECT_FLOAT_EQ(values.Diameter, 6);
}

TEST_F(TaveroTabFileTest, NonContactTabFileIsWrittenAsGoldenAndReadBack)
{
    const std::string path = PathOf("probe.tab");
    sNonContactProbeValues values;
    values.Dz = 150;
    values.B1RX = 1.5f;
    values.B2RZ = -2;
    values.BDiameter = 16;
    sTaveroProbeHeader header = TabHeader(1);
    ASSERT_TRUE(CTavero::WriteNonContactProbeTabFile(path, header, values));
    // Values that were not set are still written, as 0.000000, and the order of the lines is part
    // of the golden text: the B1 value comes before its B2 partner for each quantity.
    EXPECT_EQ(Raw(path),
              "Version\t1\r\nType\t1\r\nProbeManagementCategory\t0\r\nEventManagement\t32\r\nNumberOfDataPerE"
              "vent\t8\r\n"
              "DelayBetweenReadings\t0\r\nPCOD\t3\r\nPLOC\t1\r\nDescription\tBALL 6MM\r\n"
              "Dz\t150.000000\r\nB1RX\t1.500000\r\nB2RX\t0.000000\r\nB1MX\t0.000000\r\nB2MX\t0.000000\r\n"
              "B1MY\t0.000000\r\nB2MY\t0.000000\r\nB1MZ\t0.000000\r\nB2MZ\t0.000000\r\nB1RY\t0.000000\r\n"
              "B2RY\t0.000000\r\nB1RZ\t0.000000\r\nB2RZ\t-2.000000\r\nBDiameter\t16.000000\r\n");
    int32_t pcod = 0, ploc = 0;
    sNonContactProbeValues read;
    ASSERT_TRUE(CTavero::ReadNonContactProbeTabValues(path, '\t', pcod, ploc, read));
    EXPECT_FLOAT_EQ(read.Dz, 150);
    EXPECT_FLOAT_EQ(read.B1RX, 1.5f);
    EXPECT_FLOAT_EQ(read.B2RZ, -2);
    EXPECT_FLOAT_EQ(read.BDiameter, 16);
    // Reading fills in the values but leaves the structure's size at 60, which fits fourteen
    // four-byte values, 56, and four bytes for the size.
    EXPECT_EQ(read.size, 60u);
}

TEST_F(TaveroTabFileTest, KeysAreCaseSensitiveAndTheValueFollowsTheLastSeparator)
{
    struct Case {
        const char* line;
        float dx;
    };
    const Case cases[] = {
        {"Dx\t1.5\n", 1.5f},
        {"dx\t1.5\n", 0},         // keys keep their case, unlike the keyword files
        {"Dx\t7\t2.5\n", 2.5f},   // the text after the last separator
        {"  Dx\t3.5  \n", 3.5f},  // lines are trimmed
    };
    // The values are created anew for each case, so a line that is not recognised shows as 0 and
    // not as the number of the case before. Such a line is no failure: the reader still returns
    // true.
    for (const Case& c : cases) {
        const std::string path = Write("probe.tab", c.line);
        int32_t pcod = 0, ploc = 0;
        sContactProbeValues values;
        ASSERT_TRUE(CTavero::ReadContactProbeTabValues(path, '\t', pcod, ploc, values));
        EXPECT_FLOAT_EQ(values.Dx, c.dx) << c.line;
    }
    int32_t pcod = 0, ploc = 0;
    sContactProbeValues values;
    // Only a file that cannot be opened makes the reader fail here.
    EXPECT_FALSE(CTavero::ReadContactProbeTabValues(PathOf("none"), '\t', pcod, ploc, values));
}

TEST_F(TaveroTabFileTest, ConversionWritesAPrivateTemporaryFile)
{
    // The same probe as in kContactTab, written with keywords: PLTH 100 turns into Dz, PTMX and
    // PTMY into Dx and Dy, PDIA into Diameter, and the name is put into capitals. The header lines
    // have no counterpart here, so the conversion has to supply them.
    const std::string keyword =
        Write("probe.3",
              "Serial Number :\r\n$$\r\nNAME Ball 6mm\r\nBALL 6\r\nPCOD 0 3\r\nPLOC 0 1\r\n"
              "PDIA 1 6\r\nPLTH 1 100\r\nPTMX 1 0.5\r\nPTMY 1 -0.25\r\n");
    std::string tab;
    ASSERT_TRUE(CTavero::ConvertProbeFileToTabFile(keyword, tab));
    EXPECT_EQ(std::filesystem::path(tab).parent_path(), platform::RuntimeDir() / "tavero");
    EXPECT_EQ(Raw(tab), kContactTab);
    struct stat status {};
    ASSERT_EQ(stat(tab.c_str(), &status), 0);
    // The file is readable and writable by its owner alone. For the folder the mask 0077 checks
    // only that group and others have no rights.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(std::filesystem::path(tab).parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u);

    std::string second;
    ASSERT_TRUE(CTavero::ConvertProbeFileToTabFile(keyword, second));
    EXPECT_NE(second, tab);  // no fixed name
    {
        // The conversion leaves its file to the caller, and these guards delete it when they go
        // out of scope. The inner block ends their life before the checks that both files are
        // gone.
        const cTaveroTemporaryFile removeFirst(tab);
        const cTaveroTemporaryFile removeSecond(second);
    }
    EXPECT_FALSE(std::filesystem::exists(tab));
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(TaveroTabFileTest, AFileWithoutTypeConvertsToNothing)
{
    // There is neither a BALL nor a BEAM line, so the probe cannot be told to be contact or
    // non-contact.
    const std::string keyword = Write("probe.3", "$$\r\nNAME X\r\nPCOD 0 3\r\nPLTH 1 100\r\n");
    std::string tab = "unchanged";
    EXPECT_FALSE(CTavero::ConvertProbeFileToTabFile(keyword, tab));
    // On failure the output path keeps its old value, so a caller must go by the return value and
    // not by the string.
    EXPECT_EQ(tab, "unchanged");
    const std::filesystem::path folder = platform::RuntimeDir() / "tavero";
    // The folder may not exist yet, but if it does, it must be empty. This also relies on the
    // other tests here removing the files they convert.
    EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
    EXPECT_FALSE(CTavero::ConvertProbeFileToTabFile(PathOf("probe.9"), tab));
}

}  // namespace
