/*
 * Tests the helpers that format numbers, trim and join text, mostly with tables of inputs. The
 * results replace the old content of the text, and a format that doesn't fit its arguments gives
 * empty text.
 */
#include "foundation/text/text_format.h"

#include <limits>

#include <gmock/gmock.h>

namespace {

TEST(TextFormatTest, FormatThousandsGroupsByThree)
{
    // With three digits no comma may follow the sign, as in -999. The lowest int32_t has no
    // positive counterpart in 32 bits, so it can't simply be negated first.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1001, "1,001"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {-999, "-999"},
        {1000000, "1,000,000"},
        {std::numeric_limits<int32_t>::max(), "2,147,483,647"},
        {std::numeric_limits<int32_t>::min(), "-2,147,483,648"},
    };
    for (const auto& [value, expected] : cases) {
        std::string text = "old";
        FormatThousands(value, text);
        EXPECT_EQ(text, expected) << value;
    }
}

TEST(TextFormatTest, TrimCharRemovesTheCharacterAtBothEndsOnly)
{
    struct Case {
        std::string text;
        char16_t character;
        const char* expected;
    };
    const Case cases[] = {
        {"   ", u' ', ""},
        {"  x  ", u' ', "x"},
        {"x", u' ', "x"},
        {"", u' ', ""},
        {" a b ", u' ', "a b"},
        {"--a-b--", u'-', "a-b"},
        {"\xC3\xA9x\xC3\xA9", u'\u00E9', "x"},
        {"\xC3\xA9x", u' ', "\xC3\xA9x"},
    };
    // Copied because TrimChar changes the text in place and returns a reference to it.
    for (Case c : cases) {
        std::string& result = TrimChar(c.text, c.character);
        EXPECT_EQ(&result, &c.text);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(TextFormatTest, JoinIntegersPutsTheSeparatorBetweenNumbers)
{
    std::string text = "old";
    const int32_t values[] = {1, -2, 3};
    JoinIntegers(text, values, ", ");
    EXPECT_EQ(text, "1, -2, 3");
    // One number gets no separator, and an empty list clears the text.
    JoinIntegers(text, std::span<const int32_t>(values, 1), ", ");
    EXPECT_EQ(text, "1");
    JoinIntegers(text, {}, ", ");
    EXPECT_EQ(text, "");
}

TEST(TextFormatTest, FormatWStringGivesEmptyTextForABadFormat)
{
    EXPECT_EQ(FormatWStringNumbers("%ld-%03lu", 7L, 5UL), "7-005");
    EXPECT_EQ(FormatWStringMixed("%s(%d) - %S", "A::B", 12, std::u16string(u"wide")), "A::B(12) - wide");
    // Here an argument is missing, and below one has the wrong type.
    EXPECT_EQ(FormatWStringNumbers("%d and %d", 1), "");
    EXPECT_EQ(FormatWStringMixed("%d", "text"), "");
}

}  // namespace
