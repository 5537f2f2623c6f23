/*
 * Manages a pixel buffer and the bitmap header that describes it. Create frees both before it
 * allocates the buffer, so a header has to be made after it, with UpdateBitmapInfo or
 * CreateBitmapInfo. The latter works from its own arguments and does not look at the buffer.
 */
#include "foundation/images/pellkit_image.h"

#include <new>

namespace Pellkit {

bool CImage::Create(uint16_t width, int32_t height, uint32_t format)
{
    Free();
    // A negative height would turn into a huge size in the cast below.
    if (height < 0) return false;
    m_wWidth = width;
    m_iHeight = height;
    m_dwFormat = format;
    m_dwBytesPerPixel = format != 0 ? 3 : 1;
    try {
        m_Pixels.assign(
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * m_dwBytesPerPixel, 0);
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    return true;
}

bool CImage::CreateBitmapInfo(uint16_t width, int32_t height, uint32_t format, bool forceColor)
{
    FreeBitmapInfo();
    m_dwBitmapInfoSize = 0;
    const uint32_t effective = forceColor ? 4 : format;
    if (effective > 6) return false;
    const bool grey = effective == 0;
    const uint32_t bytesPerPixel = grey ? 1 : 3;

    auto info = std::make_unique<sBitmapInfo>();
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = -height;  // rows from the top
    info->bmiHeader.biBitCount = static_cast<uint16_t>(8 * bytesPerPixel);
    // Rows are counted without padding: 10 x 4 pixels in colour give 10 * 3 * 4 = 120 bytes.
    info->bmiHeader.biSizeImage =
        static_cast<uint32_t>(width * bytesPerPixel * static_cast<uint32_t>(height));
    if (grey) {
        info->bmiHeader.biClrUsed = 256;
        info->bmiColors.resize(256);
        for (std::size_t i = 0; i < 256; ++i) {
            const auto level = static_cast<uint8_t>(i);
            info->bmiColors[i] = {level, level, level, 0};
        }
    }
    // The size of header and table laid end to end, 40 + 4 * 256 = 1064 for grey and 40 for
    // colour; in sBitmapInfo itself the table lives in a separate vector.
    m_dwBitmapInfoSize = sizeof(sBitmapInfoHeader) + sizeof(sRgbQuad) * info->bmiColors.size();
    m_pBitmapInfo = std::move(info);
    return true;
}

void CImage::Free()
{
    m_Pixels.clear();
    // clear() alone would keep the memory reserved.
    m_Pixels.shrink_to_fit();
    FreeBitmapInfo();
    m_dwBitmapInfoSize = 0;
}

}  // namespace Pellkit
