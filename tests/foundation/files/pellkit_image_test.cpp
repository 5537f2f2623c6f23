/*
 * Checks the pixel buffer and the bitmap description that a Pellkit::CImage holds. Create sizes
 * the buffer from width, height and format, while CreateBitmapInfo builds a header, with a grey
 * palette for 8-bit images, from values passed to it. UpdateBitmapInfo joins the two by describing
 * the image that Create made, and Free drops both.
 */
#include "foundation/images/pellkit_image.h"

#include <gtest/gtest.h>

namespace {

TEST(PellkitImage, CreateAllocatesZeroedPixelsByFormat)
{
    Pellkit::CImage image;
    ASSERT_TRUE(image.Create(5, 3, 0));
    EXPECT_EQ(image.GetBytesPerPixel(), 1u);
    EXPECT_EQ(image.GetDataSize(), 15u);
    ASSERT_TRUE(image.Create(5, 3, 2));
    EXPECT_EQ(image.GetBytesPerPixel(), 3u);
    EXPECT_EQ(image.GetDataSize(), 45u);
    const uint8_t* bits = image.GetBits();
    ASSERT_NE(bits, nullptr);
    // Index 44 is the last of the 5 * 3 * 3 = 45 bytes.
    EXPECT_EQ(bits[44], 0);
    // A refused size also drops the buffer of the previous successful Create.
    EXPECT_FALSE(image.Create(5, -1, 0));
    EXPECT_EQ(image.GetBits(), nullptr);
}

TEST(PellkitImage, HeadersByFormat)
{
    struct Case {
        uint32_t format;
        bool force;
        bool made;
        uint16_t bits;
        std::size_t infoSize;
    };
    // An 8-bit image needs 256 palette entries of 4 bytes after the 40-byte header. The force flag
    // makes 24 bits out of any format listed with it: it rescues format 7, which is otherwise
    // refused, and overrides the 8 bits of format 0.
    const std::vector<Case> cases = {
        {0, false, true, 8, 40 + 4 * 256}, {1, false, true, 24, 40}, {6, false, true, 24, 40},
        {7, false, false, 0, 0},           {7, true, true, 24, 40},  {0, true, true, 24, 40},
    };
    for (const auto& c : cases) {
        Pellkit::CImage image;
        EXPECT_EQ(image.CreateBitmapInfo(5, 3, c.format, c.force), c.made) << c.format;
        EXPECT_EQ(image.GetBitmapInfoSize(), c.infoSize) << c.format;
        const sBitmapInfo* info = image.GetBitmapInfo();
        if (!c.made) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        const sBitmapInfoHeader& header = info->bmiHeader;
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, 5);
        // A negative height marks a bitmap whose first row is the top one.
        EXPECT_EQ(header.biHeight, -3);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, c.bits);
        // Rows are not padded to four bytes: 5 * 3 pixels take 15 bytes at 8 bits and 45 at 24.
        EXPECT_EQ(header.biSizeImage, 5u * 3u * c.bits / 8u);
        EXPECT_EQ(header.biClrUsed, c.bits == 8 ? 256u : 0u);
    }
    Pellkit::CImage grey;
    ASSERT_TRUE(grey.CreateBitmapInfo(1, 1, 0, false));
    const sBitmapInfo* greyInfo = grey.GetBitmapInfo();
    ASSERT_NE(greyInfo, nullptr);
    const sRgbQuad entry = greyInfo->bmiColors[200];
    EXPECT_EQ(entry.rgbBlue, 200);
    EXPECT_EQ(entry.rgbGreen, 200);
    EXPECT_EQ(entry.rgbRed, 200);
    EXPECT_EQ(entry.rgbReserved, 0);
}

TEST(PellkitImage, UpdateBitmapInfoUsesTheImagesOwnSize)
{
    Pellkit::CImage image;
    ASSERT_TRUE(image.Create(4, 2, 3));
    ASSERT_TRUE(image.UpdateBitmapInfo());
    const sBitmapInfo* info = image.GetBitmapInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bmiHeader.biWidth, 4);
    EXPECT_EQ(info->bmiHeader.biHeight, -2);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    image.Free();
    EXPECT_EQ(image.GetBitmapInfo(), nullptr);
    EXPECT_EQ(image.GetBits(), nullptr);
}

}  // namespace
