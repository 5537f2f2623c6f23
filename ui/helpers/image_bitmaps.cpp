#include "ui/helpers/image_bitmaps.h"

#include <cstdlib>

#include "foundation/images/pellkit_image.h"
#include "foundation/images/tga_image.h"

namespace ui {

namespace {

QRgb FromBgr(const uint8_t* pixel)
{
    return qRgb(pixel[2], pixel[1], pixel[0]);
}

// The two bytes are little-endian, with red in bits 10-14, green in 5-9 and blue in 0-4. Repeating
// the top bits in the low ones spreads 0-31 over 0-255: 31 becomes 248 + 7 = 255 and 16 becomes
// 128 + 4 = 132.
QRgb From555(const uint8_t* pixel)
{
    const unsigned value = pixel[0] | (pixel[1] << 8);
    const auto expand = [](unsigned five) { return static_cast<int>((five << 3) | (five >> 2)); };
    return qRgb(expand((value >> 10) & 0x1F), expand((value >> 5) & 0x1F), expand(value & 0x1F));
}

}  // namespace

QImage CreateHBitmap(Pellkit::CImage& image)
{
    const sBitmapInfo* info = image.GetBitmapInfo();
    const uint8_t* bits = image.GetBits();
    if (info == nullptr || bits == nullptr) return {};
    const int width = info->bmiHeader.biWidth;
    // The sign of the height gives only the row order, so the size uses its absolute value.
    const int height = std::abs(info->bmiHeader.biHeight);
    const int bytesPerPixel = info->bmiHeader.biBitCount / 8;
    // The header may describe another size than the buffer holds: show only what is there.
    if (width <= 0 || height == 0 || (bytesPerPixel != 1 && bytesPerPixel != 3) ||
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                static_cast<std::size_t>(bytesPerPixel) >
            image.GetDataSize())
        return {};
    QImage picture(width, height, QImage::Format_RGB32);
    const bool topDown = info->bmiHeader.biHeight < 0;
    for (int row = 0; row < height; ++row) {
        const uint8_t* source =
            bits + static_cast<std::size_t>(row) * static_cast<std::size_t>(width * bytesPerPixel);
        auto* target = reinterpret_cast<QRgb*>(picture.scanLine(topDown ? row : height - 1 - row));
        for (int x = 0; x < width; ++x) {
            if (bytesPerPixel == 1) {
                const sRgbQuad& entry = info->bmiColors.at(source[x]);
                target[x] = qRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
            } else {
                target[x] = FromBgr(source + 3 * x);
            }
        }
    }
    return picture;
}

QImage CreateBitmap(const cTGAImage& image)
{
    if (!image.IsLoaded()) return {};
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const int bytesPerPixel = image.GetBitsPerPixel() / 8;
    const std::span<const uint8_t> pixels = image.GetPixels();
    const std::span<const uint8_t> palette = image.GetPalette();
    if (width == 0 || height == 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                            static_cast<std::size_t>(bytesPerPixel))
        return {};
    // A full table of 768 bytes means that every index byte, 0 to 255, has an entry.
    if (bytesPerPixel == 1 && palette.size() < 256 * 3) return {};
    QImage picture(width, height, QImage::Format_RGB32);
    for (int row = 0; row < height; ++row) {
        // The first row of the buffer is the bottom row.
        const uint8_t* source =
            pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width * bytesPerPixel);
        auto* target = reinterpret_cast<QRgb*>(picture.scanLine(height - 1 - row));
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = source + static_cast<std::size_t>(x * bytesPerPixel);
            switch (bytesPerPixel) {
                case 1: {
                    // Palette entries are read red first, unlike the pixels, which are blue first.
                    const uint8_t* entry = palette.data() + 3 * pixel[0];
                    target[x] = qRgb(entry[0], entry[1], entry[2]);
                    break;
                }
                case 2:
                    target[x] = From555(pixel);
                    break;
                // Pixels of other sizes use their first three bytes as blue, green and red; a
                // fourth byte is ignored.
                default:
                    target[x] = FromBgr(pixel);
                    break;
            }
        }
    }
    return picture;
}

}  // namespace ui
