// The images' bitmaps and the wait cursor on the offscreen desktop.
#include <gmock/gmock.h>

#include <QCursor>
#include <QGuiApplication>
#include <fstream>

#include "foundation/images/pellkit_image.h"
#include "foundation/images/tga_image.h"
#include "platform/folders.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/helpers/image_bitmaps.h"
#include "ui/helpers/wait_cursor.h"

namespace {

using ImageBitmapTest = uitest::UiFixture;

TEST_F(ImageBitmapTest, AComputedImageShowsItsRowsFromTheTop)
{
    OnUi([&] {
        Pellkit::CImage colour;
        ASSERT_TRUE(colour.Create(2, 2, 1));
        ASSERT_TRUE(colour.UpdateBitmapInfo());
        // Blue, green, red bytes; first row at the top.
        const uint8_t pixels[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
        std::copy(std::begin(pixels), std::end(pixels), colour.GetBits());
        const QImage shown = ui::CreateHBitmap(colour);
        ASSERT_EQ(shown.size(), QSize(2, 2));
        EXPECT_EQ(shown.pixel(0, 0), qRgb(30, 20, 10));
        EXPECT_EQ(shown.pixel(1, 0), qRgb(60, 50, 40));
        EXPECT_EQ(shown.pixel(0, 1), qRgb(90, 80, 70));

        Pellkit::CImage grey;
        ASSERT_TRUE(grey.Create(3, 1, 0));
        ASSERT_TRUE(grey.UpdateBitmapInfo());
        grey.GetBits()[1] = 200;
        EXPECT_EQ(ui::CreateHBitmap(grey).pixel(1, 0), qRgb(200, 200, 200));

        // No header, or a header larger than the pixels: nothing to show.
        Pellkit::CImage none;
        ASSERT_TRUE(none.Create(4, 4, 1));
        EXPECT_TRUE(ui::CreateHBitmap(none).isNull());
        ASSERT_TRUE(none.CreateBitmapInfo(40, 40, 1, false));
        EXPECT_TRUE(ui::CreateHBitmap(none).isNull());
    });
}

TEST_F(ImageBitmapTest, ATgaPictureShowsItsFirstRowAtTheBottom)
{
    // A 2 x 2 true-colour picture, bottom row first in the file (descriptor 0).
    const std::string path = (platform::KeltRoot() / "arm.tga").string();
    {
        std::ofstream file(path, std::ios::binary);
        const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
        const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // blue, green, red
        file.write(reinterpret_cast<const char*>(header), sizeof header);
        file.write(reinterpret_cast<const char*>(pixels), sizeof pixels);
    }
    cTGAImage picture;
    ASSERT_EQ(picture.LoadFile(path), 1u);
    OnUi([&] {
        const QImage shown = ui::CreateBitmap(picture);
        ASSERT_EQ(shown.size(), QSize(2, 2));
        // The loader swapped each pixel's first and third bytes; the bitmap reads
        // them as blue, green, red.
        EXPECT_EQ(shown.pixel(0, 1), qRgb(1, 2, 3));
        EXPECT_EQ(shown.pixel(1, 0), qRgb(10, 11, 12));
        EXPECT_TRUE(ui::CreateBitmap(cTGAImage()).isNull());
    });
}

TEST_F(ImageBitmapTest, TheWaitCursorShowsWhileHeldAndRestoresTheOneBefore)
{
    const auto shape = [&] {
        Qt::CursorShape current = Qt::ArrowCursor;
        EXPECT_TRUE(ui.Send([&] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            current = cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
        }));
        return current;
    };
    OnUi([] { QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor)); });
    {
        ui::cWaitCursor busy(&ui);
        EXPECT_EQ(shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(shape(), Qt::CrossCursor);
    OnUi([] { QGuiApplication::restoreOverrideCursor(); });
    {
        ui::cWaitCursor busy(&ui);
        EXPECT_EQ(shape(), Qt::WaitCursor);
    }
    OnUi([] { EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); });
    // Without a desktop nothing happens.
    ui::cWaitCursor none(nullptr);
}

}  // namespace
