// The windows of the probe-calibration prompts: they show their models and end
// with the codes the models' handlers give.
#include "ui/dialogs/calibration_prompts.h"

#include <gmock/gmock.h>

#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <future>

#include "references/calibration_method_prompt.h"
#include "references/calibration_reminder_prompt.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_button.h"
#include "ui/desktop/desktop_prompts.h"

namespace {

// Runs each prompt as a blocked caller would: DoModal sits on a thread of its own while the test
// works the window on the user-interface thread. The window acts on a model that the test owns, so
// once the future is ready the operator's choice can be read from the model without the window.
// Tests with a desktop keep one order: start DoModal, wait for the window, click inside OnUi, wait
// for the future. The last test has no user-interface thread and checks the codes given without a
// window.
class CalibrationPromptsTest : public uitest::UiFixture {
protected:
    ui::cDesktopCalibrationPrompts prompts{[this] { return &ui; }};
};

TEST_F(CalibrationPromptsTest, TheReminderShowsItsChoicesAndEndsWithTheButtonsCode)
{
    CKeltSettings settings;
    cOrlantCalibrateDlg model(settings, clock, nullptr);
    // DoModal returns when the window ends, so calling it on the test's own thread would leave
    // nobody to click.
    std::future<int> answer = std::async(std::launch::async, [&] { return prompts.DoModal(model); });
    ui::cCalibrationReminderDlg* shown = nullptr;
    ASSERT_TRUE(
        Eventually([&] { return (shown = uitest::Shown<ui::cCalibrationReminderDlg>()) != nullptr; }));
    OnUi([&] {
        EXPECT_TRUE(shown->WarnEveryTime()->isChecked());
        EXPECT_FALSE(shown->Entries()->isEnabled());
        EXPECT_EQ(shown->Entries()->count(), cOrlantCalibrateDlg::kEntryCount);
        // The list is locked while "warn every time" is chosen, so this click has to come before a
        // row is picked. Row 4 then comes back as entry 4 of the model.
        shown->KeepQuiet()->click();
        EXPECT_TRUE(shown->Entries()->isEnabled());
        shown->Entries()->setCurrentRow(4);
        QTest::mouseClick(shown->ContinueButton(), Qt::LeftButton);
    });
    ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(answer.get(), cOrlantCalibrateDlg::kIdContinue);
    EXPECT_EQ(model.SelectedEntry(), 4);
    EXPECT_TRUE(model.IsKeepQuietChecked());
}

TEST_F(CalibrationPromptsTest, TheMethodChoiceShowsTheModelsButtonsAndGivesTheMethod)
{
    cProbeCalibrationConfigDlg model;
    // Set before DoModal starts, because from then on the other thread works with the model.
    model.m_nProbeType = 2;
    std::future<int> answer = std::async(std::launch::async, [&] { return prompts.DoModal(model); });
    ui::cCalibrationMethodDlg* shown = nullptr;
    ASSERT_TRUE(Eventually([&] { return (shown = uitest::Shown<ui::cCalibrationMethodDlg>()) != nullptr; }));
    OnUi([&] {
        // The expected state comes from the model itself, so this checks that the window mirrors
        // the model, not which methods suit the probe type.
        for (const auto& method : model.Buttons()) {
            SCOPED_TRACE(method.nId);
            ui::CSkinButton* button = shown->MethodButton(method.nId);
            // An ASSERT inside a lambda leaves just the lambda; here it keeps the lines below from
            // using a null button.
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->isEnabled(), method.bEnabled);
            // isVisibleTo asks about the button's own state relative to the dialog, whatever the
            // dialog's parents do.
            EXPECT_EQ(button->isVisibleTo(shown), method.bVisible);
            EXPECT_EQ(button->text().toStdString(), method.strCaption);
        }
        EXPECT_TRUE(shown->MethodButton(cProbeCalibrationConfigDlg::kIdSphere)->isDefault());
        QTest::mouseClick(shown->MethodButton(cProbeCalibrationConfigDlg::kIdSphere), Qt::LeftButton);
    });
    ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
    // The code 1 reports that a method was chosen; which one is kept apart, in m_nMethod.
    EXPECT_EQ(answer.get(), 1);
    EXPECT_NE(model.m_nMethod, 0);
}

TEST(HeadlessCalibrationPromptsTest, WithoutADesktopNoCalibrationStarts)
{
    ui::cDesktopCalibrationPrompts prompts{[] { return nullptr; }};
    CKeltSettings settings;
    platform::FakeClock clock;
    cOrlantCalibrateDlg reminder(settings, clock, nullptr);
    EXPECT_EQ(prompts.DoModal(reminder), cOrlantCalibrateDlg::kIdContinue);
    cProbeCalibrationConfigDlg method;
    // The reminder falls through as if continued, but the method choice gives 2, not the 1 of a
    // chosen method, and leaves m_nMethod at 0. That is what keeps a calibration from starting.
    EXPECT_EQ(prompts.DoModal(method), 2);
    EXPECT_EQ(method.m_nMethod, 0);
}

}  // namespace
