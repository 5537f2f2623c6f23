// The arm reset dialog's picture: the regions of axes not reset yet show red.
#include "foundation/operator/arm_reset_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ui::sResetPicture Picture(uint32_t width, uint32_t bits, const std::vector<uint8_t>& pixels)
{
    const uint32_t height = static_cast<uint32_t>(pixels.size() / (width * bits / 8));
    return {width, height, bits, pixels};
}

TEST(ArmResetPictureTest, PixelsOfAxesNotResetYetAreLiftedToRed)
{
    // Five pixels: axis 0 (mask 100), axis 1 (110), axis 1 at 210 and at 230, and
    // a pixel of no axis.
    const std::vector<uint8_t> arm = {1, 2, 100, 3, 4, 165, 5, 6, 210, 7, 8, 230, 9, 10, 11};
    const std::vector<uint8_t> mask = {0, 0, 100, 0, 0, 110, 0, 0, 110, 0, 0, 110, 0, 0, 120};
    struct sCase {
        std::vector<uint8_t> marks;
        std::vector<uint8_t> shown;
    };
    const sCase cases[] = {
        {{0, 0}, {0, 0, 145, 0, 0, 210, 0, 0, 210, 0, 0, 230, 9, 10, 11}},
        {{1, 0}, {1, 2, 100, 0, 0, 210, 0, 0, 210, 0, 0, 230, 9, 10, 11}},
        {{1, 1}, arm},
        // A third axis (mask 120) shows too once the dialog knows it.
        {{1, 1, 0}, {1, 2, 100, 3, 4, 165, 5, 6, 210, 7, 8, 230, 0, 0, 56}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.marks));
        std::vector<uint8_t> shown(arm.size(), 0xEE);
        ui::ComposeResetPicture(Picture(5, 24, arm), Picture(5, 24, mask), c.marks, shown);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(ArmResetPictureTest, A32BitPictureKeepsItsFourthByte)
{
    const std::vector<uint8_t> arm = {1, 2, 3, 77, 4, 5, 6, 88};
    const std::vector<uint8_t> mask = {0, 0, 100, 0, 0, 0, 0, 0};
    std::vector<uint8_t> shown = arm;
    const uint8_t marks[] = {0};
    ui::ComposeResetPicture(Picture(2, 32, arm), Picture(2, 32, mask), marks, shown);
    EXPECT_EQ(shown, (std::vector<uint8_t>{0, 0, 48, 77, 4, 5, 6, 88}));
}

TEST(ArmResetPictureTest, AMaskMustMatchThePicturesSizeAndDepth)
{
    const std::vector<uint8_t> four(4 * 3), eight(8 * 4);
    EXPECT_EQ(ui::ResetMaskMismatch(Picture(2, 24, four), Picture(2, 24, four)), "");
    EXPECT_NE(ui::ResetMaskMismatch(Picture(2, 24, four), Picture(4, 24, four)), "");
    EXPECT_NE(ui::ResetMaskMismatch(Picture(2, 24, four), Picture(2, 32, eight)), "");
    const std::vector<uint8_t> grey(4);
    EXPECT_NE(ui::ResetMaskMismatch(Picture(2, 8, grey), Picture(2, 8, grey)), "");
    // A picture that says it is larger than its pixels.
    EXPECT_NE(ui::ResetMaskMismatch({2, 5, 24, four}, {2, 5, 24, four}), "");
}

}  // namespace
