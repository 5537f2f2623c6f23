// The folder picker: OK only where the required sub path exists, and the shared
// initial folder.
#include "ui/dialogs/directory_browse.h"

#include <gmock/gmock.h>

#include <QTest>
#include <filesystem>
#include <future>

#include "tests/support/temp_folder.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_button.h"

namespace {

// Drives the folder picker over two real folders, one holding armdata/armspecs and one that stops
// at armdata. The start folder, set by building a CDirectoryBrowse, and the required sub path are
// static state, and a picker built afterwards takes them up. So they have to be set before the
// window exists, and they outlast the object that set them. One test builds the picker directly;
// the others run Browse on a second thread, answer the window on the user-interface thread and
// read the result from a future.
class FolderPickerTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        // This override replaces the fixture's set-up, so it has to call it.
        uitest::UiFixture::SetUp();
        // Here armspecs is a folder, while the armspecs dialogs' test makes it a file; the picker
        // accepts both.
        std::filesystem::create_directories(root.Path() / "with" / "armdata" / "armspecs");
        std::filesystem::create_directories(root.Path() / "without" / "armdata");
    }
    std::string Folder(const char* name) const { return (root.Path() / name).string(); }

    testsupport::TempFolder root;
};

TEST_F(FolderPickerTest, OkIsEnabledOnlyWhereTheRequiredSubPathExists)
{
    // The object is not used again: building it is what makes "without" the initial folder of the
    // picker below.
    ui::CDirectoryBrowse browse("", Folder("without"), false);
    // The sub path is written with backslashes and is still expected to match folders made with
    // the platform's own separator.
    ui::CDirectoryBrowse::SetRequiredSubPath("\\armdata\\armspecs");
    OnUi([&] {
        ui::cFolderPickerDlg picker("Select Directory");
        EXPECT_EQ(picker.Selected(), Folder("without"));
        EXPECT_FALSE(picker.OkButton()->isEnabled());
        picker.Select(Folder("with"));
        EXPECT_TRUE(picker.OkButton()->isEnabled());
        picker.Select(Folder("without"));
        EXPECT_FALSE(picker.OkButton()->isEnabled());
    });
    // The sub path is static and would otherwise still hold for later pickers. With none required,
    // the same "without" folder is good enough for OK.
    ui::CDirectoryBrowse::SetRequiredSubPath("");
    OnUi([&] {
        ui::cFolderPickerDlg picker("Select Directory");
        EXPECT_TRUE(picker.OkButton()->isEnabled());
    });
}

TEST_F(FolderPickerTest, TheChosenFolderIsWhereTheNextPickerOpens)
{
    ui::CDirectoryBrowse first("", Folder("without"), false);
    // Browse blocks until the picker closes, so it runs beside the test, which does the clicking.
    std::future<bool> chosen = std::async(std::launch::async, [&] { return first.Browse(ui); });
    ui::cFolderPickerDlg* picker = nullptr;
    ASSERT_TRUE(Eventually([&] { return (picker = uitest::Shown<ui::cFolderPickerDlg>()) != nullptr; }));
    OnUi([&] {
        EXPECT_TRUE(picker->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        picker->Select(Folder("with"));
        QTest::mouseClick(picker->OkButton(), Qt::LeftButton);
    });
    ASSERT_EQ(chosen.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(chosen.get());
    std::string path;
    // The path is read after the future is ready, when Browse has finished with the object.
    first.GetPath(path);
    EXPECT_EQ(path, Folder("with"));

    // A keeping picker opens there; one given another folder without keep does not.
    ui::CDirectoryBrowse keeping("", Folder("without"), true);
    // With keep set to true the constructor leaves its folder argument aside, so the folder chosen
    // above still stands.
    EXPECT_EQ(ui::CDirectoryBrowse::InitialFolder(), Folder("with"));
    ui::CDirectoryBrowse moving("", Folder("without"), false);
    EXPECT_EQ(ui::CDirectoryBrowse::InitialFolder(), Folder("without"));
}

// The picker is top-most itself and leaves every other window's stacking as it
// was, while it is open and after it ended.
TEST_F(FolderPickerTest, TheOtherWindowsKeepTheirStacking)
{
    // Filled in on the user-interface thread, where widgets have to be made, and kept out here
    // because later lambdas check and delete them.
    QWidget* plain = nullptr;
    QWidget* topMost = nullptr;
    OnUi([&] {
        plain = new QWidget;
        plain->show();
        plain->activateWindow();
        topMost = new QWidget(nullptr, Qt::WindowStaysOnTopHint);
        topMost->show();
    });
    // Run twice, with the picker open and after it ended, since a changed flag could show at
    // either moment.
    const auto expectStackingKept = [&] {
        OnUi([&] {
            EXPECT_FALSE(plain->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_TRUE(topMost->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        });
    };
    ui::CDirectoryBrowse browse("", Folder("with"), false);
    std::future<bool> chosen = std::async(std::launch::async, [&] { return browse.Browse(ui); });
    ui::cFolderPickerDlg* picker = nullptr;
    ASSERT_TRUE(Eventually([&] { return (picker = uitest::Shown<ui::cFolderPickerDlg>()) != nullptr; }));
    OnUi([&] { EXPECT_TRUE(picker->windowFlags().testFlag(Qt::WindowStaysOnTopHint)); });
    expectStackingKept();
    // Escape ends the picker as a cancel, so Browse gives false below.
    OnUi([&] { QTest::keyClick(picker, Qt::Key_Escape); });
    ASSERT_EQ(chosen.wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(chosen.get());
    expectStackingKept();
    // Neither window has a parent to delete it, and widgets have to be destroyed on the
    // user-interface thread.
    OnUi([&] {
        delete plain;
        delete topMost;
    });
}

TEST_F(FolderPickerTest, CancelChoosesNothing)
{
    ui::CDirectoryBrowse browse("Title", Folder("with"), false);
    std::future<bool> chosen = std::async(std::launch::async, [&] { return browse.Browse(ui); });
    ui::cFolderPickerDlg* picker = nullptr;
    ASSERT_TRUE(Eventually([&] { return (picker = uitest::Shown<ui::cFolderPickerDlg>()) != nullptr; }));
    OnUi([&] {
        // The title is the first argument given to CDirectoryBrowse.
        EXPECT_EQ(picker->windowTitle(), "Title");
        QTest::keyClick(picker, Qt::Key_Escape);
    });
    ASSERT_EQ(chosen.wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(chosen.get());
}

}  // namespace
