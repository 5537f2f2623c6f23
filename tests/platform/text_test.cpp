#include "platform/text.h"

#include <array>

#include <gtest/gtest.h>

namespace {

using platform::ReadUtf16Field;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;
using platform::WriteUtf16Field;

TEST(Utf16, RoundTripsBmpAndSupplementaryCharacters)
{
    const std::string text = "Kelt \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";  // é, €, an emoji
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide.size(), 13u);  // the emoji takes a surrogate pair
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Utf16, InvalidInputBecomesReplacementCharacter)
{
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},                            // stray byte
        {"\xC3", u"\uFFFD"},                      // truncated sequence at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong encoding of '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone high surrogate
}

TEST(Utf16Field, WritesLittleEndianZeroFilledAndCutsSafely)
{
    std::array<std::byte, 8> field{};
    field.fill(std::byte{0xAA});
    EXPECT_TRUE(WriteUtf16Field("ab", field));
    const std::array<std::byte, 8> expected{std::byte{'a'}, std::byte{0}, std::byte{'b'}, std::byte{0},
                                            std::byte{0},   std::byte{0}, std::byte{0},   std::byte{0}};
    EXPECT_EQ(field, expected);
    EXPECT_EQ(ReadUtf16Field(field), "ab");

    // Four units hold three characters and the terminator; a surrogate pair is never split.
    EXPECT_FALSE(WriteUtf16Field("xy\xF0\x9F\x98\x80", field));
    EXPECT_EQ(ReadUtf16Field(field), "xy");
}

TEST(Utf16Field, ReadStopsAtFieldEndWithoutTerminator)
{
    const std::array<std::byte, 5> field{std::byte{'h'}, std::byte{0}, std::byte{'i'}, std::byte{0},
                                         std::byte{'!'}};
    EXPECT_EQ(ReadUtf16Field(field), "hi");
}

TEST(AnsiCodePage, ConvertsThroughTheConfiguredPage)
{
    platform::SetAnsiCodePage("WINDOWS-1252");
    EXPECT_EQ(platform::Utf8ToAnsi("\xC3\xA9\xE2\x82\xAC").value(), "\xE9\x80");
    EXPECT_EQ(platform::AnsiToUtf8("\xE9\x80").value(), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_FALSE(platform::Utf8ToAnsi("\xE4\xB8\xAD").has_value());  // not in the page

    std::array<std::byte, 4> field{};
    EXPECT_TRUE(platform::WriteAnsiField("\xC3\xA9", field));
    EXPECT_EQ(field[0], std::byte{0xE9});
    EXPECT_EQ(platform::ReadAnsiField(field), "\xC3\xA9");

    platform::SetAnsiCodePage("UTF-8");
    EXPECT_FALSE(platform::Utf8ToAnsi("\xFF").has_value());
    // A cut never leaves half a character behind.
    EXPECT_FALSE(platform::WriteAnsiField("a\xC3\xA9", std::span<std::byte>(field).first(3)));
    EXPECT_EQ(platform::ReadAnsiField(std::span<std::byte>(field).first(3)), "a");
}

TEST(CaseFolding, ComparesWithoutRegardToCase)
{
    EXPECT_TRUE(platform::EqualsNoCase("Software\\Halvik", "SOFTWARE\\halvik"));
    EXPECT_TRUE(platform::EqualsNoCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));
    EXPECT_FALSE(platform::EqualsNoCase("abc", "abcd"));
    EXPECT_EQ(platform::ToUpperAscii("kelt_ServerAvailable"), "KELT_SERVERAVAILABLE");
}

}  // namespace
