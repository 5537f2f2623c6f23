// The dialog bar base: its background after construction and after its start,
// and how it paints.
#include "ui/dialogs/kelt_dialog_bar.h"

#include <gmock/gmock.h>

#include <QImage>
#include <QPushButton>

#include "tests/ui/support/sample_widget.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_palette.h"
#include "ui/helpers/program_fonts.h"

namespace {

using KeltDialogBarTest = uitest::UiFixture;

// A COLORREF holds red in its lowest byte, the reverse of the usual RRGGBB notation, so 0x0000FF
// is pure red and 0x4F4933 is QColor(0x33, 0x49, 0x4F).
QColor Colour(ui::COLORREF colour)
{
    return QColor(ui::GetRValue(colour), ui::GetGValue(colour), ui::GetBValue(colour));
}

// At 100 by 100 pixels a coordinate is also a percentage of the way through a gradient. grab
// renders the bar into a picture without it having to be shown.
QImage Painted(ui::CKeltDialogBar& bar)
{
    bar.resize(100, 100);
    return bar.grab().toImage();
}

TEST_F(KeltDialogBarTest, ABarStartsSolidInTheButtonFaceWithAWhiteToBlueGreyGradientReady)
{
    OnUi([] {
        ui::CKeltDialogBar bar;
        EXPECT_EQ(bar.m_nBackgroundMode, ui::kBackgroundSolid);
        EXPECT_EQ(bar.m_crGradientFrom, 0xFFFFFFu);
        EXPECT_EQ(bar.m_crGradientTo, 0xE0D5D5u);
        EXPECT_FALSE(bar.m_bHorizontalGradient);
        EXPECT_EQ(bar.m_ptGradientOrigin, QPoint(0, 0));
        // The gradient colours are set but the mode is solid, so the middle pixel has the button
        // face and no trace of the gradient.
        EXPECT_EQ(Painted(bar).pixelColor(50, 50), QApplication::palette().color(QPalette::Button));
    });
}

TEST_F(KeltDialogBarTest, TheStartPaintsTheSkinBackground)
{
    OnUi([] {
        ui::CKeltDialogBar bar;
        // Painting is switched off first, so the colour found afterwards can only come from what
        // OnInitDialog sets.
        bar.m_nBackgroundMode = ui::kBackgroundNone;
        EXPECT_TRUE(bar.OnInitDialog());
        EXPECT_EQ(bar.m_crBackground, 0x4F4933u);
        EXPECT_EQ(Painted(bar).pixelColor(10, 90), QColor(0x33, 0x49, 0x4F));
    });
}

TEST_F(KeltDialogBarTest, AGradientRunsFromItsOriginDownOrAcross)
{
    OnUi([] {
        ui::CKeltDialogBar bar;
        bar.m_nBackgroundMode = ui::kBackgroundGradient;
        bar.m_crGradientFrom = 0x000000;
        bar.m_crGradientTo = 0xFFFFFF;
        QImage image = Painted(bar);
        // The points lie off the axis on purpose: a gradient running across would be bright at
        // (90, 0) and black at (0, 99), the opposite of what is expected here.
        EXPECT_LT(image.pixelColor(90, 0).red(), 8);
        EXPECT_GT(image.pixelColor(0, 99).red(), 245);

        // Placed 20 pixels above the bar: its top row is a fifth of the way down.
        bar.m_ptGradientOrigin = QPoint(0, -20);
        image = Painted(bar);
        // 255 * 20 / 100 is 51. The length stays the bar's height when the origin moves; stretched
        // over 120 pixels the row would be about 42, outside the tolerance.
        EXPECT_NEAR(image.pixelColor(50, 0).red(), 51, 6);

        bar.m_ptGradientOrigin = QPoint(0, 0);
        bar.m_bHorizontalGradient = true;
        image = Painted(bar);
        EXPECT_LT(image.pixelColor(0, 90).red(), 8);
        EXPECT_GT(image.pixelColor(99, 0).red(), 245);
    });
}

TEST_F(KeltDialogBarTest, ModeNothingLeavesTheBarUnpainted)
{
    OnUi([] {
        ui::CKeltDialogBar bar;
        bar.m_nBackgroundMode = ui::kBackgroundNone;
        // Red is stored as the background but must not show up, since the mode decides whether the
        // colour is used.
        bar.m_crBackground = 0x0000FF;
        EXPECT_NE(Painted(bar).pixelColor(50, 50), Colour(0x0000FF));
    });
}

TEST_F(KeltDialogBarTest, AWidgetBarStartsWithAWhiteToBlueGreyGradientAcrossAndTheBarFonts)
{
    OnUi([this] {
        sFontSettings button{"Button", "Face Button", 400, 22};
        ui::CreateProgramFonts(std::span(&button, 1));
        uitest::SampleFrame frame(ui);
        uitest::SampleBar bar(frame);
        // The button has to exist before OnInitDialog, which sets the fonts on the controls the
        // bar has at that time.
        auto* control = new QPushButton(&bar);
        EXPECT_TRUE(bar.OnInitDialog());
        // Empties the program fonts again so that they do not outlast this test. The button keeps
        // the face it was given, as the next line checks.
        ui::CreateProgramFonts({});
        EXPECT_EQ(control->font().family(), "Face Button");
        const QImage image = Painted(bar);
        EXPECT_EQ(image.pixelColor(0, 99), QColor(255, 255, 255));
        const QColor right = image.pixelColor(99, 0);
        // The last column is just short of the gradient's end, and the blend is rounded, so the
        // colour is compared with a small tolerance.
        EXPECT_NEAR(right.red(), 208, 3);
        EXPECT_NEAR(right.green(), 208, 3);
        EXPECT_NEAR(right.blue(), 221, 3);
    });
}

}  // namespace
