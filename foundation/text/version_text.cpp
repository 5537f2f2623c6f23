/*
 * Converts version numbers to dotted text and back. The readers split at "." or "," and pass each
 * piece to ReadLong, while the writers cut 16-bit halves out of 32-bit words. The functions share
 * no state.
 */
#include "foundation/text/version_text.h"

#include "foundation/text/number_text.h"
#include "platform/format.h"

namespace {

bool IsVersionSeparator(char c)
{
    return c == '.' || c == ',';
}

}  // namespace

const std::string& FileVersionToString(std::string& out, uint32_t leastSignificant, uint32_t mostSignificant)
{
    out = platform::Format("%lu.%lu.%lu.%lu", mostSignificant >> 16, mostSignificant & 0xFFFF,
                           leastSignificant >> 16, leastSignificant & 0xFFFF);
    return out;
}

uint32_t VersionTextToPacked(std::string_view text)
{
    uint32_t packed = 0;
    int shift = 24;
    std::size_t start = 0;
    while (shift >= 0 && start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsVersionSeparator(text[end])) ++end;
        // The mask keeps a large part out of its neighbour's bits: "300.1" gives 0x2C010000, since
        // 300 & 0xFF is 44.
        packed |= (static_cast<uint32_t>(ReadLong(text.substr(start, end - start))) & 0xFF) << shift;
        shift -= 8;
        start = end + 1;
    }
    return packed;
}

int ParseVersionParts(std::string_view text, std::array<int32_t, 4>& parts)
{
    std::size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        std::size_t end = start;
        while (end < text.size() && !IsVersionSeparator(text[end])) ++end;
        // Without a closing separator the piece is not stored: "4.1.2" returns 2 and leaves
        // parts[2] as it was.
        if (end >= text.size()) return part;
        parts[part] = ReadLong(text.substr(start, end - start));
        start = end + 1;
    }
    if (start >= text.size()) return 3;
    parts[3] = ReadLong(text.substr(start));
    return 4;
}

std::string VersionPairToText(const sVersion64& version)
{
    std::string text = platform::Format("%lu.%lu", version.dwHigh >> 16, version.dwHigh & 0xFFFF);
    // Testing the whole of dwLow keeps the build when only the revision is set: dwLow 7 adds ".0"
    // here and ".7" below.
    if (version.dwLow != 0) text += platform::Format(".%lu", version.dwLow >> 16);
    if ((version.dwLow & 0xFFFF) != 0) text += platform::Format(".%lu", version.dwLow & 0xFFFF);
    return text;
}
