/*
 * Copies texts and 32-bit words to and from byte offsets of the description block; the caller must
 * pass offsets whose whole field fits it.
 */
#include "scanners/qzx/qzx_description.h"

#include <algorithm>
#include <cstring>

namespace qzx {

void PutText(sDescription& block, std::size_t offset, std::size_t maxChars, std::string_view text)
{
    const std::size_t n = std::min(text.size(), maxChars);
    // Clearing one byte more than the longest text keeps a terminator and wipes the rest of a
    // longer earlier text.
    std::memset(block.data() + offset, 0, maxChars + 1);
    std::memcpy(block.data() + offset, text.data(), n);
}

std::string_view GetText(const sDescription& block, std::size_t offset)
{
    const auto* text = reinterpret_cast<const char*>(block.data() + offset);
    // The view points into the block and stops at the block's end at the latest.
    return {text, strnlen(text, block.size() - offset)};
}

void PutInt(sDescription& block, std::size_t offset, uint32_t value)
{
    std::memcpy(block.data() + offset, &value, sizeof value);
}

uint32_t GetInt(const sDescription& block, std::size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

}  // namespace qzx
