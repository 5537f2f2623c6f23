/*
 * Checks the conversions between UTF-8, UTF-16 and a configurable ANSI code page, and the
 * fixed-size fields that hold such text. Invalid input turns into replacement characters on the
 * UTF-16 side but makes an ANSI conversion fail. A write that does not fit returns false and still
 * leaves a shorter, whole text in the field. The code page is one setting shared by all threads,
 * so each test that needs one sets it first and leaves UTF-8 behind.
 */
#include "platform/text.h"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
    // Five units for "Kelt ", three for the accented word, one each for the space, the euro sign
    // and the next space, and two for the emoji.
    EXPECT_EQ(wide.size(), 13u);  // the emoji takes a surrogate pair
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Utf16, InvalidInputBecomesReplacementCharacter)
{
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    // A sequence cut off at the end gives one replacement, while the overlong and surrogate forms
    // give one for each byte.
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
    // Filled with a marker first, so that a byte the write leaves alone shows up in the
    // comparison.
    field.fill(std::byte{0xAA});
    EXPECT_TRUE(WriteUtf16Field("ab", field));
    const std::array<std::byte, 8> expected{std::byte{'a'}, std::byte{0}, std::byte{'b'}, std::byte{0},
                                            std::byte{0},   std::byte{0}, std::byte{0},   std::byte{0}};
    EXPECT_EQ(field, expected);
    EXPECT_EQ(ReadUtf16Field(field), "ab");

    // Four units hold three characters and the terminator; a surrogate pair is never split.
    EXPECT_FALSE(WriteUtf16Field("xy\xF0\x9F\x98\x80", field));
    // The text would need five units with its terminator. Filling three would keep the first half
    // of the pair, so the cut falls back to two.
    EXPECT_EQ(ReadUtf16Field(field), "xy");
}

TEST(Utf16Field, ReadStopsAtFieldEndWithoutTerminator)
{
    // Five bytes make two whole units; the odd byte at the end is ignored.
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
    // "a", the two bytes of the accented letter and the terminator need four bytes, one more than
    // there is, so the whole letter is dropped.
    EXPECT_EQ(platform::ReadAnsiField(std::span<std::byte>(field).first(3)), "a");
}

// A thread keeps its conversions open: each use must start from the initial shift
// state, and no two threads may share one.
TEST(AnsiCodePage, EveryConversionStartsAfreshInItsOwnThread)
{
    // This encoding switches character sets with escape sequences, so a state left over from an
    // earlier call would be visible in the output.
    platform::SetAnsiCodePage("ISO-2022-JP");
    const std::optional<std::string> first = platform::Utf8ToAnsi("\xE6\x97\xA5");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->substr(0, 3), "\x1B$B") << "the shift into the double-byte set";
    EXPECT_EQ(platform::Utf8ToAnsi("\xE6\x97\xA5"), first) << "the shift again, not the state left behind";

    platform::SetAnsiCodePage("WINDOWS-1252");
    EXPECT_FALSE(platform::Utf8ToAnsi("a\xC3").has_value()) << "cut in the middle of a character";
    // Had the \xC3 of the failed call been kept, this byte would complete it to a valid character
    // and the conversion would succeed.
    EXPECT_EQ(platform::Utf8ToAnsi("\xA9"), std::nullopt) << "nothing left over from the cut";
    // The threads only count their failures; the single check comes after all have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (platform::Utf8ToAnsi("\xC3\xA9\xE2\x82\xAC") != "\xE9\x80") ++wrong;
                if (platform::AnsiToUtf8("\xE9\x80") != "\xC3\xA9\xE2\x82\xAC") ++wrong;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    platform::SetAnsiCodePage("UTF-8");
}

// Converts in its destructor, as the last objects of a thread do.
struct ConvertsAtThreadEnd {
    // Belongs to the test, which joins the thread before it reads or destroys the string.
    std::string* result;
    ~ConvertsAtThreadEnd() { *result = platform::AnsiToUtf8("\xE9").value_or("none"); }
};

TEST(AnsiCodePage, ConvertsStillWhileAThreadEnds)
{
    platform::SetAnsiCodePage("WINDOWS-1252");
    std::string result;
    // Joining waits for the thread's own objects to be destroyed too, so the destructor has
    // written its result before the check below.
    std::thread([&] {
        // Made before the thread's kept conversions, so destroyed after them.
        thread_local ConvertsAtThreadEnd last{&result};
        (void)last;
        EXPECT_EQ(platform::AnsiToUtf8("\xE9"), "\xC3\xA9");
    }).join();
    EXPECT_EQ(result, "\xC3\xA9");
    platform::SetAnsiCodePage("UTF-8");
}

TEST(CaseFolding, ComparesWithoutRegardToCase)
{
    EXPECT_TRUE(platform::EqualsNoCase("Software\\Halvik", "SOFTWARE\\halvik"));
    // Folding covers accented letters as well, not just ASCII.
    EXPECT_TRUE(platform::EqualsNoCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));
    EXPECT_FALSE(platform::EqualsNoCase("abc", "abcd"));
    EXPECT_EQ(platform::ToUpperAscii("kelt_ServerAvailable"), "KELT_SERVERAVAILABLE");
}

}  // namespace
