/*
 * Converts a UTF-16 field to the ANSI code page by way of UTF-8.
 */
#include "api/messages/narrow_text.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/text.h"

namespace Halvik::KeltService::APIServer {

void WideToNarrowField(std::span<const std::byte> wide, std::span<std::byte> narrow)
{
    // Zeroing first makes the early return leave an empty text and supplies the terminator
    // otherwise.
    std::fill(narrow.begin(), narrow.end(), std::byte{0});
    const std::optional<std::string> text = platform::Utf8ToAnsi(platform::ReadUtf16Field(wide));
    // An 8-byte field takes at most 7 bytes of text.
    if (!text || text->size() + 1 > narrow.size()) return;
    std::memcpy(narrow.data(), text->data(), text->size());
}

}  // namespace Halvik::KeltService::APIServer
