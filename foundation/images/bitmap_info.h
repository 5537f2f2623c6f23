#pragma once
// The device-independent-bitmap header (BITMAPINFOHEADER) and its colour-table
// entries, in the 40-byte layout that bitmap creation takes.

#include <cstddef>
#include <cstdint>
#include <vector>

struct sBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // negative: rows from the top
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;  // BI_RGB
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(sBitmapInfoHeader) == 40);
static_assert(offsetof(sBitmapInfoHeader, biWidth) == 4);
static_assert(offsetof(sBitmapInfoHeader, biHeight) == 8);
static_assert(offsetof(sBitmapInfoHeader, biPlanes) == 12);
static_assert(offsetof(sBitmapInfoHeader, biBitCount) == 14);
static_assert(offsetof(sBitmapInfoHeader, biCompression) == 16);
static_assert(offsetof(sBitmapInfoHeader, biSizeImage) == 20);
static_assert(offsetof(sBitmapInfoHeader, biXPelsPerMeter) == 24);
static_assert(offsetof(sBitmapInfoHeader, biYPelsPerMeter) == 28);
static_assert(offsetof(sBitmapInfoHeader, biClrUsed) == 32);
static_assert(offsetof(sBitmapInfoHeader, biClrImportant) == 36);

struct sRgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};
static_assert(sizeof(sRgbQuad) == 4);

// BITMAPINFO: the header followed by its colour table.
struct sBitmapInfo {
    sBitmapInfoHeader bmiHeader;
    std::vector<sRgbQuad> bmiColors;
};
