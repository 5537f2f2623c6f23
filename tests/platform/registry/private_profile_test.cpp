/*
 * Reads single values from an INI file by section and key, and checks quoting, duplicates,
 * cutting, encoding and a missing file. Each test starts from the same profile, written in binary
 * mode so that its CR LF line ends reach the disk unchanged.
 */
#include "platform/io/private_profile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace {

const char* const kProfile =
    "; melody file\r\n"
    "[General]\r\n"
    "  NbMelodies = 3 \r\n"
    "Title=\"  quoted  \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"x'\r\n"
    "Empty=\r\n"
    "Twice=first\r\n"
    "Twice=second\r\n"
    "NoEqualSign\r\n"
    "[ melody0 ]\r\n"
    "Sounds=1;2;3\r\n"
    "[General]\r\n"
    "Later=not read\r\n";

class PrivateProfile : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(m_path, std::ios::binary) << kProfile; }
    std::string Get(const char* section, const char* key, std::size_t size = 255)
    {
        // The default text occurs nowhere in the profile, so an absent key can be told from one
        // with an empty value.
        return platform::GetPrivateProfileString(section, key, "<default>", size, m_path);
    }
    testsupport::TempFolder m_folder;
    // Built from m_folder, which must therefore be declared first.
    std::filesystem::path m_path = m_folder.Path() / "melodies.ini";
};

TEST_F(PrivateProfile, ValuesAreFoundByNameWithoutRegardToCase)
{
    // Spaces around a value go, then one matching pair of quotes, so the spaces inside Title stay
    // and Mismatched keeps both marks. Of a repeated key the first counts.
    const std::vector<std::tuple<const char*, const char*, std::string>> cases = {
        {"General", "NbMelodies", "3"},          {"GENERAL", "nbmelodies", "3"},
        {"General", "Title", "  quoted  "},      {"General", "Single", "x"},
        {"General", "Mismatched", "\"x'"},       {"General", "Empty", ""},
        {"General", "Twice", "first"},           {"Melody0", "Sounds", "1;2;3"},
        {"General", "NoEqualSign", "<default>"}, {"General", "Sounds", "<default>"},
        {"General", "Later", "<default>"},  // only the first section of a name counts
        {"Missing", "NbMelodies", "<default>"},
    };
    for (const auto& [section, key, expected] : cases)
        EXPECT_EQ(Get(section, key), expected) << section << "-" << key;
}

TEST_F(PrivateProfile, ValuesAreCutToTheBuffer)
{
    // The size includes the closing NUL: 4 leaves room for three characters of "1;2;3", and 1 for
    // none.
    EXPECT_EQ(Get("Melody0", "Sounds", 4), "1;2");
    EXPECT_EQ(Get("Melody0", "Sounds", 1), "");
    EXPECT_EQ(Get("Melody0", "Sounds", 0), "");
}

TEST_F(PrivateProfile, Utf16FilesWithTheirMarkAreRead)
{
    const std::u16string text = u"[S]\r\nK=\u00e9t\u00e9\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        // Low byte first, as the mark FF FE announces: U+00E9 becomes E9 00 here and is returned
        // as UTF-8 C3 A9.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(Get("S", "K"), "\xC3\xA9t\xC3\xA9");
}

TEST_F(PrivateProfile, AMissingFileGivesTheDefaultAndFileNotFound)
{
    // Cleared first, so that an error number left by an earlier call cannot satisfy the check.
    platform::SetLastError(0);
    EXPECT_EQ(platform::GetPrivateProfileString("S", "K", "dflt", 255, m_folder.Path() / "none.ini"), "dflt");
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

}  // namespace
