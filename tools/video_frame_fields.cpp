/*
 * Describes a video frame by looking into the image bytes behind its header. The first two bytes
 * decide the format, and the matching reader then looks for the width and height. A reader that
 * finds no size returns nothing, and the line then names the format without one. The image is
 * never decoded.
 */
#include "tools/video_frame_fields.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "api/messages/wire_records.h"
#include "foundation/images/bitmap_info.h"
#include "platform/format.h"

using namespace Halvik::KeltService::APIServer;

namespace {

struct sImageSize {
    uint32_t width;
    uint32_t height;
};

uint16_t BigEndian16(std::span<const uint8_t> bytes, std::size_t at)
{
    // The high byte comes first: 0x02, 0x80 gives 640. The caller has to make sure that both bytes
    // exist.
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The size in the start-of-frame segment, walking the segments from the start.
std::optional<sImageSize> JpegSize(std::span<const uint8_t> image)
{
    std::size_t at = 2;  // behind the start-of-image marker
    // Four bytes are the marker and the length behind it, which is all the loop reads before it
    // knows the segment.
    while (at + 4 <= image.size()) {
        if (image[at] != 0xFF) return std::nullopt;
        const uint8_t marker = image[at + 1];
        if (marker == 0xFF) {  // fill byte
            // Moves one byte only, because the second 0xFF may itself be the start of the real
            // marker.
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // segments without a length
            at += 2;
            continue;
        }
        const uint16_t length = BigEndian16(image, at + 2);
        // The markers 0xC0 to 0xCF start a frame, except 0xC4 (Huffman tables), 0xC8 (reserved)
        // and 0xCC (arithmetic coding conditions), which carry no size.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // Length, precision, height, width.
            if (length < 7 || at + 9 > image.size()) return std::nullopt;
            // Height stands before width: 01 E0 02 80 from offset 5 on gives 640 x 480.
            return sImageSize{BigEndian16(image, at + 7), BigEndian16(image, at + 5)};
        }
        if (marker == 0xDA || length < 2) return std::nullopt;  // image data before any frame
        // The length counts its own two bytes but not the marker, so a length of 16 moves 18 bytes
        // on. Lengths below 2 were refused above.
        at += 2 + length;
    }
    return std::nullopt;
}

// The size in the bitmap header behind the 14-byte file header.
std::optional<sImageSize> BitmapSize(std::span<const uint8_t> image)
{
    constexpr std::size_t kFileHeaderSize = 14;
    if (image.size() < kFileHeaderSize + sizeof(sBitmapInfoHeader)) return std::nullopt;
    sBitmapInfoHeader header;
    std::memcpy(&header, image.data() + kFileHeaderSize, sizeof header);
    // A top-down bitmap stores a negative height, so -480 is shown as 480. Widening to 64 bits
    // first matters for the lowest 32-bit value, whose absolute value does not fit in 32 bits.
    return sImageSize{static_cast<uint32_t>(std::abs(int64_t{header.biWidth})),
                      static_cast<uint32_t>(std::abs(int64_t{header.biHeight}))};
}

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> start)
{
    // The size test has to come first, as the comparison reads as many bytes as the pattern has.
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

}  // namespace

std::string VideoFrameFields(std::span<const uint8_t> payload)
{
    if (payload.size() < sizeof(sVideoFrameHeader)) return "";
    sVideoFrameHeader header;
    std::memcpy(&header, payload.data(), sizeof header);
    const int32_t value = header.nRequestValue;
    const std::span<const uint8_t> image = payload.subspan(sizeof header);

    std::string format = "image of an unknown format";
    std::optional<sImageSize> size;
    if (StartsWith(image, {0xFF, 0xD8})) {
        format = "JPEG image";
        size = JpegSize(image);
    } else if (StartsWith(image, {'B', 'M'})) {
        format = "BMP image";
        size = BitmapSize(image);
    }
    std::string fields = " " + format;
    if (size) fields += platform::Format(" %lu x %lu", size->width, size->height);
    fields += platform::Format(", %zu bytes", image.size());
    const uint32_t announced = header.dwImageSize;
    // A size that differs from the bytes received is shown beside them, so a cut or padded frame
    // stands out.
    if (announced != image.size()) fields += platform::Format(" (the header says %lu)", announced);
    return fields + platform::Format(", value %d", value);
}
