#include "foundation/text/utf16_order.h"

#include <cstddef>
#include <cstdint>

namespace {

// Decodes the UTF-8 character that begins at `pos` (a malformed byte stands for itself).
uint32_t DecodeAt(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t extra = 0;
    uint32_t code = lead;
    if (lead >= 0xF0) {
        extra = 3;
        code = lead & 0x07;
    } else if (lead >= 0xE0) {
        extra = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xC0) {
        extra = 1;
        code = lead & 0x1F;
    } else {
        return lead;
    }
    if (pos + extra >= text.size()) return lead;
    for (std::size_t k = 1; k <= extra; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
    return code;
}

// The first UTF-16 code unit of a character, widened so that characters beyond
// U+FFFF (lead surrogates D800..DBFF) sort between U+D7FF and U+E000.
uint32_t Utf16SortKey(uint32_t code)
{
    if (code >= 0x10000) return 0xD800 + ((code - 0x10000) >> 10);
    return code;
}

}  // namespace

bool Utf16OrderLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    while (i < common && a[i] == b[i]) ++i;
    if (i == common) return a.size() < b.size();
    // Step back to the start of the character that holds the first difference.
    while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
    const uint32_t ca = DecodeAt(a, i);
    const uint32_t cb = DecodeAt(b, i);
    const uint32_t ka = Utf16SortKey(ca);
    const uint32_t kb = Utf16SortKey(cb);
    if (ka != kb) return ka < kb;
    // Same lead surrogate: the trail surrogates compare as the code points do.
    return ca < cb;
}
