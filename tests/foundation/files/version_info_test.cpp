/*
 * Checks how version text, a packed 32-bit number and a pair of 32-bit halves convert into each
 * other, first on the free functions and then on cFileVersionInfo reading files from disk. The
 * fixture writes a small ELF file with one version record into a temporary folder, and the tests
 * open it by path and ask for the value in its different forms. The last test uses the default
 * constructor instead, so it needs the test program itself to carry a version record with the
 * expected values.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "foundation/files/file_version_info.h"
#include "foundation/text/version_text.h"
#include "tests/support/elf_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(VersionText, PackedFromDottedTexts)
{
    // Each part fills one byte, the first part highest. Commas and dots both separate, an empty or
    // missing part counts as zero, and a fifth part is ignored. A part keeps only its low 8 bits,
    // so 256 becomes 0 and "256.1" gives 0x00010000.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"4.1", 0x04010000},      {"1.2.3.4.5", 0x01020304}, {"", 0},
        {"4,1,0,12", 0x0401000C}, {"4..1", 0x04000100},      {"256.1", 0x00010000},
        {"1.3.3.0", 0x01030300},  {"4.1.", 0x04010000},
    };
    for (const auto& [text, packed] : cases) EXPECT_EQ(VersionTextToPacked(text), packed) << text;
}

TEST(VersionText, FileVersionToStringWritesFourParts)
{
    std::string text;
    // The low half is passed before the high half: 0x00040001 supplies "4.1" and 0x00000005
    // supplies "0.5".
    EXPECT_EQ(FileVersionToString(text, 0x00000005, 0x00040001), "4.1.0.5");
    EXPECT_EQ(FileVersionToString(text, 0xFFFF0002, 0x00000000), "0.0.65535.2");
}

TEST(VersionText, VersionPairTextDropsZeroTails)
{
    EXPECT_EQ(VersionPairToText({0x00040001, 0x00000000}), "4.1");
    EXPECT_EQ(VersionPairToText({0x00040001, 0x00020000}), "4.1.2");
    // Only zeros at the end are dropped; the zero before the 5 stays, or the 5 would move to the
    // third place.
    EXPECT_EQ(VersionPairToText({0x00040001, 0x00000005}), "4.1.0.5");
}

class FileVersionInfo : public ::testing::Test {
protected:
    std::string Module(const std::string& fileVersion, const std::string& translation = "040904b0")
    {
        // The counter gives each call its own file, so one test can hold several modules at once.
        const auto path = m_folder.Path() / ("module" + std::to_string(++m_count) + ".so");
        const std::string record = testsupport::VersionRecord({{"FileVersion", fileVersion}}, translation);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller opens the path.
        std::ofstream(path, std::ios::binary)
            << testsupport::BuildElfFile({{".kelt_version", 1, record}}).bytes;
        return path.string();
    }
    testsupport::TempFolder m_folder;
    int m_count = 0;
};

TEST_F(FileVersionInfo, VersionValuesAreParsedIntoNumbersAndText)
{
    struct Case {
        std::string value;
        bool complete;
        uint32_t packed;
        sVersion64 pair;
        std::string text;
    };
    // Pair parts keep 16 bits and packed parts 8: 70000 is 0x11170, so the pair holds 0x1170
    // (4464) and the packed number 0x70. In an incomplete value a part counts only once a
    // separator follows it, which is why "4.1" keeps just the 4.
    const std::vector<Case> cases = {
        {"4,1,0,12", true, 0x0401000C, {0x00040001, 0x0000000C}, "4.1.0.12"},
        {"4.1.0.0", true, 0x04010000, {0x00040001, 0x00000000}, "4.1"},
        {"4.1.2.0", true, 0x04010200, {0x00040001, 0x00020000}, "4.1.2"},
        {"300.70000.1.2", true, 0x2C700102, {0x012C1170, 0x00010002}, "300.4464.1.2"},
        // Incomplete values fail and keep the parts read so far.
        {"4.1", false, 0x04000000, {0x00040000, 0}, ""},
        {"4.1.2", false, 0x04010000, {0x00040001, 0}, ""},
        {"4.1.2.", false, 0x04010200, {0x00040001, 0x00020000}, ""},
    };
    for (const auto& c : cases) {
        const cFileVersionInfo info(Module(c.value));
        // The outputs start with junk to prove that a failing call overwrites them too.
        uint32_t packed = 0xDEAD;
        sVersion64 pair{0xDEAD, 0xBEEF};
        std::string text = "stale";
        EXPECT_EQ(info.GetPackedVersion("FileVersion", packed), c.complete) << c.value;
        EXPECT_EQ(packed, c.packed) << c.value;
        EXPECT_EQ(info.GetVersion64("FileVersion", pair), c.complete) << c.value;
        EXPECT_EQ(pair.dwHigh, c.pair.dwHigh) << c.value;
        EXPECT_EQ(pair.dwLow, c.pair.dwLow) << c.value;
        EXPECT_EQ(info.GetVersionText("FileVersion", text), c.complete) << c.value;
        EXPECT_EQ(text, c.text) << c.value;
    }
}

TEST_F(FileVersionInfo, ModulesWithoutARecordOrTableGiveFalse)
{
    const auto plain = m_folder.Path() / "plain.dll";
    std::ofstream(plain) << "no record";
    // Three different failures: a file that is not a module, a path that does not exist, and a
    // record built with an empty translation.
    for (const std::string& path :
         {plain.string(), (m_folder.Path() / "missing.dll").string(), Module("1.2.3.4", "")}) {
        const cFileVersionInfo info(path);
        std::string text = "stale";
        uint32_t packed = 7;
        EXPECT_FALSE(info.GetStringValue("FileVersion", text)) << path;
        EXPECT_EQ(text, "");
        EXPECT_FALSE(info.GetVersionText("FileVersion", text)) << path;
        EXPECT_FALSE(info.GetPackedVersion("FileVersion", packed)) << path;
        EXPECT_EQ(packed, 0u);
    }
    std::string text;
    EXPECT_FALSE(cFileVersionInfo(Module("1.2.3.4")).GetStringValue("ProductVersion", text));
}

TEST_F(FileVersionInfo, PathsInTheSystemsFormAreAccepted)
{
    std::string path = Module("2.0.0.1");
    // The leading slash is turned as well, so the file opens only if the class maps backslashes
    // back.
    for (auto& c : path)
        if (c == '/') c = '\\';
    std::string text;
    EXPECT_TRUE(cFileVersionInfo(path).GetVersionText("FileVersion", text));
    EXPECT_EQ(text, "2.0.0.1");
}

TEST(FileVersionInfoOwnProgram, TheRunningProgramReadsItsBuildVersion)
{
    const cFileVersionInfo info;
    std::string text;
    uint32_t packed = 0;
    ASSERT_TRUE(info.GetStringValue("FileVersion", text));
    EXPECT_EQ(text, "4.1.0.12");
    EXPECT_TRUE(info.GetPackedVersion("FileVersion", packed));
    EXPECT_EQ(packed, 0x0401000Cu);
    EXPECT_TRUE(info.GetStringValue("ProductName", text));
    EXPECT_EQ(text, "Kelt");
}

}  // namespace
