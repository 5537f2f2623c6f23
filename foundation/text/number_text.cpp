/*
 * Reads numbers by C library rules: ReadDouble hands the text to strtod_l, while ReadLong and
 * ReadUInt64 share SkipSpaceAndSign and then accumulate the digits themselves. Both of these
 * saturate, so a long run of digits cannot overflow the accumulator. ReadUInt64 alone reports a
 * missing number; the other two give 0.
 */
#include "foundation/text/number_text.h"

#include <locale.h>

#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space and reads an optional sign; returns the position after them.
std::size_t SkipSpaceAndSign(std::string_view text, bool& negative)
{
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The "C" locale, so that the decimal point never depends on the process locale.
locale_t CLocale()
{
    // Created once, on first use, and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

double ReadDouble(std::string_view text)
{
    // strtod_l needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, CLocale());
}

int32_t ReadLong(std::string_view text)
{
    bool negative = false;
    std::size_t i = SkipSpaceAndSign(text, negative);
    // Accumulate the magnitude up to one past the limit, then saturate.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::optional<uint64_t> ReadUInt64(std::string_view text)
{
    bool negative = false;
    std::size_t i = SkipSpaceAndSign(text, negative);
    // A sign with no digit right after it, as in "- 5" or "--5", is no number.
    if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // Tested before multiplying, as the product could wrap: with value 1844674407370955161 a
        // digit 5 still fits and a 6 does not.
        if (value > (kMax - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
    }
    // Saturation comes before the sign, so a negative number that is too large also gives the
    // maximum.
    if (overflow) return kMax;
    // Two's complement negation: "-1" gives 18446744073709551615.
    return negative ? (~value + 1) : value;
}
