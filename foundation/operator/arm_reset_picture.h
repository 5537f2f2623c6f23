#pragma once
// The picture of the arm reset dialog: the arm picture with the regions of the
// axes not reset yet painted red. The mask has the arm picture's size and depth;
// the pixels of axis j carry 100 + 10 j in their third byte. A pixel of such an
// axis shows first and second byte 0 and the arm's third byte + 45 (unchanged
// from 210 up); every other pixel shows the arm's first three bytes. Pixels are
// bits per pixel / 8 bytes, in the order the pictures hold them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ui {

// The dialog shows at most this many axes.
inline constexpr std::size_t kResetDialogAxes = 9;

struct sResetPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    std::span<const uint8_t> pixels;
};

// Whether the mask fits the arm picture (same size and depth, 24 or 32 bits, and
// as many bytes as that needs); empty when it does, else why not.
std::string ResetMaskMismatch(const sResetPicture& arm, const sResetPicture& mask);

// Composes into `shown` (the arm picture's size); `resetMarks[j]` is 0 while
// axis j still needs its reset. Needs a fitting mask.
void ComposeResetPicture(const sResetPicture& arm, const sResetPicture& mask,
                         std::span<const uint8_t> resetMarks, std::span<uint8_t> shown);

}  // namespace ui
