// The older arm's armspecs windows: the save's waiting box on the fake clock,
// driven as the save drives it, and the folder question.
#include "ui/desktop/desktop_armspecs_dialogs.h"

#include <gmock/gmock.h>

#include <QProgressBar>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_button.h"
#include "ui/dialogs/directory_browse.h"
#include "ui/dialogs/kelt_message_box.h"
#include "ui/dialogs/waiting_dialog.h"

namespace {

using namespace std::chrono_literals;

// A message box that records its question and answers OK.
class cRecordingQuestionBox : public ui::IMessageBox {
public:
    // Gives 1 back at once, so AskFolder can go on to its picker without anyone clicking. The
    // arguments are kept for the test to compare.
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        strText = text;
        strCaption = caption;
        dwFlags = flags;
        return 1;
    }
    std::string strText, strCaption;
    uint32_t dwFlags = 0;
};

class ArmspecsDialogsTest : public uitest::UiFixture {
protected:
    // The save's box, shown or not yet (user-interface thread).
    static ui::cWaitingDlg* WaitingBox()
    {
        // topLevelWidgets lists hidden windows too, which is what lets the test find the box
        // before its first tick makes it visible.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<ui::cWaitingDlg*>(window)) return found;
        return nullptr;
    }
    // A question still open is answered by the quitting thread, so the dialogs
    // end without waiting for an operator.
    void TearDown() override
    {
        // Quit comes before Join: joining a thread that has not been told to stop would wait for
        // it.
        ui.Quit();
        ui.Join();
    }
    void Tick()
    {
        // The clock moves before the poll, so a timer that falls due within these 100 ms is seen
        // by the same poll. The poll runs on the user-interface thread because timers there may
        // touch widgets.
        clock.Advance(100ms);
        OnUi([&] { ui.Timers().Poll(); });
    }

    // Declared before dialogs, which is built with it, and therefore destroyed after it.
    cRecordingQuestionBox box;
    ui::cDesktopArmspecsDialogs dialogs{[this] { return &ui; }, box};
};

TEST_F(ArmspecsDialogsTest, TheSaveBoxShowsAtItsFirstTickFollowsTheProgressAndEndsWithTheSave)
{
    auto view = dialogs.OpenSaveProgress("Saving", "Please keep the arm connected");
    ASSERT_NE(view, nullptr);
    ui::cWaitingDlg* dialog = nullptr;
    // The window may come up after OpenSaveProgress has returned, so the test polls for it instead
    // of looking once.
    ASSERT_TRUE(Eventually([&] { return (dialog = WaitingBox()) != nullptr; }));
    // Starts as true so that the check for false below can pass only if the lambda really ran and
    // wrote it.
    bool visible = true;
    OnUi([&] {
        visible = dialog->isVisible();
        EXPECT_FALSE(dialog->CancelButton()->isVisible());
    });
    EXPECT_FALSE(visible);
    // The range goes first: a QProgressBar still at its default range of 0 to 100 ignores a value
    // of 250.
    view->SetProgressRange(500);
    view->SetProgress(250);
    Tick();
    OnUi([&] {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->ProgressBar()->isVisible());
        EXPECT_EQ(dialog->ProgressBar()->maximum(), 500);
        EXPECT_EQ(dialog->ProgressBar()->value(), 250);
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    });
    // No time-out: it waits on for as long as the save runs.
    for (int i = 0; i < 60; ++i) Tick();
    // Sixty ticks of 100 ms and the one before them make 6.1 s of fake time.
    OnUi([&] { EXPECT_TRUE(dialog->isVisible()); });
    // Dropping the view is how the save says it has ended; no close call is made. The tick after
    // it gives the timers one more poll before the test waits for the window to go.
    view.reset();
    Tick();
    EXPECT_TRUE(Eventually([] { return uitest::Shown<ui::cWaitingDlg>() == nullptr; }));
}

TEST_F(ArmspecsDialogsTest, TheFolderQuestionAsksThenLetsTheOperatorPickAFolderWithArmspecs)
{
    testsupport::TempFolder root;
    std::filesystem::create_directories(root.Path() / "with" / "armdata");
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the picker looks for it.
    std::ofstream(root.Path() / "with" / "armdata" / "armspecs") << "header\n";
    std::filesystem::create_directories(root.Path() / "without" / "armdata");
    ui::ArmspecsFolderAnswer answer = dialogs.AskFolder("Choose the folder", "\\armdata\\armspecs");
    // A zero wait that times out shows that AskFolder returned without blocking and that the
    // answer is still open.
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
    ui::cFolderPickerDlg* picker = nullptr;
    ASSERT_TRUE(Eventually([&] { return (picker = uitest::Shown<ui::cFolderPickerDlg>()) != nullptr; }));
    // The picker opens after the question has been answered, so once it is found the recorded
    // fields are filled.
    EXPECT_EQ(box.strText, "Choose the folder");
    EXPECT_EQ(box.strCaption, "KeltService");
    EXPECT_EQ(box.dwFlags, 0x10020u);
    OnUi([&] {
        // This folder has armdata but no armspecs in it, so half of the sub path is not enough for
        // OK.
        picker->Select((root.Path() / "without").string());
        EXPECT_FALSE(picker->OkButton()->isEnabled());
        // The armspecs of a suite are a file.
        picker->Select((root.Path() / "with").string());
        EXPECT_TRUE(picker->OkButton()->isEnabled());
        QTest::mouseClick(picker->OkButton(), Qt::LeftButton);
    });
    // The bounded wait turns a dialog that does not end into a failure; get() alone would block.
    ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(answer.get(), (root.Path() / "with").string());
}

TEST_F(ArmspecsDialogsTest, WithoutARunningDesktopThereIsNoBoxAndTheQuestionIsCancelled)
{
    // A provider that gives null stands for a server without a desktop.
    ui::cDesktopArmspecsDialogs none{[] { return static_cast<platform::cUiThread*>(nullptr); }, box};
    EXPECT_EQ(none.OpenSaveProgress("a", "b"), nullptr);
    ui::ArmspecsFolderAnswer answer = none.AskFolder("Choose", "\\armdata\\armspecs");
    ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(answer.get(), std::nullopt);
    // The empty text shows that the question was not even put to the box, so the nullopt is no
    // operator's cancel.
    EXPECT_TRUE(box.strText.empty());
}

}  // namespace
