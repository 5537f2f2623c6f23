// Golden pictures of the skinned controls, compared with a tolerance for the
// font's anti-aliasing. The test pins the font (DejaVu Sans, 9 points).
// KELT_UPDATE_GOLDEN=1 writes the pictures anew instead of comparing.
#include <gmock/gmock.h>

#include <QImage>
#include <cstdlib>

#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_combo_box.h"
#include "ui/controls/skin_group_box.h"
#include "ui/controls/skin_message.h"
#include "ui/controls/skin_static.h"
#include "ui/dialogs/kelt_message_box.h"
#include "ui/helpers/apply_skin.h"

namespace {

using GoldenPictureTest = uitest::UiFixture;

// The largest gap, on the scale of 0 to 255, that a colour channel may show: 48 still passes, 49
// makes the pixel count as different.
constexpr int kChannelTolerance = 48;
// For the panel of 360 x 150, which has 54000 pixels, this allows about 162 different ones.
constexpr double kDifferentShare = 0.003;  // of the pixels

QFont PinnedFont()
{
    QFont font("DejaVu Sans");
    font.setPointSize(9);
    // Without hinting, glyph shapes depend less on the font settings of the machine.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Returns void because the ASSERT macros need it. A failed ASSERT ends this function, not the test
// that called it.
void Compare(const QImage& picture, const char* name)
{
    const std::string path = std::string(KELT_GOLDEN_DIR) + "/" + name;
    // Only the presence of the variable counts, so an empty value or 0 also overwrites the
    // picture. Nothing is compared in such a run.
    if (std::getenv("KELT_UPDATE_GOLDEN") != nullptr) {
        ASSERT_TRUE(picture.save(QString::fromStdString(path)));
        return;
    }
    // A picture that cannot be loaded stays null through the conversion and is caught by the next
    // line. Both sides are brought to the same format without alpha, so the channels compare like
    // with like.
    const QImage golden = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(golden.isNull()) << path;
    const QImage shown = picture.convertToFormat(QImage::Format_RGB32);
    // The loops read the golden picture at the coordinates of the new one, so the sizes have to
    // agree first.
    ASSERT_EQ(shown.size(), golden.size());
    int different = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = golden.pixelColor(x, y);
            // The worst channel decides, not the sum: a pixel off by 40 in red, green and blue
            // passes, one off by 50 in blue alone does not.
            const int delta = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                        std::abs(a.blue() - b.blue())});
            if (delta > kChannelTolerance) ++different;
        }
    // The allowance is cut down to a whole number, so a very small picture may not differ in a
    // single pixel.
    EXPECT_LE(different, static_cast<int>(kDifferentShare * shown.width() * shown.height())) << name;
}

TEST_F(GoldenPictureTest, SkinnedControls)
{
    OnUi([&] {
        QWidget panel;
        // Set before the children are made; they inherit the panel's font unless they are given
        // their own.
        panel.setFont(PinnedFont());
        panel.resize(360, 150);
        QPalette background = panel.palette();
        background.setColor(QPalette::Window, ui::SkinColour(1));
        panel.setPalette(background);
        panel.setAutoFillBackground(true);

        auto* ok = new ui::CSkinButton(&panel);
        ok->setText("OK");
        ok->setGeometry(10, 10, 160, 50);
        auto* check = new ui::CSkinButton(&panel, ui::BS_AUTOCHECKBOX | ui::BS_LEFT);
        check->setText("Always visible");
        check->setGeometry(10, 70, 160, 30);
        check->setChecked(true);
        auto* label = new ui::CSkinStatic(&panel);
        label->SetText("Arm connected");
        label->setGeometry(10, 110, 160, 24);
        auto* combo = new ui::CSkinComboBox(&panel);
        const QFont font = PinnedFont();
        combo->SetFont(&font, false);
        combo->SetDefaultText("Choose a profile");
        combo->setGeometry(190, 10, 160, 26);
        auto* group = new ui::CSkinGroupBox(&panel);
        group->SetFont(&font, false);
        group->setTitle("Scanner");
        group->setGeometry(190, 50, 160, 90);
        // Comes after the last child has been added and before the grab, so the whole panel is
        // skinned in the picture.
        ui::ApplySkin(&panel);

        // grab renders the panel without it having been shown.
        Compare(panel.grab().toImage(), "skinned_controls.png");
    });
}

TEST_F(GoldenPictureTest, MessageBox)
{
    OnUi([&] {
        // The box makes its own controls, so the font is pinned for the whole application, and
        // before the box is built.
        QApplication::setFont(PinnedFont());
        ui::CKeltMessageBox box("KeltService", "The battery is low.\r\nPlug in the adapter and continue?",
                                0x23);
        Compare(box.grab().toImage(), "message_box.png");
    });
}

}  // namespace
