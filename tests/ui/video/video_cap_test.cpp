// The capture with the simulated camera: device choice, the saved picture in
// each format read back by its own decoder (size, crop, flips, logo, caption),
// the checks of sizes and names, and the preview's place in its window.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "sim/video/simulated_camera.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/support/ui_fixture.h"
#include "tests/ui/video/decoders.h"
#include "ui/video/video_cap.h"
#include "ui/video/video_image.h"

namespace {

namespace fs = std::filesystem;
using videotest::sDecoded;

// Unless told otherwise the device offers 640 x 480 and 320 x 240. The larger size is the limit
// that the test of refused image sizes oversteps by one pixel.
sim::sSimulatedCameraSpec Camera(const std::string& path, const std::string& name,
                                 std::vector<platform::sVideoSize> sizes = {{640, 480}, {320, 240}})
{
    return {{path, name}, std::move(sizes), 30};
}

// Compares channel by channel, the tolerance included. The default of 40 leaves room for JPEG
// loss; the BMP tests pass 0 where the colour must match exactly.
bool IsNear(std::array<uint8_t, 3> colour, std::array<int, 3> wanted, int tolerance = 40)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(colour[static_cast<std::size_t>(c)] - wanted[static_cast<std::size_t>(c)]) > tolerance)
            return false;
    return true;
}

class VideoCapTest : public uitest::UiFixture {
protected:
    // Runs the capture on the user-interface thread: open, start, grab, save.
    int32_t Save(const std::string& name, const ui::sVideoCaptureOptions& options)
    {
        // The steps before the save are only expected, not asserted, so a failure there is
        // reported and the run still goes on to SaveImage, whose code is returned. A test may call
        // this several times on the same cap: Init and StartCapture must then succeed on a capture
        // that is already open. The lambda writes to a local by reference, so OnUi has to finish
        // it before returning.
        int32_t result = -1;
        OnUi([&] {
            cap.m_Options = options;
            EXPECT_EQ(cap.Init(), 0) << cap.GetLastErrorText();
            EXPECT_EQ(cap.StartCapture(), 0) << cap.GetLastErrorText();
            EXPECT_EQ(cap.CaptureFrame(), 0) << cap.GetLastErrorText();
            result = cap.SaveImage((folder.Path() / name).string());
        });
        return result;
    }
    std::string Path(const std::string& name) const { return (folder.Path() / name).string(); }
    // A 20 x 20 picture whose upper left 10 x 10 pixels have their own colour. PNG keeps colours
    // exactly, which a colour key needs. Each call overwrites the same logo.png.
    std::string Logo(const QColor& colour, const QColor& corner)
    {
        QImage logo(20, 20, QImage::Format_RGB32);
        logo.fill(colour);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) logo.setPixelColor(x, y, corner);
        const std::string path = Path("logo.png");
        EXPECT_TRUE(logo.save(QString::fromStdString(path)));
        return path;
    }

    // The order of these members matters: cap refers to camera, so it is built after it and
    // destroyed before it.
    testsupport::TempFolder folder{"kelt-video"};
    sim::cSimulatedCamera camera{clock, {Camera("/dev/video0", "Arm camera")}};
    ui::cVideoCap cap{camera, clock};
};

// Options at the larger size that Camera() offers, so that positions checked in the saved picture
// can be given in the camera's own pixels. Tests change only what they are about.
ui::sVideoCaptureOptions Full()
{
    ui::sVideoCaptureOptions options;
    options.ImageWidth = 640;
    options.ImageHeight = 480;
    options.JPEGQuality = 95;
    return options;
}

TEST_F(VideoCapTest, InitTakesTheFirstCameraAndWritesItBack)
{
    // Plugged after the fixture's camera, so it comes second. With no path in the options, Init
    // picks the first device and fills in both path and name.
    camera.Plug(Camera("/dev/video1", "Second camera"));
    OnUi([&] {
        EXPECT_EQ(cap.Init(), 0);
        EXPECT_EQ(cap.m_Options.DevicePath, "/dev/video0");
        EXPECT_EQ(cap.m_Options.DeviceName, "Arm camera");
        EXPECT_EQ(cap.Init(), 0);  // at once when open
    });
}

TEST_F(VideoCapTest, ADevicePathIsBoundOnceToItsFirstMatch)
{
    // Two devices now share one path. The name written back tells which of them was taken: the one
    // plugged first.
    camera.Plug(Camera("/dev/video0", "Same path, later"));
    OnUi([&] {
        cap.m_Options.DevicePath = "/dev/video0";
        EXPECT_EQ(cap.Init(), 0);
        EXPECT_EQ(cap.m_Options.DeviceName, "Arm camera");
    });
}

TEST_F(VideoCapTest, DeviceExistsNeedsAPathAndNamesAMissingDevice)
{
    OnUi([&] {
        // No path has been set yet, which gives a different code from a path that no device has.
        EXPECT_EQ(cap.DeviceExists(), ui::kVideoCapFailed);
        EXPECT_FALSE(cap.GetLastErrorText().empty());
        cap.m_Options.DevicePath = "/dev/video7";
        cap.m_Options.DeviceName = "Unplugged camera";
        EXPECT_EQ(cap.DeviceExists(), ui::kVideoCapNotFound);
        EXPECT_NE(cap.GetLastErrorText().find("Unplugged camera"), std::string::npos);
        // The name still says "Unplugged camera", yet the device is found: the path alone decides,
        // and the name only serves the error text.
        cap.m_Options.DevicePath = "/dev/video0";
        EXPECT_EQ(cap.DeviceExists(), 0);
    });
}

TEST_F(VideoCapTest, JpegAtTheImageSizeWithBarsInPlace)
{
    auto options = Full();
    options.ImageWidth = 320;
    options.ImageHeight = 200;
    ASSERT_EQ(Save("frame.jpg", options), 0) << cap.GetLastErrorText();
    sDecoded image;
    ASSERT_TRUE(videotest::DecodeJpeg(Path("frame.jpg"), image));
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    // The bars are 80 pixels wide in a 640-pixel picture, so 40 wide at 320. Both points lie well
    // inside the first and the last bar, away from edges that JPEG would blur.
    EXPECT_TRUE(IsNear(image.At(10, 100), {255, 255, 255}));  // white bar at the left
    EXPECT_TRUE(IsNear(image.At(310, 100), {0, 0, 0}));       // black bar at the right
}

TEST_F(VideoCapTest, BmpHeaderAndBothFlipsTurnThePicture)
{
    auto options = Full();
    options.FlipHorizontal = options.FlipVertical = true;
    ASSERT_EQ(Save("frame.bmp", options), 0) << cap.GetLastErrorText();
    videotest::sBmpHeader header;
    sDecoded image;
    ASSERT_TRUE(videotest::DecodeBmp(Path("frame.bmp"), header, image));
    EXPECT_EQ(header.magic, "BM");
    EXPECT_EQ(header.pixelOffset, 54u);
    // The size stated in the header must agree both with its own parts and with the file on disk.
    // At 640 x 480 the rows take 1920 * 480 = 921600 bytes.
    EXPECT_EQ(header.fileSize, header.imageSize + 54);
    EXPECT_EQ(header.fileSize, fs::file_size(Path("frame.bmp")));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    // Black is now at the left and white at the right, the reverse of the unflipped JPEG. BMP
    // stores colours without loss, so the tolerance is 0.
    EXPECT_TRUE(IsNear(image.At(10, 240), {0, 0, 0}, 0));
    EXPECT_TRUE(IsNear(image.At(630, 240), {255, 255, 255}, 0));
}

TEST_F(VideoCapTest, GifWithCropShowsOnlyTheCroppedBar)
{
    auto options = Full();
    options.ImageWidth = 160;
    options.ImageHeight = 120;
    options.bCrop = true;
    options.nCropLeft = 410;  // inside the red bar of a 640-pixel picture (400 .. 479)
    options.nCropTop = 100;
    // The crop covers columns 410 to 469, ten pixels clear of the red bar's edges on either side.
    // It is then enlarged to 160 x 120, so red in two opposite corners shows that nothing outside
    // the crop got in.
    options.nCropWidth = 60;
    options.nCropHeight = 60;
    ASSERT_EQ(Save("frame.gif", options), 0) << cap.GetLastErrorText();
    sDecoded image;
    ASSERT_TRUE(videotest::DecodeGif(Path("frame.gif"), image));
    EXPECT_EQ(image.width, 160);
    EXPECT_EQ(image.height, 120);
    EXPECT_TRUE(IsNear(image.At(0, 0), {255, 0, 0}));
    EXPECT_TRUE(IsNear(image.At(159, 119), {255, 0, 0}));
}

TEST_F(VideoCapTest, LogoWithOpacityAndColourKey)
{
    auto options = Full();
    options.sLogoFile = Logo(Qt::blue, Qt::white);
    // Position 0 is the upper left corner. Of the points checked below, (15, 15) falls on the blue
    // part of the logo, (3, 3) on its white corner and (30, 30) outside its 20 x 20 pixels.
    options.nLogoPosition = 0;
    options.bLogoColorKey = true;  // white becomes transparent
    ASSERT_EQ(Save("logo.bmp", options), 0);
    videotest::sBmpHeader header;
    sDecoded image;
    ASSERT_TRUE(videotest::DecodeBmp(Path("logo.bmp"), header, image));
    EXPECT_TRUE(IsNear(image.At(15, 15), {0, 0, 255}));
    EXPECT_TRUE(IsNear(image.At(3, 3), {255, 255, 255}));  // the keyed corner shows the white bar
    EXPECT_TRUE(IsNear(image.At(30, 30), {255, 255, 255}));

    options.nLogoOpacity = 0;
    ASSERT_EQ(Save("none.bmp", options), 0);
    // A fresh result is needed: DecodeBmp appends, so with the earlier one At would still read the
    // picture with the logo.
    sDecoded plain;
    ASSERT_TRUE(videotest::DecodeBmp(Path("none.bmp"), header, plain));
    // (10, 10) is the first pixel of the logo's blue part, so exact white here means that an
    // opacity of 0 leaves no trace of it.
    EXPECT_TRUE(IsNear(plain.At(10, 10), {255, 255, 255}, 0));

    options.nLogoOpacity = 100;
    options.sLogoFile = Path("missing.png");  // an unreadable logo: the picture is still saved
    EXPECT_EQ(Save("missing.bmp", options), 0);
}

TEST_F(VideoCapTest, CaptionBoxStandsAtItsPosition)
{
    auto options = Full();
    options.sCaptionText = "Kelt";
    options.nCaptionPosition = 0;
    options.nCaptionBackground = 0;  // opaque black box
    options.nCaptionFontSize = 30;
    ASSERT_EQ(Save("caption.bmp", options), 0);
    videotest::sBmpHeader header;
    sDecoded image;
    ASSERT_TRUE(videotest::DecodeBmp(Path("caption.bmp"), header, image));
    EXPECT_TRUE(IsNear(image.At(1, 1), {0, 0, 0}, 0));
    EXPECT_TRUE(IsNear(image.At(10, 400), {255, 255, 255}, 0));  // below the box: the white bar
    // Written in white on the box: some light pixels inside it.
    int light = 0;
    // The red channel is enough to tell white letters from the black box. The low limit of 10
    // pixels leaves the choice of font and its smoothing open.
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 30; ++y) light += image.At(x, y)[0] > 200 ? 1 : 0;
    EXPECT_GT(light, 10);
}

TEST_F(VideoCapTest, UnknownExtensionsAndNamesWithoutDotWriteNothing)
{
    const struct {
        std::string name;
        std::string error;
    } cases[] = {{"frame.png", "Unsupported format"}, {"frame", "Invalid file name"}};
    for (const auto& c : cases) {
        // Save also expects the camera steps to succeed, so the refusal comes from SaveImage and
        // not from the capture.
        EXPECT_NE(Save(c.name, Full()), 0);
        EXPECT_EQ(cap.GetLastErrorText(), c.error) << c.name;
        EXPECT_FALSE(fs::exists(Path(c.name)));
    }
    // The dot belongs to the folder, not to the file name, and must not be taken for the start of
    // an extension. The folder exists, so a missing one can't be the cause of the failure.
    fs::create_directory(folder.Path() / "a.b");
    EXPECT_NE(Save("a.b/frame", Full()), 0);
    EXPECT_EQ(cap.GetLastErrorText(), "Invalid file name");
}

TEST_F(VideoCapTest, ImageSizesOfZeroOrBeyondTheDeviceAreRefused)
{
    // Each pair breaks one dimension only: zero, or one pixel more than the device's 640 x 480.
    const std::pair<int32_t, int32_t> sizes[] = {{0, 480}, {640, 0}, {641, 480}, {640, 481}};
    for (const auto& [width, height] : sizes) {
        auto options = Full();
        options.ImageWidth = width;
        options.ImageHeight = height;
        EXPECT_NE(Save("sized.jpg", options), 0) << width << " x " << height;
        EXPECT_FALSE(fs::exists(Path("sized.jpg")));
    }
}

TEST(VideoImage, AFrameShorterThanItsRowsIsRefused)
{
    platform::sVideoFrame frame = sim::cSimulatedCamera::Picture({64, 48}, 0);
    EXPECT_FALSE(ui::FrameToImage(frame).isNull());
    // One byte short of what the rows need is enough for a refusal, which comes back as a null
    // image.
    frame.pixels.pop_back();
    EXPECT_TRUE(ui::FrameToImage(frame).isNull());
    // Built anew, as the frame above is already too short and would be refused for that reason.
    frame = sim::cSimulatedCamera::Picture({64, 48}, 0);
    // A row of 64 pixels needs 192 bytes; a stride of 191 can't hold it, even though the buffer
    // has its full length.
    frame.stride = 64 * 3 - 1;
    EXPECT_TRUE(ui::FrameToImage(frame).isNull());
}

TEST(VideoPreview, KeepsTheImageAspectCentredInTheWindow)
{
    // The rectangle is left, top, width, height. Here the width is the limit: 300 * 480 / 640 =
    // 225 high, and half of the 75 left over is 37, rounded down. In the next case the height is
    // the limit: a square of 300 with (400 - 300) / 2 = 50 on each side.
    EXPECT_EQ(ui::LayoutPreview(300, 300, 640, 480), (ui::sPreviewRect{0, 37, 300, 225}));
    EXPECT_EQ(ui::LayoutPreview(400, 300, 320, 320), (ui::sPreviewRect{50, 0, 300, 300}));
    EXPECT_EQ(ui::LayoutPreview(320, 240, 320, 240), (ui::sPreviewRect{0, 0, 320, 240}));
}

TEST(SimulatedCamera, ItsColumnMovesWithTheClock)
{
    // Both pictures have the same size, so their bytes can differ only through the second
    // argument.
    const auto first = sim::cSimulatedCamera::Picture({320, 240}, 0);
    const auto later = sim::cSimulatedCamera::Picture({320, 240}, 5);
    EXPECT_NE(first.pixels, later.pixels);
}

}  // namespace
