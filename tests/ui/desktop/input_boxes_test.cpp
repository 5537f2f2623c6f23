// The input box and the multiple input box on the offscreen desktop.
#include <gmock/gmock.h>

#include <QTest>
#include <future>

#include "tests/foundation/global_log_capture.h"
#include "tests/support/test_translations.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_combo_box.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/skin_list.h"
#include "ui/controls/skin_static.h"
#include "ui/desktop/desktop_prompts.h"
#include "ui/dialogs/kelt_input_box.h"
#include "ui/dialogs/kelt_message_box.h"
#include "ui/dialogs/multiple_input_box.h"

namespace {

// Drives the single and the multiple input box as a caller would, and checks the answers, the
// texts handed back and what reaches the log. Since a modal call blocks, the fixtures run it on a
// worker through std::async, while the test finds the open box, works its controls inside OnUi and
// then reads the future. A string or box passed by reference is declared before its future, so the
// future, destroyed first, joins the worker while the reference is still valid. Other tests build
// a dialog directly on the desktop thread and end it with done or accept. The headless tests
// supply a null desktop and get the closed answer without waiting.
class InputBoxTest : public uitest::UiFixture {
protected:
    std::future<int> Ask(std::string& text, uint32_t flags)
    {
        return std::async(std::launch::async,
                          [this, &text, flags] { return box.DoModal("Caption", "Name?", text, flags); });
    }
    // The condition stores the pointer while it tests it, so the box that ended the wait is the
    // one returned. If no box appears, the failure is recorded and the result is null, which is
    // why callers assert on it before using it.
    ui::CKeltInputBox* WaitForBox()
    {
        ui::CKeltInputBox* shown = nullptr;
        EXPECT_TRUE(Eventually([&] { return (shown = uitest::Shown<ui::CKeltInputBox>()) != nullptr; }));
        return shown;
    }

    // The box asks this function for the desktop; the headless tests below return null from it to
    // stand for a program without one.
    ui::cDesktopInputBox box{[this] { return &ui; }};
};

TEST_F(InputBoxTest, OkGivesTheTextEnteredAndCancelLeavesTheCallersValue)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        std::string text = "initial";
        std::future<int> answer = Ask(text, 0);
        ui::CKeltInputBox* shown = WaitForBox();
        ASSERT_NE(shown, nullptr);
        OnUi([&] {
            EXPECT_EQ(shown->windowTitle(), "Caption");
            EXPECT_EQ(shown->Prompt()->text(), "Name?");
            EXPECT_EQ(shown->Edit()->text(), "initial");
            EXPECT_FALSE(shown->Combo()->isVisible());
            // The field is changed in both rounds, so the Cancel round proves that an edited text
            // is dropped and the caller still has "initial".
            shown->Edit()->setText("typed");
            QTest::mouseClick(ok ? shown->OkButton() : shown->CancelButton(), Qt::LeftButton);
        });
        ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
        EXPECT_EQ(answer.get(), ok ? 1 : 2);
        EXPECT_EQ(text, ok ? "typed" : "initial");
        // The box must be gone before the next round, or WaitForBox could find the old one and the
        // click would go to a box already answered.
        EXPECT_TRUE(Eventually([] { return uitest::Shown<ui::CKeltInputBox>() == nullptr; }));
    }
}

TEST_F(InputBoxTest, APasswordShowsStarsAndIsClearedFromTheFieldWhenTheBoxEnds)
{
    std::string text;
    // The flags join 0x1, which by itself makes the password box of the next test, with 0x10000,
    // so the stars and the top-most state are both expected.
    std::future<int> answer = Ask(text, 0x10001);
    ui::CKeltInputBox* shown = WaitForBox();
    ASSERT_NE(shown, nullptr);
    OnUi([&] {
        EXPECT_EQ(shown->Edit()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(shown->IsTopMost());
        EXPECT_TRUE(shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QTest::keyClicks(shown->Edit(), "s3cret");
        QTest::keyClick(shown, Qt::Key_Escape);
        // Read in the same call on the desktop thread as the key press, while the pointer to the
        // box is still good. After the worker has its answer the box may no longer exist.
        EXPECT_TRUE(shown->Edit()->text().isEmpty());
    });
    ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(answer.get(), 2);
    // Six characters were typed, but Escape answers 2 and the caller's string stays as empty as it
    // was.
    EXPECT_EQ(text, "");
}

// A password typed and confirmed reaches the caller's string and nothing else:
// no log line holds it, and the field is empty once the box ended.
TEST_F(InputBoxTest, AConfirmedPasswordReachesOnlyTheCallersString)
{
    // The capture starts before the box opens, so it covers the whole life of the password, from
    // opening to the confirmed answer.
    testsupport::GlobalLogCapture log;
    std::string text;
    std::future<int> answer = Ask(text, 0x1);
    ui::CKeltInputBox* shown = WaitForBox();
    ASSERT_NE(shown, nullptr);
    OnUi([&] {
        QTest::keyClicks(shown->Edit(), "s3cret");
        QTest::mouseClick(shown->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(shown->Edit()->text().isEmpty());
    });
    ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(answer.get(), 1);
    EXPECT_EQ(text, "s3cret");
    EXPECT_THAT(log.Text(), ::testing::Not(::testing::HasSubstr("s3cret")));
}

TEST_F(InputBoxTest, ChoicesAreListedSortedInAnEditableComboStartingWithTheCallersText)
{
    OnUi([&] {
        std::string text = "Medium";
        const std::vector<std::string> choices = {"Zeta", "Alpha", "Medium"};
        // Built and shown on the desktop thread without a modal loop, so the controls can be
        // checked in a straight line. The box keeps the address of text and writes the result
        // there when it ends, so text must outlive it.
        ui::CKeltInputBox shown(nullptr, "Size?", "Caption", &text, 0x2, &choices);
        shown.show();
        EXPECT_FALSE(shown.Edit()->isVisible());
        ASSERT_TRUE(shown.Combo()->isVisible());
        EXPECT_TRUE(shown.Combo()->isEditable());
        EXPECT_EQ(shown.Combo()->itemText(0), "Alpha");
        // The choices come in as Zeta, Alpha, Medium and are listed as Alpha, Medium, Zeta, which
        // puts Zeta at index 2.
        EXPECT_EQ(shown.Combo()->itemText(2), "Zeta");
        EXPECT_EQ(shown.Combo()->currentText(), "Medium");
        // "Other" is not among the choices: the combo is editable, and done(1) must hand back the
        // edited text and not a list item.
        shown.Combo()->setEditText("Other");
        shown.done(1);
        EXPECT_EQ(text, "Other");
    });
}

TEST(InputBoxWipeTest, AWipedTextIsEmptyAndItsCharactersZeroed)
{
    std::string secret = "password";
    // Taken before the wipe, to look at the same storage afterwards; the emptied string itself no
    // longer shows its old characters.
    const char* at = secret.data();
    ui::WipeText(secret);
    EXPECT_TRUE(secret.empty());
    // The length 8, that of "password", is given explicitly, because building a string from the
    // pointer alone would stop at the first zero and compare nothing.
    EXPECT_EQ(std::string(at, 8), std::string(8, '\0'));
}

class MultipleInputBoxTest : public uitest::UiFixture {
protected:
    // The base fixture is set up first. The two texts loaded are the ones the tests expect as
    // "T10111" in the message box and "T10013" in the list header.
    void SetUp() override
    {
        uitest::UiFixture::SetUp();
        testsupport::LoadTestTranslations({10111, 10013}, "MultipleInputBox.txt");
    }
};

TEST_F(MultipleInputBoxTest, TheInitialValueIsSelectedAndOkGivesItsValueAndText)
{
    OnUi([&] {
        ui::CMultipleInputBoxDlg box(nullptr, "Probe");
        // AddRow returns the index of the new row, which the later getters take. The last argument
        // picks the form: in these tests 0 gives a combo with names only, 2 a combo with "value:
        // name" and 3 a list with "value: name".
        EXPECT_EQ(box.AddRow("Size", "1 = Small, 2 = Large", 2, 0), 0);
        EXPECT_EQ(box.AddRow("Kind", "1 = Small, 2 = Large", 1, 3), 1);
        // Init comes after the rows, and the controls are examined only after it.
        box.Init();
        EXPECT_EQ(box.windowTitle(), "Probe");
        EXPECT_EQ(box.Combo(0)->count(), 2);
        EXPECT_EQ(box.Combo(0)->currentText(), "Large");
        EXPECT_EQ(box.Label(0)->text(), "Size");
        ASSERT_NE(box.List(1), nullptr);
        EXPECT_EQ(box.List(1)->topLevelItem(0)->text(0), "1: Small");
        EXPECT_EQ(box.List(1)->GetFirstSelectedItem(), 0);
        EXPECT_EQ(box.List(1)->headerItem()->text(0), "T10013");
        // The controls sit where the layout says.
        const ui::sRect& control = box.Layout().rows[1].control;
        EXPECT_EQ(box.List(1)->geometry(), QRect(control.x, control.y, control.width, control.height));
        EXPECT_EQ(box.height(), box.Layout().clientHeight);
        EXPECT_EQ(box.width(), ui::CMultipleInputBoxDlg::kClientWidth);

        box.accept();
        EXPECT_EQ(box.result(), 1);
        std::string value;
        std::string chosen;
        int64_t number = 0;
        EXPECT_TRUE(box.GetValue(0, value));
        EXPECT_TRUE(box.GetChosenText(0, chosen));
        EXPECT_TRUE(box.GetValueAsInt(0, number));
        // The three getters give different views of one choice: for "2 = Large" the value is the
        // text "2", the chosen text is "Large" and the number is 2.
        EXPECT_EQ(value, "2");
        EXPECT_EQ(chosen, "Large");
        EXPECT_EQ(number, 2);
        EXPECT_TRUE(box.GetChosenText(1, chosen));
        EXPECT_EQ(chosen, "1: Small");
        // Only rows 0 and 1 were added, so asking for row 2 returns false.
        EXPECT_FALSE(box.GetValue(2, value));
    });
}

// A hexadecimal choice value is read as a number, and given back as one.
TEST_F(MultipleInputBoxTest, AHexadecimalChoiceValueIsANumber)
{
    OnUi([&] {
        ui::CMultipleInputBoxDlg box(nullptr, "Probe");
        // The initial value 31 has to match the choice written 0x1F (1 * 16 + 15), so values are
        // compared as numbers, while the item keeps the spelling it was given.
        EXPECT_EQ(box.AddRow("Count", "0x1F = Thirty-one, 2 = Two", 31, 2), 0);
        box.Init();
        ASSERT_EQ(box.Combo(0)->count(), 2);
        EXPECT_EQ(box.Combo(0)->currentText(), "0x1F: Thirty-one");
        box.accept();
        EXPECT_EQ(box.result(), 1);
        int64_t number = 0;
        std::string chosen;
        EXPECT_TRUE(box.GetValueAsInt(0, number));
        EXPECT_EQ(number, 31);
        EXPECT_TRUE(box.GetChosenText(0, chosen));
        EXPECT_EQ(chosen, "0x1F: Thirty-one");
    });
}

TEST_F(MultipleInputBoxTest, AnEleventhRowIsRefused)
{
    OnUi([&] {
        ui::CMultipleInputBoxDlg box(nullptr, "Caption");
        // Ten rows take the indexes 0 to 9; the next call returns -1 and leaves the row count at
        // 10.
        for (int row = 0; row < 10; ++row) EXPECT_EQ(box.AddRow("Row", "1=A", 1, 0), row);
        EXPECT_EQ(box.AddRow("Row", "1=A", 1, 0), -1);
        EXPECT_EQ(box.RowCount(), 10);
    });
}

// The box from a worker, as the probe templates ask it.
class MultipleInputBoxFromWorkerTest : public MultipleInputBoxTest {
protected:
    // The box is created into the caller's pointer and the worker holds a reference to that
    // pointer, so the caller keeps it in place until the answer has come. The row is added before
    // the worker starts, so the two threads do not build the box at once.
    std::future<bool> Ask(const std::string& choices, std::unique_ptr<ui::IMultipleInputBox>& box)
    {
        box = boxes.Create("Caption");
        box->AddRow("Probe", choices);
        return std::async(std::launch::async, [&box] { return box->DoModal(); });
    }
    // The text is copied at the moment the message box is found, so the result stays usable after
    // the box is answered. If none appears, the failure is recorded and the text is empty.
    QString WaitForMessage()
    {
        QString text;
        EXPECT_TRUE(Eventually([&] {
            ui::CKeltMessageBox* shown = uitest::Shown<ui::CKeltMessageBox>();
            if (shown != nullptr) text = shown->TextControl()->text();
            return shown != nullptr;
        }));
        return text;
    }
    void AnswerMessage()
    {
        OnUi([&] { QTest::keyClick(uitest::Shown<ui::CKeltMessageBox>(), Qt::Key_Escape); });
    }

    ui::cDesktopInputBoxes boxes{[this] { return &ui; }};
};

TEST_F(MultipleInputBoxFromWorkerTest, ChoosingAnItemGivesItsNumberAndName)
{
    std::unique_ptr<ui::IMultipleInputBox> box;
    // The choices end in a separator with nothing after it; this must not count as a malformed
    // text or hinder the choice of the second item.
    std::future<bool> accepted = Ask("4401=Ball 6 mm, 4402=Ball 3 mm, ", box);
    ui::CMultipleInputBoxDlg* shown = nullptr;
    ASSERT_TRUE(Eventually([&] { return (shown = uitest::Shown<ui::CMultipleInputBoxDlg>()) != nullptr; }));
    OnUi([&] {
        // Nothing has the initial value 0, so nothing is chosen yet: OK says so.
        EXPECT_EQ(shown->Combo(0)->currentIndex(), -1);
    });
    // Posted: the click opens a box whose loop runs inside the click.
    ui.Post([&] { QTest::mouseClick(shown->OkButton(), Qt::LeftButton); });
    EXPECT_EQ(WaitForMessage(), "T10111");
    AnswerMessage();
    // A wait of zero only looks at the state: the worker is still blocked, so the first OK, with
    // nothing chosen, did not end the box.
    EXPECT_EQ(accepted.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    OnUi([&] {
        shown->Combo(0)->setCurrentIndex(1);
        QTest::mouseClick(shown->OkButton(), Qt::LeftButton);
    });
    ASSERT_EQ(accepted.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(accepted.get());
    EXPECT_EQ(box->GetValueAsInt(0), 4402);
    // Through the interface GetValue gives the name, "Ball 3 mm", whereas the dialog's own
    // GetValue in the test above gives the value text.
    EXPECT_EQ(box->GetValue(0), "Ball 3 mm");
}

TEST_F(MultipleInputBoxFromWorkerTest, AMalformedChoicesTextIsShownAndTheBoxStaysOpen)
{
    std::unique_ptr<ui::IMultipleInputBox> box;
    // Two separators hold no choice at all. The parse message comes first and must be answered;
    // the box can then still be closed with Escape, which makes DoModal return false.
    std::future<bool> accepted = Ask(",,", box);
    EXPECT_EQ(WaitForMessage(), "Property name has not been found");
    AnswerMessage();
    ui::CMultipleInputBoxDlg* shown = nullptr;
    ASSERT_TRUE(Eventually([&] { return (shown = uitest::Shown<ui::CMultipleInputBoxDlg>()) != nullptr; }));
    OnUi([&] { QTest::keyClick(shown, Qt::Key_Escape); });
    ASSERT_EQ(accepted.wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(accepted.get());
}

TEST(HeadlessPromptsTest, WithoutADesktopTheBoxesTakeTheClosedAnswer)
{
    ui::cDesktopInputBox box{[] { return nullptr; }};
    std::string text = "kept";
    // Called on the test's own thread: with no desktop there is nobody to answer, so the call has
    // to return at once with 2, the same answer as Cancel.
    EXPECT_EQ(box.DoModal("Caption", "Name?", text, 0x1), 2);
    EXPECT_EQ(text, "kept");
    ui::cDesktopInputBoxes boxes{[] { return nullptr; }};
    const std::unique_ptr<ui::IMultipleInputBox> choice = boxes.Create("Caption");
    choice->AddRow("Probe", "1=A");
    EXPECT_FALSE(choice->DoModal());
    const std::unique_ptr<ui::IArmResetDisplay> reset = ui::MakeArmResetDisplay([] { return nullptr; }, {});
    EXPECT_TRUE(reset->ClosedByOperator());
}

// Without a desktop the password prompt is logged by its caption only: neither
// the caller's value nor the prompt's text reaches the log.
TEST(HeadlessPromptsTest, APasswordPromptIsLoggedWithoutItsValue)
{
    testsupport::GlobalLogCapture log;
    ui::cDesktopInputBox box{[] { return nullptr; }};
    std::string text = "s3cret";
    // The secret stands both in the prompt text and in the caller's value, so the one search of
    // the log below covers both ways it could leak.
    EXPECT_EQ(box.DoModal("Caption", "Password of s3cret?", text, 0x1), 2);
    EXPECT_EQ(text, "s3cret");
    EXPECT_TRUE(log.HasLine("Warn|No desktop: the password prompt \"Caption\" takes its default answer 2"));
    EXPECT_THAT(log.Text(), ::testing::Not(::testing::HasSubstr("s3cret")));
}

}  // namespace
