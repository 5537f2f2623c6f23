/*
 * Turns Windows printf formats into ones that fmt::sprintf takes, and cuts finished text to a
 * limit in UTF-16 units. Format runs NormalisePrintfFormat before formatting, and FormatLimited
 * passes the result on to CutToUtf16Units. Both go through their text once from left to right and
 * keep no state between calls.
 */
#include "platform/format.h"

#include <cctype>
#include <cstring>

#include "platform/text.h"

namespace platform {

// Parses each conversion in printf order: flags, width, precision, length, letter. "%-5lu" comes
// out as "%-5u", "%I64d" as "%lld" and "%hs" as "%s".
std::string NormalisePrintfFormat(std::string_view format)
{
    std::string out;
    out.reserve(format.size());
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i++];
        out += c;
        if (c != '%') continue;
        // The second "%" is taken here too, or it would start a conversion of its own.
        if (i < format.size() && format[i] == '%') {
            out += format[i++];
            continue;
        }
        // Flags, width and precision pass through unchanged.
        while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr && format[i] != '\0')
            out += format[i++];
        while (i < format.size() && (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '*'))
            out += format[i++];
        if (i < format.size() && format[i] == '.') {
            out += format[i++];
            while (i < format.size() &&
                   (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '*'))
                out += format[i++];
        }
        // Length modifiers: Windows' "l" is 32 bits, as the argument's own type is
        // here, so it is dropped; "I64" and "ll" mean 64 bits; "h", "hh" keep their
        // narrowing; "w" and "I32" add nothing.
        std::string length;
        // Longer modifiers are tested before their first letters, or "ll" would match as "l" and
        // leave the other "l" as the conversion.
        if (format.compare(i, 3, "I64") == 0) {
            length = "ll";
            i += 3;
        } else if (format.compare(i, 3, "I32") == 0) {
            i += 3;
        } else if (format.compare(i, 2, "ll") == 0) {
            length = "ll";
            i += 2;
        } else if (format.compare(i, 2, "hh") == 0) {
            length = "hh";
            i += 2;
        } else if (i < format.size() && (format[i] == 'l' || format[i] == 'w' || format[i] == 'L')) {
            ++i;
        } else if (i < format.size() && format[i] == 'h') {
            length = "h";
            ++i;
        } else if (i < format.size() &&
                   (format[i] == 'z' || format[i] == 'j' || format[i] == 't' || format[i] == 'I')) {
            ++i;
        }
        // The format ended inside a conversion: what was copied stays, and judging it is left to
        // fmt.
        if (i >= format.size()) break;
        char conversion = format[i++];
        if (conversion == 'S') conversion = 's';
        if (conversion == 'C') conversion = 'c';
        // Text conversions take no length: every text is UTF-8 here.
        if (conversion != 's' && conversion != 'c') out += length;
        out += conversion;
    }
    return out;
}

std::string Utf16ArgToUtf8(std::u16string_view text)
{
    return Utf16ToUtf8(text);
}

// Each lead byte gives the bytes to skip and the units to count. Take a letter, a three-byte and a
// four-byte character with maxChars 3: the first two use two units and four bytes, the last needs
// two units more, so the text is cut to four bytes.
std::string CutToUtf16Units(std::string text, std::size_t maxChars)
{
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        std::size_t length = 1;
        std::size_t width = 1;
        if (lead >= 0xF0) {
            length = 4, width = 2;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        if (units + width > maxChars) {
            text.resize(pos);
            return text;
        }
        units += width;
        pos += length;
    }
    if (pos > text.size()) text.resize(text.size());
    return text;
}

}  // namespace platform
