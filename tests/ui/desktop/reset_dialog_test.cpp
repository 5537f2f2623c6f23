// The arm reset dialog: the arm picture with red regions for the axes not reset
// yet, the check boxes without a fitting picture, and its display that the arm's
// thread drives without waiting.
#include "ui/dialogs/reset_dialog.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QTest>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/desktop/desktop_prompts.h"

namespace {

// An uncompressed 24-bit TGA file of one row; each pixel blue, green, red.
void WriteTga(const std::filesystem::path& path, const std::vector<std::array<uint8_t, 3>>& pixels)
{
    // A TGA header is 18 bytes, and the fields not set below must be zero: no image ID, no colour
    // map, origin at 0. Byte 2 is the image type (2 is uncompressed true colour), bytes 12 and 14
    // are the low bytes of width and height, and byte 16 is the bits per pixel.
    std::string bytes(18, '\0');
    bytes[2] = 2;
    // Only the low byte of the width is written, so a row can hold at most 255 pixels.
    bytes[12] = static_cast<char>(pixels.size());
    bytes[14] = 1;
    bytes[16] = 24;
    for (const auto& pixel : pixels)
        for (const uint8_t byte : pixel) bytes += static_cast<char>(byte);
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before a dialog reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

class ResetDialogTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        uitest::UiFixture::SetUp();
        // Axis 0's pixel (red 100), axis 1's (red 230), and one of no axis.
        WriteTga(folder.Path() / "ArmType7.tga", {{10, 20, 100}, {30, 40, 230}, {50, 60, 70}});
        // The red value of a mask pixel picks the axis of the picture pixel at the same place: 100
        // stands for axis 0, 110 for axis 1, and 0 leaves the pixel out of every region.
        WriteTga(folder.Path() / "ArmType7_mask.tga", {{0, 0, 100}, {0, 0, 110}, {0, 0, 0}});
        WriteTga(folder.Path() / "ArmType8.tga", {{10, 20, 100}});
        WriteTga(folder.Path() / "ArmType9.tga", {{10, 20, 100}, {30, 40, 230}, {50, 60, 70}});
        WriteTga(folder.Path() / "ArmType9_mask.tga", {{0, 0, 100}});
    }
    // Reads row 0 only, which is the whole of these pictures, and drops the alpha byte so that the
    // values compare with plain 0xRRGGBB numbers.
    static std::vector<QRgb> Pixels(const QImage& image)
    {
        std::vector<QRgb> pixels;
        for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, 0) & 0xFFFFFF);
        return pixels;
    }

    testsupport::TempFolder folder;
};

TEST_F(ResetDialogTest, EachAxisResetTurnsItsRegionBackIntoThePicture)
{
    OnUi([&] {
        ui::CResetDlg dialog(7, {'A', 'B'}, folder.Path().string(), {});
        ASSERT_TRUE(dialog.HasPicture());
        EXPECT_EQ(dialog.size(), QSize(3, 1));
        EXPECT_EQ(dialog.windowTitle(), "Arm reset");
        // The dialog is never shown here, so isVisible() would be false for any child;
        // isVisibleTo() tells whether the box would appear together with the dialog.
        EXPECT_FALSE(dialog.CheckBox(0)->isVisibleTo(&dialog));
        // A masked pixel loses its green and blue while its axis is open: {10, 20, 100} becomes
        // 0x910000 and {30, 40, 230} becomes 0xE60000. The third pixel has no axis and stays {50,
        // 60, 70}, which is 0x463C32 in red, green, blue order.
        EXPECT_EQ(Pixels(dialog.ShownPicture()), (std::vector<QRgb>{0x910000, 0xE60000, 0x463C32}));
        dialog.MarkAxis(0);
        EXPECT_EQ(Pixels(dialog.ShownPicture()), (std::vector<QRgb>{0x64140A, 0xE60000, 0x463C32}));
        dialog.MarkAxis(1);
        EXPECT_EQ(Pixels(dialog.ShownPicture()), (std::vector<QRgb>{0x64140A, 0xE6281E, 0x463C32}));
    });
}

TEST_F(ResetDialogTest, WithoutAFittingMaskTheAxesAreCheckBoxes)
{
    // No picture (type 0), a picture without a mask (8), a mask of another size (9).
    for (const int32_t armType : {0, 8, 9}) {
        SCOPED_TRACE(armType);
        OnUi([&] {
            ui::CResetDlg dialog(armType, {'A', 'B', 'C'}, folder.Path().string(), {});
            EXPECT_FALSE(dialog.HasPicture());
            EXPECT_EQ(dialog.size(), QSize(300, 400));
            for (std::size_t axis = 0; axis < 3; ++axis)
                EXPECT_TRUE(dialog.CheckBox(axis)->isVisibleTo(&dialog));
            EXPECT_EQ(dialog.CheckBox(1)->text(), "B Axis");
            // A box exists beyond the three axes given, so asking for it is valid, but it stays
            // hidden.
            EXPECT_FALSE(dialog.CheckBox(3)->isVisibleTo(&dialog));
            dialog.MarkAxis(1);
            EXPECT_TRUE(dialog.CheckBox(1)->isChecked());
            EXPECT_FALSE(dialog.CheckBox(0)->isChecked());
        });
    }
}

TEST_F(ResetDialogTest, TheDisplayPostsEveryChangeAndReportsTheOperatorsClose)
{
    // The path is copied into the lambda below, so the display can ask for it at a later time or
    // on another thread without touching the fixture.
    const std::string pictures = folder.Path().string();
    std::unique_ptr<ui::IArmResetDisplay> display =
        ui::MakeArmResetDisplay([this] { return &ui; }, [pictures] { return pictures; });
    display->Open(0, {'A', 'B'});
    display->ShowAxisReset(1);
    display->ShowStatus("Done");
    ui::CResetDlg* shown = nullptr;
    // The three calls above may return before the window exists, so the test polls until the tick
    // and the status have both arrived; the null check covers the time before the window opens.
    ASSERT_TRUE(Eventually([&] {
        shown = uitest::Shown<ui::CResetDlg>();
        return shown != nullptr && shown->CheckBox(1)->isChecked() && shown->Status() == "Done";
    }));
    EXPECT_FALSE(display->ClosedByOperator());
    OnUi([&] {
        EXPECT_TRUE(shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    EXPECT_TRUE(display->ClosedByOperator());
    display->Close();
    display.reset();
    // topLevelWidgets() also lists hidden windows, so this waits until the dialog is destroyed,
    // not merely closed.
    EXPECT_TRUE(Eventually([] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (dynamic_cast<ui::CResetDlg*>(window) != nullptr) return false;
        return true;
    }));
}

}  // namespace
