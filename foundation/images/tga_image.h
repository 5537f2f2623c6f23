#pragma once
// cTGAImage loads a Truevision TGA file (the arm pictures of the reset dialog)
// into a pixel buffer whose first row is the bottom row, as a bottom-up bitmap
// takes it. It reads colour-mapped (1), true-colour (2) and their run-length
// encoded forms (9, 10). Every size in the header is checked against the file
// before anything is copied or decoded; what does not fit is refused.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class cTGAImage {
public:
    // Results of LoadFile.
    enum eTGAResult : uint32_t {
        TGA_OK = 1,
        TGA_FILE_NOT_OPENED = 2,
        TGA_OUT_OF_MEMORY = 4,
        TGA_BAD_SIZE = 8,  // size or header inconsistency, or a file cut short
        TGA_UNSUPPORTED = 64,
    };

    // Loads the file at `path` (the system's path form). Colour-mapped images
    // need 8 bits per pixel and a map of 256 entries of 24 bits starting at entry
    // 0; true-colour images need 16, 24 or 32 bits per pixel. The first and third
    // bytes of every 24- and 32-bit pixel and of every palette entry are exchanged.
    uint32_t LoadFile(std::string_view path);

    uint16_t GetWidth() const { return m_wWidth; }
    uint16_t GetHeight() const { return m_wHeight; }
    uint16_t GetBitsPerPixel() const { return m_wBitsPerPixel; }
    uint8_t GetImageType() const { return m_byImageType; }
    bool IsLoaded() const { return m_bLoaded; }
    // Empty while nothing is loaded.
    std::span<const uint8_t> GetPixels() const { return m_Pixels; }
    // 256 entries of red, green, blue; empty unless a colour-mapped image is loaded.
    std::span<const uint8_t> GetPalette() const { return m_Palette; }

private:
    uint32_t Load(const std::vector<uint8_t>& file);
    bool DecodeRunLength(const std::vector<uint8_t>& file, std::size_t offset);
    void SwapRedBlue();
    void FlipVertical();
    void CopyPalette(const std::vector<uint8_t>& file, std::size_t offset);

    uint16_t m_wWidth = 0;
    uint16_t m_wHeight = 0;
    uint16_t m_wBitsPerPixel = 0;
    std::size_t m_dwImageSize = 0;
    std::vector<uint8_t> m_Palette;
    std::vector<uint8_t> m_Pixels;
    uint8_t m_byImageType = 0;
    bool m_bLoaded = false;
};
