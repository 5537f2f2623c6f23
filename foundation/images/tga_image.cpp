/*
 * Decodes a TGA file into a pixel buffer and, for colour-mapped images, a palette. LoadFile drops
 * the old image, reads the whole file and passes it to Load, which checks the header, copies or
 * unpacks the pixels, puts the colours in order and flips the rows if needed. Load must set the
 * size members before those steps, because the helpers work from them and rely on its checks.
 * m_bLoaded becomes true only after Load succeeds.
 */
#include "foundation/images/tga_image.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>

#include "platform/folders.h"

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kPaletteSize = 768;  // 256 entries of 3 bytes
// A run-length packet of 1 + n bytes gives at most 128 pixels of n bytes.
constexpr std::size_t kMaxRunLength = 128;

// Low byte first: the bytes 00 01 give 256. The caller must make sure that both bytes exist, as
// Load does with its header size test.
uint16_t Le16(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

uint32_t cTGAImage::LoadFile(std::string_view path)
{
    m_Pixels.clear();
    m_Palette.clear();
    m_bLoaded = false;

    const std::filesystem::path native = platform::ToNativePath(path);
    std::error_code error;
    // The error_code form reports a failure without throwing; it is tested together with the
    // stream below.
    const std::uintmax_t size = std::filesystem::file_size(native, error);
    std::ifstream stream(native, std::ios::binary);
    if (error || !stream) return TGA_FILE_NOT_OPENED;
    std::vector<uint8_t> file;
    try {
        file.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return TGA_OUT_OF_MEMORY;
    }
    if (!stream.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size())))
        return TGA_FILE_NOT_OPENED;

    uint32_t result = TGA_OUT_OF_MEMORY;
    try {
        result = Load(file);
    } catch (const std::bad_alloc&) {
        result = TGA_OUT_OF_MEMORY;
    }
    if (result != TGA_OK) {
        // Load can fail with the pixels partly unpacked, so the remains are dropped here.
        m_Pixels.clear();
        m_Palette.clear();
        return result;
    }
    m_bLoaded = true;
    return TGA_OK;
}

uint32_t cTGAImage::Load(const std::vector<uint8_t>& file)
{
    if (file.size() < kHeaderSize) return TGA_BAD_SIZE;
    const std::size_t idLength = file[0];
    const uint8_t colorMapType = file[1];
    const uint8_t imageType = file[2];
    const uint16_t firstEntry = Le16(file, 3);
    const uint16_t mapLength = Le16(file, 5);
    const uint8_t entryBits = file[7];
    const int width = Le16(file, 12) - Le16(file, 8);
    const int height = Le16(file, 14) - Le16(file, 10);
    const uint8_t bitsPerPixel = file[16];
    const uint8_t descriptor = file[17];

    if (colorMapType >= 2 || imageType > 11) return TGA_UNSUPPORTED;
    // CopyPalette takes a fixed 768 bytes, so a palette has to be exactly 256 entries of 24 bits,
    // starting at entry 0.
    if (colorMapType == 1 && (firstEntry != 0 || mapLength != 256 || entryBits != 24)) return TGA_UNSUPPORTED;
    // Both are differences of 16-bit fields taken as int, so they can be zero or negative; the
    // casts to size_t below need them positive.
    if (width <= 0 || height <= 0) return TGA_BAD_SIZE;
    if (descriptor > 32) return TGA_UNSUPPORTED;

    const bool colorMapped = imageType == 1 || imageType == 9;
    const bool trueColor = imageType == 2 || imageType == 10;
    if (!colorMapped && !trueColor) return TGA_UNSUPPORTED;
    // Pixel sizes that the copy, the red/blue exchange and the bitmap can take.
    if (colorMapped && bitsPerPixel != 8) return TGA_UNSUPPORTED;
    if (trueColor && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return TGA_UNSUPPORTED;
    // A palette must be present for the colour-mapped types and absent for the others, since the
    // pixel offset below counts it only for the former.
    if (colorMapped != (colorMapType == 1)) return TGA_BAD_SIZE;

    const std::size_t bytesPerPixel = bitsPerPixel / 8;
    const std::size_t dataSize =
        static_cast<std::size_t>(width) * bytesPerPixel * static_cast<std::size_t>(height);
    // The pixels follow the header, the ID field and the palette: with a 10-byte ID and a palette
    // they start at 18 + 10 + 768 = 796.
    const std::size_t pixelOffset = kHeaderSize + idLength + (colorMapped ? kPaletteSize : 0);
    // Tested before the subtraction, which would wrap around in unsigned arithmetic. It also
    // guarantees that the palette lies within the file.
    if (file.size() < pixelOffset) return TGA_BAD_SIZE;
    const std::size_t available = file.size() - pixelOffset;
    const bool runLength = imageType >= 9;
    if (!runLength && available < dataSize) return TGA_BAD_SIZE;
    // Refuse before allocating an image that the packets left in the file cannot fill.
    const std::size_t maxPackets = (available + bytesPerPixel) / (1 + bytesPerPixel);
    // For 100 x 100 pixels of 3 bytes, 30000 / 384 gives 78 packets. With 300 bytes left there are
    // at most 303 / 4 = 75, so the image is refused. The division rounds down, so this is a coarse
    // test; DecodeRunLength finds the exact shortfall.
    if (runLength && dataSize / (kMaxRunLength * bytesPerPixel) > maxPackets) return TGA_BAD_SIZE;

    m_wWidth = static_cast<uint16_t>(width);
    m_wHeight = static_cast<uint16_t>(height);
    m_wBitsPerPixel = bitsPerPixel;
    m_byImageType = imageType;
    m_dwImageSize = dataSize;

    if (runLength) {
        if (!DecodeRunLength(file, pixelOffset)) return TGA_BAD_SIZE;
    } else {
        // Bytes after the pixel data are ignored.
        m_Pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(pixelOffset),
                        file.begin() + static_cast<std::ptrdiff_t>(pixelOffset + dataSize));
    }
    // Colour-mapped pixels are palette indexes, so there the exchange of red and blue is done on
    // the palette.
    if (colorMapped)
        CopyPalette(file, kHeaderSize + idLength);
    else
        SwapRedBlue();
    // The bit says that the file stores its top row first; after the flip the buffer starts with
    // the bottom row, as it does for files without the bit.
    if ((descriptor & 0x20) != 0) FlipVertical();
    return TGA_OK;
}

// Unpacks packets until the image is full. The low 7 bits of the first byte are the pixel count
// less one, and the high bit marks a repeated pixel: 0x82 is followed by one pixel to store three
// times, 0x02 by three separate pixels. False when the file ends too early, with the pixels so far
// left in the buffer.
bool cTGAImage::DecodeRunLength(const std::vector<uint8_t>& file, std::size_t offset)
{
    const std::size_t bytesPerPixel = m_wBitsPerPixel / 8;
    m_Pixels.assign(m_dwImageSize, 0);
    std::size_t written = 0;
    std::size_t read = offset;
    while (written < m_dwImageSize) {
        if (read >= file.size()) return false;
        const uint8_t packet = file[read++];
        const std::size_t count = static_cast<std::size_t>(packet & 0x7F) + 1;
        const bool repeated = (packet & 0x80) != 0;
        // A packet that would write past the image is cut at its end.
        const std::size_t room = (m_dwImageSize - written) / bytesPerPixel;
        // `written` grows by whole pixels, so `room` is at least 1 inside the loop and each packet
        // makes progress. With 4 pixels left, a packet of 10 stores 4.
        const std::size_t pixels = std::min(count, room);
        const std::size_t needed = repeated ? bytesPerPixel : pixels * bytesPerPixel;
        // `read` is never past the end here, so the subtraction cannot wrap.
        if (file.size() - read < needed) return false;
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::size_t source = repeated ? read : read + i * bytesPerPixel;
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(source), bytesPerPixel,
                        m_Pixels.begin() + static_cast<std::ptrdiff_t>(written));
            written += bytesPerPixel;
        }
        read += needed;
    }
    return true;
}

void cTGAImage::SwapRedBlue()
{
    // A 16-bit pixel has no third byte: its 5-5-5 layout is the bitmap's own.
    const std::size_t bytesPerPixel = m_wBitsPerPixel / 8;
    if (bytesPerPixel < 3) return;
    // The fourth byte of a 32-bit pixel stays in place.
    for (std::size_t i = 0; i + bytesPerPixel <= m_Pixels.size(); i += bytesPerPixel)
        std::swap(m_Pixels[i], m_Pixels[i + 2]);
}

void cTGAImage::FlipVertical()
{
    const std::size_t rowSize = static_cast<std::size_t>(m_wWidth) * (m_wBitsPerPixel / 8);
    // Load has ensured a height of at least 1, so the subtraction does not wrap. Of 5 rows, 0 and
    // 4 then 1 and 3 change places, and row 2 stays.
    for (std::size_t top = 0, bottom = m_wHeight - 1u; top < bottom; ++top, --bottom)
        std::swap_ranges(m_Pixels.begin() + static_cast<std::ptrdiff_t>(top * rowSize),
                         m_Pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * rowSize),
                         m_Pixels.begin() + static_cast<std::ptrdiff_t>(bottom * rowSize));
}

void cTGAImage::CopyPalette(const std::vector<uint8_t>& file, std::size_t offset)
{
    // Blue, green, red in the file -> red, green, blue.
    m_Palette.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + kPaletteSize));
    for (std::size_t i = 0; i < kPaletteSize; i += 3) std::swap(m_Palette[i], m_Palette[i + 2]);
}
