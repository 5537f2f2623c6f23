/*
 * Checks the conversions between narrow text in the selected ANSI code page and wide text, which
 * is held as UTF-8 or UTF-16. Tests that need a certain code page select it first, and the fixture
 * restores the old one.
 */
#include "foundation/text/text_conversion.h"

#include <gmock/gmock.h>

#include "platform/text.h"

namespace {

// Selects a code page for one test and puts the previous one back.
class CodePageTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetAnsiCodePage(m_saved); }
    // Read when the fixture is built, before the test body can select another page.
    std::string m_saved = platform::AnsiCodePage();
};

TEST_F(CodePageTest, NoTextGivesEmptyText)
{
    EXPECT_EQ(AnsiToWideCharString(nullptr), "");
    EXPECT_EQ(WideCharToAnsiString(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(WStringToAnsiString(""), "");
}

TEST_F(CodePageTest, Windows1252RoundTripsAndSubstitutesMissingCharacters)
{
    platform::SetAnsiCodePage("WINDOWS-1252");
    EXPECT_EQ(WStringToAnsiString("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC"),
              "Gr\xFC\xDF"
              "e \x80");
    EXPECT_EQ(AnsiToWideCharString("Gr\xFC\xDF"
                                   "e \x80"),
              "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC");
    // Characters without a narrow form become the default character.
    EXPECT_EQ(WStringToAnsiString("a\xE6\x97\xA5\xE6\x9C\xAC"
                                  "b\xC3\xA9"),
              "a??b\xE9");
    // The emoji takes two UTF-16 units but becomes one question mark, so pairs are converted as
    // one character.
    EXPECT_EQ(WideCharToAnsiString(u"x\u65E5\U0001F600y"), "x??y");
}

TEST_F(CodePageTest, WideTextEndsAtItsFirstZeroUnit)
{
    const char16_t field[] = {u'a', u'\u00E9', 0, u'z', u'z'};
    // The view covers five units, yet the zero at index 2 ends the text.
    EXPECT_EQ(WideCharToAnsiString(std::u16string_view(field, 5)), "a\xC3\xA9");
    EXPECT_EQ(WideCharToAnsiString(field), "a\xC3\xA9");
}

TEST_F(CodePageTest, UnknownCodePageGivesEmptyText)
{
    platform::SetAnsiCodePage("NO-SUCH-CODE-PAGE");
    // Even plain ASCII gives nothing; there is no shortcut around the code page.
    EXPECT_EQ(WStringToAnsiString("abc\xC3\xA9"), "");
    EXPECT_EQ(AnsiToWideCharString("abc"), "");
}

}  // namespace
