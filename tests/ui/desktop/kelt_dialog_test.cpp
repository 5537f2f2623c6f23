// The dialog base: its placement in the registry, its background and top-most
// start, and translated texts.
#include "ui/dialogs/kelt_dialog.h"

#include <gmock/gmock.h>

#include <QPainter>
#include <QPushButton>

#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_palette.h"
#include "ui/controls/skin_static.h"
#include "ui/dialogs/about_dialog.h"

namespace {

// Checks the dialog base by setting its public members, starting it and reading back its geometry,
// pixels, window flags and result. Placement goes through the registry under this key: Store
// writes a text there, the dialog reads it when started and writes it back when it ends, and
// Stored reads what was saved. The key is shared by the placement tests, so the fixture deletes it
// before each one. The about box is tested at the end with versions put into the global settings
// beforehand.
constexpr const char* kDialogKey = "Software\\Halvik\\Kelt\\Service\\PlacedDialog";

class KeltDialogTest : public uitest::UiFixture {
protected:
    // Removes what an earlier test stored. If the parent key cannot be opened there is nothing to
    // delete, and the test goes on.
    void SetUp() override
    {
        UiFixture::SetUp();
        platform::RegKey service;
        if (service.Open(platform::HKEY_LOCAL_MACHINE, "Software\\Halvik\\Kelt\\Service") == 0)
            service.DeleteSubKey("PlacedDialog");
    }
    // Creates the key when it does not exist yet. A failed ASSERT leaves only this helper, not the
    // test that called it.
    static void Store(const char* name, const std::string& text)
    {
        cRegistryKey key;
        ASSERT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, kDialogKey, platform::KEY_WRITE), 0u);
        ASSERT_TRUE(key.WriteCString(name, text, true));
    }
    // Gives an empty string when the key cannot be opened, so a placement that was never saved
    // shows up as a failed comparison.
    static std::string Stored(const char* name)
    {
        cRegistryKey key;
        std::string text;
        if (key.Open(platform::HKEY_LOCAL_MACHINE, kDialogKey, platform::KEY_READ) == 0)
            key.ReadCString(name, text, false);
        return text;
    }
};

TEST_F(KeltDialogTest, APlacementIsRestoredClampedAndSavedWhenTheDialogEnds)
{
    // The two stored texts use different separators, ";" and ",", and both must be read; saving
    // writes ",".
    Store("Position", "-30;-40");
    Store("Size", "10,5000");
    OnUi([&] {
        ui::CKeltDialog dialog(1, nullptr);
        // Set before Init, because Init restores the placement from this key.
        dialog.m_strRegistryKey = kDialogKey;
        dialog.Init();
        // The negative position becomes 0, 0, the width 10 is raised to 50 and the height 5000 is
        // cut to 2000.
        EXPECT_EQ(dialog.geometry(), QRect(0, 0, 50, 2000));
        dialog.setGeometry(20, 30, 200, 100);
        dialog.done(ui::kIdOk);
    });
    EXPECT_EQ(Stored("Position"), "20,30");
    EXPECT_EQ(Stored("Size"), "200,100");
}

TEST_F(KeltDialogTest, AMalformedPlacementLeavesTheDialogWhereItIs)
{
    // The position has one number instead of two. The size is well formed, yet it must not be
    // applied by itself: the geometry stays as set below.
    Store("Position", "15");
    Store("Size", "200,100");
    OnUi([&] {
        ui::CKeltDialog dialog(1, nullptr);
        dialog.m_strRegistryKey = kDialogKey;
        dialog.setGeometry(5, 6, 70, 80);
        EXPECT_FALSE(dialog.RestorePlacement(-1));
        EXPECT_EQ(dialog.geometry(), QRect(5, 6, 70, 80));
    });
}

TEST_F(KeltDialogTest, TheBackgroundIsTheSkinColourOrTheGradient)
{
    OnUi([&] {
        ui::CKeltDialog dialog(1, nullptr);
        dialog.resize(40, 40);
        dialog.Init();
        EXPECT_EQ(dialog.m_nBackgroundMode, ui::kBackgroundSolid);
        QImage image(40, 40, QImage::Format_RGB32);
        {
            // The inner block ends the painter before the picture is read and before a second
            // painter opens on the same image.
            QPainter painter(&image);
            dialog.DrawBackground(painter, nullptr);
        }
        // The mask drops the alpha byte. QImage gives RRGGBB, so this is the colour the dialog bar
        // test names as the COLORREF 0x4F4933.
        EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0x33494Fu);
        dialog.m_nBackgroundMode = ui::kBackgroundGradient;
        dialog.m_crGradientFrom = 0xFFFFFF;
        dialog.m_crGradientTo = 0x000000;
        dialog.m_ptGradientOrigin = QPoint(0, -20);
        {
            QPainter painter(&image);
            dialog.DrawBackground(painter, nullptr);
        }
        // The gradient starts 20 pixels above: the top row is half way through it.
        EXPECT_NEAR(qRed(image.pixel(10, 0)), 128, 8);
        // Row 18 is 38 of 40 pixels into the gradient, almost black, so it must be darker than the
        // top row.
        EXPECT_LT(qRed(image.pixel(10, 18)), qRed(image.pixel(10, 0)));
    });
}

TEST_F(KeltDialogTest, ATopMostDialogStaysInFrontAndEscapeAnswersCancel)
{
    OnUi([&] {
        ui::CKeltDialog dialog(1, nullptr);
        // Set before show. Qt hides a widget when its window flags change, so the test checks that
        // the dialog is visible as well as on top.
        dialog.m_bTopMost = true;
        dialog.show();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        dialog.reject();
        EXPECT_EQ(dialog.result(), ui::kIdCancel);
    });
}

}  // namespace

namespace {

using AboutDialogTest = uitest::UiFixture;

TEST_F(AboutDialogTest, TheAboutBoxShowsTheProgramAndServiceVersions)
{
    // The program's version and date come from the global settings, so they are filled in before
    // the box is built; the service version is passed to the constructor.
    KeltSettings.m_General.sKeltVersion = "5.2";
    KeltSettings.m_General.sKeltDate = "2026-12-01";
    OnUi([&] {
        ui::CKeltAboutDlg about(nullptr, "5.2.0.17");
        about.show();
        EXPECT_EQ(about.windowTitle(), "About...");
        EXPECT_EQ(about.Text()->text(), "Kelt v5.2\n2026-12-01\n\nKeltService v5.2.0.17");
    });
}

}  // namespace
