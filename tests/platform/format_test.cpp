/*
 * Checks that Format follows Windows printf conventions and yields UTF-8, and that FormatLimited
 * cuts its result by UTF-16 length.
 */
#include "platform/format.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

using platform::Format;

TEST(Format, TakesTheWindowsPrintfFormats)
{
    EXPECT_EQ(Format("%s(%d) - %s", "CKeltSettings::Read", 42, "boom"), "CKeltSettings::Read(42) - boom");
    // The UTF-16 argument is converted: U+00E9 comes out as the two bytes C3 A9.
    EXPECT_EQ(Format("%S / %hs / %ls", std::string("a"), "b", std::u16string(u"c\u00e9")),
              "a / b / c\xC3\xA9");
    EXPECT_EQ(Format("cThread::Create -> 0x%lx", uint32_t{0x25145E00}), "cThread::Create -> 0x25145e00");
    // 1 << 40 does not fit in 32 bits, so a truncated %I64d would show.
    EXPECT_EQ(Format("%lu %ld %I64d %5u|", uint32_t{7}, int32_t{-3}, int64_t{1} << 40, 812u),
              "7 -3 1099511627776   812|");
    // The star takes its precision, 3, from the arguments, which leaves "abc".
    EXPECT_EQ(Format("%04d-%02d %.*s %%", 2026, 3, 3, "abcdef"), "2026-03 abc %");
}

TEST(Format, LongIsThirtyTwoBitsAsOnWindows)
{
    // "%lx" of a negative 32-bit value shows 32 bits, not 64.
    EXPECT_EQ(Format("%lx", int32_t{-1}), "ffffffff");
}

TEST(Format, MismatchedFormatNeverReadsPastTheArguments)
{
    const std::string text = Format("%s %s", "only one");
    EXPECT_NE(text.find("<format error>"), std::string::npos);
}

TEST(Format, LimitCountsUtf16UnitsAndKeepsCharactersWhole)
{
    EXPECT_EQ(platform::FormatLimited(3, "%s", "abcdef"), "abc");
    EXPECT_EQ(platform::FormatLimited(2, "%s", "a\xF0\x9F\x98\x80"), "a");  // the emoji needs two units
    // One unit plus two exactly fills the limit, although the text is five bytes long.
    EXPECT_EQ(platform::FormatLimited(3, "%s", "a\xF0\x9F\x98\x80"), "a\xF0\x9F\x98\x80");
}

}  // namespace
