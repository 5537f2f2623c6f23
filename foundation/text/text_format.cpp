/*
 * Trims a character from both ends of a text, joins integers and groups digits by thousands.
 * TrimChar changes its argument and returns it, while TrimmedOfBlanks works on a copy and removes
 * spaces but not tabs.
 */
#include "foundation/text/text_format.h"

#include "platform/text.h"

std::string& TrimChar(std::string& text, char16_t character)
{
    // Outside ASCII the character takes several UTF-8 bytes, so whole sequences are compared and
    // removed.
    const std::string unit = platform::Utf16ToUtf8(std::u16string_view(&character, 1));
    std::size_t begin = 0;
    while (begin < text.size() && text.compare(begin, unit.size(), unit) == 0) begin += unit.size();
    std::size_t end = text.size();
    // The length test stops at `begin`, so a text of nothing but the character ends up empty.
    while (end - begin >= unit.size() && text.compare(end - unit.size(), unit.size(), unit) == 0)
        end -= unit.size();
    text = text.substr(begin, end - begin);
    return text;
}

std::string TrimmedOfBlanks(std::string_view text)
{
    std::string trimmed(text);
    return TrimChar(trimmed, u' ');
}

void JoinIntegers(std::string& text, std::span<const int32_t> values, std::string_view separator)
{
    text.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += separator;
        text += platform::Format("%ld", values[i]);
    }
}

void FormatThousands(int32_t value, std::string& text)
{
    // The magnitude in 64 bits, so the most negative value has one too.
    int64_t magnitude = value;
    const bool negative = magnitude < 0;
    if (negative) magnitude = -magnitude;

    std::string groups;
    while (magnitude >= 1000) {
        // Padding keeps inner zeros: -1005000 yields ",000", then ",005,000", and finally
        // "-1,005,000".
        groups = platform::Format(",%03d", static_cast<int>(magnitude % 1000)) + groups;
        magnitude /= 1000;
    }
    text = (negative ? "-" : "") + platform::Format("%d", static_cast<int>(magnitude)) + groups;
}
