/*
 * Reads an address part by part, consuming `text` from the front and rebuilding it from the
 * numbers, so that comparing the rebuilt text with the input shows whether it was plain already.
 */
#include "foundation/text/ipv4_text.h"

std::optional<std::string> PlainIPv4Address(std::string_view text)
{
    std::string plain;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
            plain += '.';
        }
        std::size_t digits = 0;
        unsigned value = 0;
        // Up to four digits are read so that a part such as "0001" is seen to be too long.
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
            value = value * 10 + static_cast<unsigned>(text[digits++] - '0');
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        text.remove_prefix(digits);
        plain += std::to_string(value);
    }
    if (!text.empty()) return std::nullopt;
    return plain;
}

bool IsDottedIPv4Address(std::string_view text)
{
    const std::optional<std::string> plain = PlainIPv4Address(text);
    return plain && *plain == text;
}
