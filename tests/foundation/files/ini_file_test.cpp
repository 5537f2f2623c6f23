/*
 * Reads numbers, number lists and texts through cIniFile from a small ini file that the fixture
 * writes to a temporary folder. The last argument of each read decides how a missing value is
 * reported: false gives a plain failure result, true raises an error naming section and key. An
 * empty value counts as missing in both modes.
 */
#include "foundation/files/ini_file.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "tests/foundation/raised_text.h"
#include "tests/support/temp_folder.h"

namespace {

class IniFile : public ::testing::Test {
protected:
    // SetUp runs after m_ini has been constructed, so these tests depend on the constructor not
    // needing the file yet.
    void SetUp() override
    {
        std::ofstream(m_folder.Path() / "melody.ini") << "[General]\n"
                                                         "NbMelodies=12\n"
                                                         "Negative= -7 \n"
                                                         "Empty=\n"
                                                         "Long=123456789012345678901234567890123\n"
                                                         "[Melody0]\n"
                                                         "Description=Start up\n"
                                                         "Sounds=1;;2,3\n"
                                                         "Separators=;,;\n"
                                                         "Words=a;7x;b\n";
    }
    // Must stay declared before m_ini, whose initialiser asks this folder for its path.
    testsupport::TempFolder m_folder;
    // The system's path form: backslashes.
    cIniFile m_ini{m_folder.Path().string() + "\\melody.ini"};
};

TEST_F(IniFile, ReadLongReadsNumbersAndReportsMissingValues)
{
    int32_t value = -1;
    EXPECT_TRUE(m_ini.ReadLong("General", "NbMelodies", value, true));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(m_ini.ReadLong("General", "Negative", value, false));
    EXPECT_EQ(value, -7);
    // Only 31 characters are read.
    EXPECT_TRUE(m_ini.ReadLong("General", "Long", value, false));
    // The first 31 of the 33 digits still exceed the 32-bit range, so the result is held at the
    // largest int32_t.
    EXPECT_EQ(value, 2147483647);

    // 99 is a marker value: it must survive both failed reads, as callers may preset a default.
    value = 99;
    EXPECT_FALSE(m_ini.ReadLong("General", "Empty", value, false));
    EXPECT_FALSE(m_ini.ReadLong("General", "Missing", value, false));
    EXPECT_EQ(value, 99);
    EXPECT_EQ(RaisedText([&] { m_ini.ReadLong("General", "Empty", value, true); }),
              "Value 'General-Empty' not found !");
    EXPECT_EQ(RaisedText([&] { m_ini.ReadLong("Melody9", "Sounds", value, true); }),
              "Value 'Melody9-Sounds' not found !");
}

TEST_F(IniFile, ReadLongListSplitsAtBothSeparatorsUpToTheMaximum)
{
    struct Case {
        const char* key;
        std::size_t maximum;
        std::vector<int32_t> expected;
    };
    // Empty pieces are skipped, so "1;;2,3" gives 1, 2, 3 and a text of separators alone gives
    // nothing. A piece without a leading number still takes a place as 0, and "7x" is read as 7.
    const std::vector<Case> cases = {
        {"Sounds", 2, {1, 2}},  {"Sounds", 10, {1, 2, 3}}, {"Sounds", 0, {}},
        {"Separators", 10, {}}, {"Words", 10, {0, 7, 0}},  {"Missing", 10, {}},
    };
    for (const auto& c : cases) {
        std::array<int32_t, 10> values{};
        // The span is cut to c.maximum, which is how the reader learns its limit; the returned
        // count says how many entries were filled.
        const std::size_t count =
            m_ini.ReadLongList("Melody0", c.key, std::span<int32_t>(values.data(), c.maximum), false);
        EXPECT_EQ(std::vector<int32_t>(values.begin(), values.begin() + count), c.expected) << c.key;
    }
    std::array<int32_t, 4> values{};
    EXPECT_EQ(RaisedText([&] { m_ini.ReadLongList("Melody0", "Missing", values, true); }),
              "Value 'Melody0-Missing' not found !");
}

TEST_F(IniFile, ReadStringReadsTextsAndReportsMissingValues)
{
    std::string text;
    EXPECT_TRUE(m_ini.ReadString("Melody0", "Description", text, true));
    EXPECT_EQ(text, "Start up");
    EXPECT_FALSE(m_ini.ReadString("General", "Empty", text, false));
    EXPECT_EQ(RaisedText([&] { m_ini.ReadString("General", "Empty", text, true); }),
              "Value 'General-Empty' not found !");

    // A file that does not exist is treated like a missing value.
    const cIniFile missingFile(m_folder.Path().string() + "/none.ini");
    EXPECT_FALSE(missingFile.ReadString("Melody0", "Description", text, false));
}

}  // namespace
