#pragma once
// Pellkit::CImage keeps an 8-bit grey or 24-bit colour pixel buffer that the
// system computes (the scanners' stripe images), rows from the top without padding
// at row ends, with the matching device-independent-bitmap header for drawing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/images/bitmap_info.h"

namespace Pellkit {

class CImage {
public:
    CImage() = default;
    virtual ~CImage() { Free(); }
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    virtual void FreeBitmapInfo() { m_pBitmapInfo.reset(); }
    // Null while no header was made.
    virtual const sBitmapInfo* GetBitmapInfo() const { return m_pBitmapInfo.get(); }
    virtual uint8_t* GetBits() { return m_Pixels.empty() ? nullptr : m_Pixels.data(); }
    // 40 plus 4 per colour-table entry; 0 while no header was made.
    virtual std::size_t GetBitmapInfoSize() const { return m_dwBitmapInfoSize; }
    virtual uint32_t GetExtra() const { return m_dwExtra; }

    // Frees what the image holds, then allocates a zero-filled buffer of width x
    // height pixels, 1 byte each for format 0 (grey), else 3. False, with an empty
    // image, for a negative height or when the buffer cannot be allocated.
    bool Create(uint16_t width, int32_t height, uint32_t format);
    // A new header: format 0 an 8-bit header with a 256-entry grey palette, 1 to 6
    // a 24-bit header without palette (forcing colour makes it 4); other formats
    // give false and no header.
    bool CreateBitmapInfo(uint16_t width, int32_t height, uint32_t format, bool forceColor);
    bool UpdateBitmapInfo() { return CreateBitmapInfo(m_wWidth, m_iHeight, m_dwFormat, false); }
    void Free();

    uint16_t GetWidth() const { return m_wWidth; }
    int32_t GetHeight() const { return m_iHeight; }
    uint32_t GetFormat() const { return m_dwFormat; }
    uint32_t GetBytesPerPixel() const { return m_dwBytesPerPixel; }
    std::size_t GetDataSize() const { return m_Pixels.size(); }

private:
    uint16_t m_wWidth = 0;
    int32_t m_iHeight = 0;
    uint32_t m_dwFormat = 0;
    uint32_t m_dwBytesPerPixel = 0;
    std::vector<uint8_t> m_Pixels;
    std::unique_ptr<sBitmapInfo> m_pBitmapInfo;
    uint32_t m_dwExtra = 0;
    std::size_t m_dwBitmapInfoSize = 0;
};

}  // namespace Pellkit
