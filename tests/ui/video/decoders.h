/*
 * Reads a saved JPEG, GIF or 24-bit BMP and unpacks it into one common form, rows of red, green
 * and blue from the top down, so that a test can look at pixels in the same way whatever format
 * was written. A decoder returns false when the file can't be opened or fails its checks. Pixels
 * are appended to the result passed in, so that result must start empty. The raw byte reader
 * underneath the BMP decoder also serves the widget tests, which keep the contents of each sent
 * file.
 */
#pragma once
// Decoders apart from the code under test: libjpeg for JPEG, giflib for GIF and
// a reading of the BMP header by hand. Each gives the picture's size and the
// colour of one pixel (red, green, blue).

#include <gif_lib.h>
#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace videotest {

struct sDecoded {
    int width = 0, height = 0;
    std::vector<std::array<uint8_t, 3>> pixels;  // row by row, top first
    // There is no range check, so x and y must lie inside the picture. With a width of 640, At(10,
    // 240) reads element 240 * 640 + 10 = 153610.
    std::array<uint8_t, 3> At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// A file that can't be opened gives an empty vector, just as an empty file does; DecodeBmp turns
// both away by its size check.
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool DecodeJpeg(const std::string& path, sDecoded& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // Must be set before jpeg_create_decompress, which already reports its errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    if (ok) {
        // Has to come after the header is read, which sets the defaults, and before the start,
        // which fixes the output. The three bytes per pixel below depend on it.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        out.width = static_cast<int>(info.output_width);
        out.height = static_cast<int>(info.output_height);
        std::vector<uint8_t> row(info.output_width * 3);
        // jpeg_read_scanlines moves output_scanline on, and that ends the loop.
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
            for (std::size_t x = 0; x < info.output_width; ++x)
                out.pixels.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return ok;
}

inline bool DecodeGif(const std::string& path, sDecoded& out)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return false;
    // Exactly one image is accepted, so an animated GIF counts as a failure.
    const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1;
    if (ok) {
        const SavedImage& image = gif->SavedImages[0];
        // An image's own colour table takes precedence over the one shared by the whole file.
        const ColorMapObject* map =
            image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        out.width = image.ImageDesc.Width;
        out.height = image.ImageDesc.Height;
        for (int i = 0; i < out.width * out.height; ++i) {
            const GifColorType c = map->Colors[image.RasterBits[i]];
            out.pixels.push_back({c.Red, c.Green, c.Blue});
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// The fields as the file states them. They are filled in before the picture is judged, so they can
// be set even when DecodeBmp returns false.
struct sBmpHeader {
    std::string magic;
    uint32_t fileSize = 0, pixelOffset = 0, imageSize = 0;
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
};

inline uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at)
{
    // Lowest byte first: 0x36, 0, 0, 0 gives 54. Each byte is widened to unsigned before its
    // shift, so the top one can't run into a sign bit. The caller makes sure that four bytes are
    // there.
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// A 24-bit bottom-up BMP: header fields and pixels.
inline bool DecodeBmp(const std::string& path, sBmpHeader& header, sDecoded& out)
{
    const std::vector<uint8_t> b = ReadBytes(path);
    // 14 bytes of file header and 40 of picture header; with these present, every fixed offset
    // read below is in range.
    if (b.size() < 54) return false;
    header.magic = std::string(b.begin(), b.begin() + 2);
    header.fileSize = Le32(b, 2);
    header.pixelOffset = Le32(b, 10);
    header.width = static_cast<int32_t>(Le32(b, 18));
    header.height = static_cast<int32_t>(Le32(b, 22));
    header.bitCount = static_cast<uint16_t>(b[28] | b[29] << 8);
    header.imageSize = Le32(b, 34);
    if (header.bitCount != 24 || header.width <= 0 || header.height <= 0) return false;
    // Rows are padded to a multiple of four bytes: 10 pixels take 30 bytes and are stored in 32,
    // while 640 pixels take 1920 and need no padding.
    const std::size_t stride = (static_cast<std::size_t>(header.width) * 3 + 3) & ~std::size_t{3};
    if (b.size() < header.pixelOffset + stride * static_cast<std::size_t>(header.height)) return false;
    out.width = header.width;
    out.height = header.height;
    for (int y = 0; y < header.height; ++y) {
        // The last stored row is the top of the picture: with a height of 480, y = 0 reads stored
        // row 479.
        const std::size_t row = header.pixelOffset + stride * static_cast<std::size_t>(header.height - 1 - y);
        for (int x = 0; x < header.width; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x) * 3;
            // Stored as blue, green, red, hence the reversed order.
            out.pixels.push_back({b[at + 2], b[at + 1], b[at]});
        }
    }
    return true;
}

}  // namespace videotest
