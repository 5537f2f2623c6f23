/*
 * Builds TGA files in memory, saves them to a temporary folder and loads them with cTGAImage.
 * TgaFile holds the header fields and the bytes after them, and Encode turns them into a file
 * without checking that they agree, which lets the tests produce broken files as easily as good
 * ones. The fixture's Load writes and reads one file, and its image object is reused between
 * loads, so that leftovers of an earlier picture would show. Good files are judged by their pixels
 * and palette, bad ones by the result code and an emptied image.
 */
#include "foundation/images/tga_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The 18-byte header fields of a TGA file and what follows it.
struct TgaFile {
    // The defaults describe an uncompressed 2 x 2 image of 24 bits, so a test sets only what
    // differs and adds matching data.
    uint8_t colorMapType = 0;
    uint8_t imageType = 2;
    uint16_t firstEntry = 0;
    uint16_t mapLength = 0;
    uint8_t entryBits = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 2;
    uint16_t height = 2;
    uint8_t bitsPerPixel = 24;
    uint8_t descriptor = 0;
    std::string id;
    Bytes palette;
    Bytes data;

    // Fields are written in file order. Only the id length is derived, from id itself, and it has
    // one byte, so an id may have at most 255 characters; mapLength, width and height are written
    // as set, whatever the palette and data hold.
    Bytes Encode() const
    {
        Bytes b = {static_cast<uint8_t>(id.size()), colorMapType, imageType};
        // Low byte first, as TGA requires: 256 becomes 0x00, 0x01.
        auto put16 = [&](uint16_t v) {
            b.push_back(static_cast<uint8_t>(v & 0xFF));
            b.push_back(static_cast<uint8_t>(v >> 8));
        };
        put16(firstEntry);
        put16(mapLength);
        b.push_back(entryBits);
        put16(xOrigin);
        put16(yOrigin);
        put16(width);
        put16(height);
        b.push_back(bitsPerPixel);
        b.push_back(descriptor);
        b.insert(b.end(), id.begin(), id.end());
        b.insert(b.end(), palette.begin(), palette.end());
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
};

// Two rows of two 24-bit pixels, bottom row first, blue-green-red in the file.
const Bytes kTwoByTwo = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Makes a colour-mapped file with a full palette of 256 entries; width and height stay 2 x 2, so
// the data must describe four indices.
TgaFile ColorMapped(uint8_t imageType, Bytes data)
{
    TgaFile tga;
    tga.colorMapType = 1;
    tga.imageType = imageType;
    tga.mapLength = 256;
    tga.entryBits = 24;
    tga.bitsPerPixel = 8;
    // Blue rises while red falls, so an exchange of the two shows in every entry.
    for (int i = 0; i < 256; ++i) {
        tga.palette.push_back(static_cast<uint8_t>(i));        // blue
        tga.palette.push_back(0x80);                           // green
        tga.palette.push_back(static_cast<uint8_t>(255 - i));  // red
    }
    tga.data = std::move(data);
    return tga;
}

class TGAImage : public ::testing::Test {
protected:
    uint32_t Load(const Bytes& bytes)
    {
        const auto path = m_folder.Path() / "picture.tga";
        // The stream is a temporary that closes at the end of this statement, so all bytes are on
        // disk before LoadFile opens the path. Truncation keeps a longer earlier file from leaving
        // a tail.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return m_image.LoadFile(path.string());
    }
    Bytes Pixels() const { return Bytes(m_image.GetPixels().begin(), m_image.GetPixels().end()); }

    testsupport::TempFolder m_folder;
    cTGAImage m_image;
};

TEST_F(TGAImage, TrueColourSwapsRedAndBlueAndFlipsTopDownFiles)
{
    TgaFile tga;
    tga.id = "arm";
    tga.data = kTwoByTwo;
    ASSERT_EQ(Load(tga.Encode()), cTGAImage::TGA_OK);
    EXPECT_TRUE(m_image.IsLoaded());
    EXPECT_EQ(m_image.GetWidth(), 2);
    EXPECT_EQ(m_image.GetHeight(), 2);
    EXPECT_EQ(m_image.GetBitsPerPixel(), 24);
    // The first pixel 1, 2, 3 is blue, green, red in the file and becomes 3, 2, 1. The rows keep
    // their bottom-up order.
    EXPECT_EQ(Pixels(), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));

    // With this bit set the two rows trade places, so that the loaded image is bottom-up again.
    tga.descriptor = 0x20;  // first row is the top row
    ASSERT_EQ(Load(tga.Encode()), cTGAImage::TGA_OK);
    EXPECT_EQ(Pixels(), (Bytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

TEST_F(TGAImage, PixelSizesOtherThan24Bits)
{
    TgaFile tga;
    tga.width = 1;
    tga.height = 1;
    tga.bitsPerPixel = 32;
    tga.data = {1, 2, 3, 4};
    ASSERT_EQ(Load(tga.Encode()), cTGAImage::TGA_OK);
    // Only the first and third bytes trade places; the fourth stays where it is.
    EXPECT_EQ(Pixels(), (Bytes{3, 2, 1, 4}));

    // 16-bit pixels are kept as they are (the exchange needs a third byte).
    tga.width = 3;
    tga.bitsPerPixel = 16;
    tga.data = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(Load(tga.Encode()), cTGAImage::TGA_OK);
    EXPECT_EQ(Pixels(), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(TGAImage, OriginsAreSubtractedFromTheSize)
{
    TgaFile tga;
    // The loaded size is 5 - 3 = 2 by 4 - 2 = 2, and the 12 data bytes suffice for that reduced
    // size, not for 5 x 4.
    tga.width = 5;
    tga.height = 4;
    tga.xOrigin = 3;
    tga.yOrigin = 2;
    tga.data = kTwoByTwo;
    ASSERT_EQ(Load(tga.Encode()), cTGAImage::TGA_OK);
    EXPECT_EQ(m_image.GetWidth(), 2);
    EXPECT_EQ(m_image.GetHeight(), 2);
}

TEST_F(TGAImage, ColourMappedImagesKeepIndicesAndAnRgbPalette)
{
    ASSERT_EQ(Load(ColorMapped(1, {0, 1, 2, 255}).Encode()), cTGAImage::TGA_OK);
    // Indices pass through unchanged; the red and blue exchange happens in the palette instead.
    EXPECT_EQ(Pixels(), (Bytes{0, 1, 2, 255}));
    ASSERT_EQ(m_image.GetPalette().size(), 768u);
    // Entry 1 is stored as 1, 0x80, 254 and comes out as 254, 0x80, 1.
    EXPECT_EQ(m_image.GetPalette()[3 * 1 + 0], 254);  // red
    EXPECT_EQ(m_image.GetPalette()[3 * 1 + 1], 0x80);
    EXPECT_EQ(m_image.GetPalette()[3 * 1 + 2], 1);  // blue

    // Image type 9 is the run-length form. 0x83 has the top bit set, so it repeats the next index
    // 0x03 + 1 = 4 times, which fills the image.
    ASSERT_EQ(Load(ColorMapped(9, {0x83, 7}).Encode()), cTGAImage::TGA_OK);
    EXPECT_EQ(Pixels(), (Bytes{7, 7, 7, 7}));
    EXPECT_EQ(m_image.GetPalette()[3 * 7], 248);
}

TEST_F(TGAImage, RunLengthPacketsAreDecodedAndCutAtTheImageEnd)
{
    struct Case {
        const char* what;
        uint16_t width;
        Bytes data;
        Bytes pixels;
    };
    // The top bit of a packet's first byte selects repeat or raw, and the low seven bits plus one
    // give the pixel count. 0x82 repeats a pixel three times, 0x01 announces two raw pixels, and
    // 0xFF would repeat 128 times but is cut to the two that fit. The raw packet cut to one pixel
    // loads although its second pixel is absent from the file.
    const std::vector<Case> cases = {
        {"repeat packet", 3, {0x82, 1, 2, 3}, {3, 2, 1, 3, 2, 1, 3, 2, 1}},
        {"raw then repeat", 3, {0x01, 1, 2, 3, 4, 5, 6, 0x80, 7, 8, 9}, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
        {"repeat longer than the image", 2, {0xFF, 1, 2, 3}, {3, 2, 1, 3, 2, 1}},
        {"raw longer than the image", 1, {0x01, 1, 2, 3}, {3, 2, 1}},
        {"bytes after the image ignored", 1, {0x00, 1, 2, 3, 0xFF, 0xFF}, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        TgaFile tga;
        tga.imageType = 10;
        tga.width = c.width;
        tga.height = 1;
        tga.data = c.data;
        ASSERT_EQ(Load(tga.Encode()), cTGAImage::TGA_OK) << c.what;
        EXPECT_EQ(Pixels(), c.pixels) << c.what;
    }
}

TEST_F(TGAImage, HeadersAndSizesThatDoNotFitAreRefused)
{
    struct Case {
        const char* what;
        std::function<Bytes()> bytes;
        uint32_t result;
    };
    // Wraps one change to a valid file in a function that builds the bytes when called. The change
    // is captured by value because the returned function outlives this call.
    auto trueColor = [](std::function<void(TgaFile&)> change) {
        return [change] {
            TgaFile tga;
            tga.data = kTwoByTwo;
            change(tga);
            return tga.Encode();
        };
    };
    // Same scheme for a valid colour-mapped file; the type is passed in because the run-length
    // form uses 9 instead of 1.
    auto mapped = [](uint8_t type, std::function<void(TgaFile&)> change) {
        return [type, change] {
            TgaFile tga = ColorMapped(type, {0, 1, 2, 3});
            change(tga);
            return tga.Encode();
        };
    };
    // TGA_UNSUPPORTED answers header values the loader does not handle, TGA_BAD_SIZE sizes or
    // contents that do not fit together. A yOrigin of 3 belongs to the second kind, since it would
    // leave 2 - 3 = -1 rows.
    const std::vector<Case> cases = {
        {"colour-map type 2", trueColor([](TgaFile& t) { t.colorMapType = 2; }), cTGAImage::TGA_UNSUPPORTED},
        {"image type 12", trueColor([](TgaFile& t) { t.imageType = 12; }), cTGAImage::TGA_UNSUPPORTED},
        {"grey image type 3", trueColor([](TgaFile& t) { t.imageType = 3; }), cTGAImage::TGA_UNSUPPORTED},
        {"map of 128 entries", mapped(1, [](TgaFile& t) { t.mapLength = 128; }), cTGAImage::TGA_UNSUPPORTED},
        {"map entries of 16 bits", mapped(1, [](TgaFile& t) { t.entryBits = 16; }),
         cTGAImage::TGA_UNSUPPORTED},
        {"map not starting at 0", mapped(1, [](TgaFile& t) { t.firstEntry = 1; }),
         cTGAImage::TGA_UNSUPPORTED},
        {"zero width", trueColor([](TgaFile& t) { t.width = 0; }), cTGAImage::TGA_BAD_SIZE},
        {"origin beyond the height", trueColor([](TgaFile& t) { t.yOrigin = 3; }), cTGAImage::TGA_BAD_SIZE},
        {"descriptor above 32", trueColor([](TgaFile& t) { t.descriptor = 0x28; }),
         cTGAImage::TGA_UNSUPPORTED},
        {"true colour of 8 bits", trueColor([](TgaFile& t) { t.bitsPerPixel = 8; }),
         cTGAImage::TGA_UNSUPPORTED},
        {"true colour of 15 bits", trueColor([](TgaFile& t) { t.bitsPerPixel = 15; }),
         cTGAImage::TGA_UNSUPPORTED},
        {"colour-mapped of 24 bits", mapped(1, [](TgaFile& t) { t.bitsPerPixel = 24; }),
         cTGAImage::TGA_UNSUPPORTED},
        {"true colour with a colour map",
         mapped(1,
                [](TgaFile& t) {
                    // The map stays in the file, and a true-colour image that carries one is
                    // refused as a bad size, not as unsupported.
                    t.imageType = 2;
                    t.bitsPerPixel = 24;
                }),
         cTGAImage::TGA_BAD_SIZE},
        {"colour-mapped without a map", trueColor([](TgaFile& t) {
             // The reverse mismatch: the indices would have no palette to refer to.
             t.imageType = 1;
             t.bitsPerPixel = 8;
         }),
         cTGAImage::TGA_BAD_SIZE},
        {"run-length colour-mapped without a map", trueColor([](TgaFile& t) {
             t.imageType = 9;
             t.bitsPerPixel = 8;
         }),
         cTGAImage::TGA_BAD_SIZE},
        {"true colour cut short", trueColor([](TgaFile& t) { t.data.pop_back(); }), cTGAImage::TGA_BAD_SIZE},
        {"colour-mapped cut short", mapped(1, [](TgaFile& t) { t.data.pop_back(); }),
         cTGAImage::TGA_BAD_SIZE},
        {"palette cut short",
         mapped(9,
                [](TgaFile& t) {
                    // 700 of the 768 palette bytes remain, and with the data cleared nothing
                    // follows them.
                    t.palette.resize(700);
                    t.data.clear();
                }),
         cTGAImage::TGA_BAD_SIZE},
        {"id field beyond the file", trueColor([](TgaFile& t) {
             // The file ends right after its 200 id bytes, leaving none of the 12 pixel bytes.
             t.id = std::string(200, 'x');
             t.data.clear();
         }),
         cTGAImage::TGA_BAD_SIZE},
        {"header cut short", [] { return Bytes(17, 0); }, cTGAImage::TGA_BAD_SIZE},
        {"empty file", [] { return Bytes(); }, cTGAImage::TGA_BAD_SIZE},
        {"run length ends before the image is full", trueColor([](TgaFile& t) {
             // 0x81 yields two pixels, but the 2 x 2 image needs four.
             t.imageType = 10;
             t.data = {0x81, 1, 2, 3};
         }),
         cTGAImage::TGA_BAD_SIZE},
        {"run length ends inside a raw packet", trueColor([](TgaFile& t) {
             // 0x03 announces four raw pixels, or 12 bytes, and five are there.
             t.imageType = 10;
             t.data = {0x03, 1, 2, 3, 4, 5};
         }),
         cTGAImage::TGA_BAD_SIZE},
        {"run length ends inside a repeat packet", trueColor([](TgaFile& t) {
             // The pixel to repeat needs three bytes and has two.
             t.imageType = 10;
             t.data = {0x83, 1, 2};
         }),
         cTGAImage::TGA_BAD_SIZE},
        {"huge run-length image from a tiny file", trueColor([](TgaFile& t) {
             // 65535 * 65535 * 4 is about 17 GB, more than 32 bits can count, while the file has
             // 12 bytes after its header.
             t.imageType = 10;
             t.width = 65535;
             t.height = 65535;
             t.bitsPerPixel = 32;
         }),
         cTGAImage::TGA_BAD_SIZE},
    };
    for (const auto& c : cases) {
        // A good image first, so that a failed load is seen to drop it.
        TgaFile good;
        good.data = kTwoByTwo;
        // An assertion, because without a loaded image the checks below would prove nothing about
        // dropping it.
        ASSERT_EQ(Load(good.Encode()), cTGAImage::TGA_OK);
        EXPECT_EQ(Load(c.bytes()), c.result) << c.what;
        EXPECT_FALSE(m_image.IsLoaded()) << c.what;
        EXPECT_TRUE(m_image.GetPixels().empty()) << c.what;
    }
}

TEST_F(TGAImage, AMissingFileCannotBeOpened)
{
    EXPECT_EQ(m_image.LoadFile((m_folder.Path() / "missing.tga").string()), cTGAImage::TGA_FILE_NOT_OPENED);
    // A folder gives the same result as a missing file, whereas an empty file does open and is
    // then refused for its size.
    EXPECT_EQ(m_image.LoadFile(m_folder.Path().string()), cTGAImage::TGA_FILE_NOT_OPENED);
}

}  // namespace
