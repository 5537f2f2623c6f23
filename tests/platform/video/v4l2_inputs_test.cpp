// The system's cameras: the YUYV conversion, the frame checks, and a real
// camera when one is present (skipped otherwise).
#include <gtest/gtest.h>

#include "platform/video/v4l2_inputs.h"

namespace {

TEST(VideoFrame, IsWholeOnlyWithEveryRowsBytes)
{
    platform::sVideoFrame frame{4, 2, 12, std::vector<uint8_t>(24)};
    EXPECT_TRUE(platform::IsWholeFrame(frame));
    frame.pixels.resize(23);
    EXPECT_FALSE(platform::IsWholeFrame(frame));
    frame = {4, 2, 11, std::vector<uint8_t>(24)};  // a row shorter than its pixels
    EXPECT_FALSE(platform::IsWholeFrame(frame));
    frame = {0, 2, 12, std::vector<uint8_t>(24)};
    EXPECT_FALSE(platform::IsWholeFrame(frame));
}

TEST(VideoFrame, LargestSizeByArea)
{
    EXPECT_EQ(platform::LargestSize({{640, 480}, {1280, 720}, {800, 600}}),
              (platform::sVideoSize{1280, 720}));
    EXPECT_EQ(platform::LargestSize({}), (platform::sVideoSize{0, 0}));
}

TEST(Yuyv, ConvertsGreyAndColourAndAnOddLastPixel)
{
    // Black, white, then a red pair; y 16 is black and 235 white in studio range.
    const uint8_t yuyv[] = {16, 128, 235, 128, 81, 90, 81, 240, 235, 0};
    uint8_t rgb[15]{};
    platform::YuyvRowToRgb(yuyv, 5, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ((std::vector<int>{rgb[3], rgb[4], rgb[5]}), (std::vector<int>{255, 255, 255}));
    EXPECT_GT(rgb[6], 240);
    EXPECT_LT(rgb[7], 10);
    EXPECT_LT(rgb[8], 10);
    EXPECT_EQ(rgb[12], 255);  // the odd last pixel: its y alone
}

TEST(V4L2Camera, GrabsOneFrameFromARealCameraWhenPresent)
{
    auto inputs = platform::MakeSystemVideoInputs();
    const auto devices = inputs->Devices();
    if (devices.empty()) GTEST_SKIP() << "no video capture device on this machine";
    std::string error;
    auto stream = inputs->Open(devices.front().sPath, error);
    ASSERT_NE(stream, nullptr) << error;
    EXPECT_FALSE(stream->Sizes().empty());
    ASSERT_TRUE(stream->Start(error)) << error;
    platform::sVideoFrame frame;
    ASSERT_TRUE(stream->Grab(frame, error)) << error;
    EXPECT_TRUE(platform::IsWholeFrame(frame));
    EXPECT_EQ(frame.width, stream->CurrentSize().width);
    stream->Stop();
}

}  // namespace
