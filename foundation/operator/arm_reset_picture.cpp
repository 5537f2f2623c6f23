/*
 * Checks a mask against its arm picture, then paints red the regions of axes still waiting for
 * their reset. ComposeResetPicture relies on the sizes and depth that ResetMaskMismatch accepts,
 * so the check has to come first. Neither keeps state: each call composes the whole picture anew
 * from the arm's pixels.
 */
#include "foundation/operator/arm_reset_picture.h"

#include <algorithm>

#include "platform/format.h"

namespace ui {

namespace {

constexpr uint8_t kFirstAxisMask = 100;
constexpr uint8_t kAxisMaskStep = 10;
constexpr int kRedLift = 45;
constexpr uint8_t kRedLiftEnd = 210;

std::size_t ByteCount(const sResetPicture& picture)
{
    return std::size_t{picture.width} * picture.height * (picture.bitsPerPixel / 8);
}

}  // namespace

std::string ResetMaskMismatch(const sResetPicture& arm, const sResetPicture& mask)
{
    if (arm.bitsPerPixel != 24 && arm.bitsPerPixel != 32)
        return platform::Format("the picture has %lu bits per pixel", arm.bitsPerPixel);
    if (mask.width != arm.width || mask.height != arm.height || mask.bitsPerPixel != arm.bitsPerPixel)
        return platform::Format("the mask is %lux%lu at %lu bits, the picture %lux%lu at %lu bits",
                                mask.width, mask.height, mask.bitsPerPixel, arm.width, arm.height,
                                arm.bitsPerPixel);
    if (arm.pixels.size() < ByteCount(arm) || mask.pixels.size() < ByteCount(mask))
        return "the picture or its mask holds fewer pixels than its size says";
    return {};
}

void ComposeResetPicture(const sResetPicture& arm, const sResetPicture& mask,
                         std::span<const uint8_t> resetMarks, std::span<uint8_t> shown)
{
    const std::size_t step = arm.bitsPerPixel / 8;
    // The size of arm.pixels is not part of this minimum; only a passed ResetMaskMismatch rules
    // out reading beyond it.
    const std::size_t bytes = std::min({ByteCount(arm), shown.size(), mask.pixels.size()});
    const std::size_t axes = std::min(resetMarks.size(), kResetDialogAxes);
    for (std::size_t at = 0; at + step <= bytes; at += step) {
        const uint8_t maskValue = mask.pixels[at + 2];
        bool waiting = false;
        // Axis 2 matches mask value 120 and the last one, axis 8, matches 180.
        for (std::size_t j = 0; j < axes && !waiting; ++j)
            waiting = resetMarks[j] == 0 && maskValue == kFirstAxisMask + kAxisMaskStep * j;
        const uint8_t* from = &arm.pixels[at];
        // Only three bytes are written; at 32 bits the fourth keeps what `shown` held.
        uint8_t* to = &shown[at];
        if (waiting) {
            to[0] = 0;
            to[1] = 0;
            // 209 becomes 254 and 210 stays 210, so the sum never wraps.
            to[2] = from[2] >= kRedLiftEnd ? from[2] : static_cast<uint8_t>(from[2] + kRedLift);
        } else {
            std::copy_n(from, 3, to);
        }
    }
}

}  // namespace ui
