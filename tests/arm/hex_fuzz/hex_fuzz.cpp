/*
 * Loads any bytes as Intel HEX text and aborts when the loader's result contradicts itself, so
 * that a fuzzer or a test sees a broken rule as a crash.
 */
#include "tests/arm/hex_fuzz/hex_fuzz.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "arm/transport/usb/intel_hex.h"

int FuzzIntelHex(const uint8_t* data, std::size_t size, std::size_t* accepted)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sHexImage hex;
    std::string error;
    const std::size_t bytes = LoadHexText(text, hex, error);
    if (accepted != nullptr) *accepted = bytes;
    if (bytes == 0) {
        if (error.empty()) std::abort();  // a refused file always says why
        return 0;
    }
    if (hex.image.size() != kHexImageSize || hex.segments.size() > kHexMaxSegments) std::abort();
    std::size_t total = 0;
    for (const sHexSegment& segment : hex.segments) {
        if (segment.length == 0 || segment.length > kHexMaxSegmentBytes) std::abort();
        // The sum is made in std::size_t so it cannot wrap: 0xFFF0 + 16 gives 0x10000, which still
        // fits.
        if (std::size_t{segment.start} + segment.length > kHexImageSize) std::abort();
        total += segment.length;
    }
    if (total != bytes) std::abort();
    return 0;
}
