// The older arm's windows on the desktop: the reset window's check boxes follow
// the reset mask and the ticks, Cancel reaches the poller, and nothing waits for
// the user-interface thread; the set-up window shows the values and gives them
// back after OK, none after Cancel.
#include "ui/desktop/desktop_tavero_dialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <future>

#include "tests/ui/support/ui_fixture.h"
#include "ui/dialogs/tavero_dialogs.h"
#include "ui/helpers/control_id.h"

namespace {

// A message box that records its questions and answers with a given button.
class cTaveroQuestionBox : public ui::IMessageBox {
public:
    explicit cTaveroQuestionBox(int answer) : m_answer(answer) {}
    // Joins text, caption and flags with bars, so that one string comparison checks all three
    // arguments and the size of the list checks how often the box was asked.
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        questions.push_back(text + "|" + caption + "|" + std::to_string(flags));
        return m_answer;
    }
    std::vector<std::string> questions;

private:
    int m_answer;
};

class TaveroDialogsTest : public uitest::UiFixture {
protected:
    // The dynamic_cast gives null when the control is not of class T, so the reset test can check
    // its result before using the box.
    template <class T, class Dialog>
    static T* Item(Dialog* dialog, int id)
    {
        return dynamic_cast<T*>(ui::GetDlgItem(dialog, id));
    }

    // Takes a function that returns the desktop, not the desktop itself. Here &ui is the fixture's
    // member, while ui:: still names the namespace, since a variable is ignored in front of a
    // double colon.
    ui::cDesktopTaveroDialogs dialogs{[this] { return &ui; }};
};

TEST_F(TaveroDialogsTest, TheResetWindowShowsTheMaskedAxesAndTheirTicksWithoutWaiting)
{
    // The user-interface thread is busy: opening and ticking only post.
    std::promise<void> release;
    // A shared_future can be copied into the posted work, which a plain future can't.
    std::shared_future<void> released = release.get_future().share();
    ui.Post([released] { released.wait(); });
    // The user-interface thread is held until release is set further down by this same thread, so
    // a call that waited for it would hang here. The mask 0x3F has bits 0 to 5 set, which asks for
    // axes A to F.
    std::unique_ptr<ui::IResetScreenView> view = dialogs.OpenResetScreen(0x3F);
    // If this check leaves the test early, destroying the promise also makes the future ready, so
    // the held thread is let go.
    ASSERT_NE(view, nullptr);
    view->CheckAxis(2);
    EXPECT_FALSE(view->CancelPressed());
    release.set_value();

    ui::CTaveroResetDlg* shown = nullptr;
    // The window can be created only once the thread is free again, so it is polled for; the
    // assignment inside the condition keeps the pointer that was found.
    ASSERT_TRUE(Eventually([&] { return (shown = uitest::Shown<ui::CTaveroResetDlg>()) != nullptr; }));
    OnUi([&] {
        EXPECT_EQ(shown->windowTitle(), "Reset");
        for (int axis = 0; axis < ui::kTaveroAxisBoxes; ++axis) {
            auto* box = Item<QCheckBox>(shown, ui::kTaveroFirstAxisBox + axis);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QString(QChar('A' + axis)));
            // Each box follows its own bit: boxes 0 to 5 are in the mask and shown, the ones from
            // 6 on are hidden.
            EXPECT_EQ(!box->isHidden(), axis < 6) << axis;
            // The tick for axis 2 was sent before the window existed and must not be lost: box C
            // is ticked and no other.
            EXPECT_EQ(box->isChecked(), axis == 2) << axis;
        }
        QTest::mouseClick(Item<QPushButton>(shown, ui::kIdCancel), Qt::LeftButton);
    });
    EXPECT_TRUE(view->CancelPressed());
    view.reset();
    // Dropping the view closes the window, but possibly a little later, so its end is polled for
    // as well.
    EXPECT_TRUE(Eventually([] { return uitest::Shown<ui::CTaveroResetDlg>() == nullptr; }));
}

TEST_F(TaveroDialogsTest, TheSetUpWindowGivesTheClickedValuesAfterOkAndNoneAfterCancel)
{
    const ui::sTaveroSetupValues given{.nIgnoreSmartProbes = 0,
                                       .nForceProbe = 1,
                                       .nSetupValue = 7,
                                       .nAlwaysLoad = 1,
                                       .nLightsOn = 0,
                                       .nOverlimitSound = 0};
    struct Case {
        int button;
        std::optional<ui::sTaveroSetupValues> answer;
    };
    // The only difference from the given values is the box clicked below, so this also shows that
    // the other five fields come back as they went in.
    ui::sTaveroSetupValues toggled = given;
    toggled.nOverlimitSound = 1;
    const Case cases[] = {{ui::kIdOk, toggled}, {ui::kIdCancel, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // RunSetup returns only when the window has been answered, so it runs on a worker while
        // this thread does the clicking.
        auto answer = std::async(std::launch::async, [&] { return dialogs.RunSetup(given); });
        ui::CTaveroSetupDlg* shown = nullptr;
        ASSERT_TRUE(Eventually([&] { return (shown = uitest::Shown<ui::CTaveroSetupDlg>()) != nullptr; }));
        OnUi([&] {
            EXPECT_TRUE(Item<QCheckBox>(shown, 1068)->isChecked());
            EXPECT_FALSE(Item<QCheckBox>(shown, 1074)->isChecked());
            EXPECT_FALSE(Item<QCheckBox>(shown, 1075)->isChecked());
            EXPECT_TRUE(Item<QWidget>(shown, 1000)->isHidden());
            EXPECT_TRUE(Item<QWidget>(shown, 1015)->isHidden());
            // The click is made in both cases, so the Cancel case shows that a changed value is
            // thrown away too.
            QTest::mouseClick(Item<QCheckBox>(shown, 1075), Qt::LeftButton);
            EXPECT_TRUE(Item<QCheckBox>(shown, 1075)->isChecked());
            QTest::mouseClick(Item<QPushButton>(shown, c.button), Qt::LeftButton);
        });
        // Waits for the worker. After OK it compares all the fields, after Cancel it expects an
        // empty optional.
        EXPECT_EQ(answer.get(), c.answer);
    }
}

TEST_F(TaveroDialogsTest, TheProbeFileQuestionShowsItsMessageThenTheFileDialog)
{
    cTaveroQuestionBox box(1);
    ui::cDesktopTaveroDialogs asking{[this] { return &ui; }, &box};
    // The question comes back as a future, which leaves this thread free to find the file dialog
    // and dismiss it.
    const ui::ProbeFileAnswer answer = asking.AskProbeFile("Which file?");
    QFileDialog* shown = nullptr;
    ASSERT_TRUE(Eventually([&] { return (shown = uitest::Shown<QFileDialog>()) != nullptr; }));
    // Dismissing the dialog without a file must still complete the future, with no value;
    // otherwise get() below would block.
    OnUi([&] { shown->reject(); });
    EXPECT_EQ(answer.get(), std::nullopt);
    EXPECT_EQ(box.questions, std::vector<std::string>{"Which file?|KeltService|65568"});
}

TEST_F(TaveroDialogsTest, TheYesNoQuestionIsFalseOnlyForNo)
{
    for (const int button : {6, 7}) {
        cTaveroQuestionBox box(button);
        ui::cDesktopTaveroDialogs asking{[this] { return &ui; }, &box};
        // Button 6 gives true and button 7 gives false; get() waits until the question has been
        // answered.
        EXPECT_EQ(asking.AskYesNo("Calibrate?").get(), button != 7);
        EXPECT_EQ(box.questions, std::vector<std::string>{"Calibrate?|KeltService|65572"});
    }
}

// Uses no fixture, so no user-interface thread is started, and the desktop function returns null.
// Each call must then give its empty answer without waiting for a window.
TEST(TaveroDialogsWithoutDesktop, ShowNothing)
{
    cTaveroQuestionBox box(6);
    ui::cDesktopTaveroDialogs dialogs{[] { return nullptr; }, &box};
    EXPECT_EQ(dialogs.OpenResetScreen(0x7F), nullptr);
    EXPECT_EQ(dialogs.RunSetup({}), std::nullopt);
    EXPECT_EQ(dialogs.AskProbeFile("Which file?").get(), std::nullopt);
    EXPECT_FALSE(dialogs.AskYesNo("Calibrate?").get());
    // The message box passed in is not asked either, although it could have answered without a
    // desktop.
    EXPECT_TRUE(box.questions.empty());
}

}  // namespace
