// The message box on the offscreen desktop: opened from a worker thread, it blocks
// that thread until a button is pressed, with the layout of its button set.
#include "ui/dialogs/kelt_message_box.h"

#include <gmock/gmock.h>

#include <QTest>
#include <future>

#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_message.h"
#include "ui/controls/skin_static.h"

namespace {

using MessageBoxTest = uitest::UiFixture;

// Three equal thirds of 580 are 193 pixels wide in whole numbers. A 160 pixel button centred in
// its third starts at (193 - 160) / 2 = 16, and the others follow at 209 and 402.
TEST_F(MessageBoxTest, AnAbortRetryIgnoreBoxHasThreeButtonsOverThirdsOf580Pixels)
{
    OnUi([&] {
        ui::CKeltMessageBox box("KeltService", "Short text", 0x2);
        box.show();
        EXPECT_EQ(box.width(), 580);
        // The row of buttons hangs from the height of the text, so longer texts push it down. The
        // box ends 12 pixels below the buttons: 75 + 50 + 12 = 137.
        const int top = box.TextControl()->height() + 75;
        const int xs[] = {16, 209, 402};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(box.Button(i)->isVisible());
            EXPECT_EQ(box.Button(i)->geometry(), QRect(xs[i], top, 160, 50));
        }
        EXPECT_EQ(box.height(), box.TextControl()->height() + 137);
        EXPECT_EQ(box.TextControl()->geometry().topLeft(), QPoint(25, 25));
        EXPECT_EQ(box.windowTitle(), "KeltService");
    });
}

TEST_F(MessageBoxTest, AnIconMovesTheTextAndAYesNoBoxHidesItsMiddleButton)
{
    OnUi([&] {
        // 0x24 joins the icon 0x20 with the button set 0x4. The icon moves the text from x 25 to
        // 108.
        ui::CKeltMessageBox box("Caption", "Question?", 0x24);
        box.show();
        EXPECT_EQ(box.TextControl()->x(), 108);
        // The middle button is hidden and not removed, so the index 2 still means the right button
        // in a box with two.
        EXPECT_FALSE(box.Button(1)->isVisible());
        EXPECT_EQ(box.Button(0)->width(), 160);
        EXPECT_FALSE(box.IsTopMost());
        // The box and its controls wear the skin.
        EXPECT_EQ(box.palette().color(QPalette::Window), ui::SkinColour(1));
        EXPECT_EQ(box.Button(0)->FaceColor(), ui::SkinPalette[1]);
        EXPECT_EQ(box.TextControl()->TextColor(), ui::SkinPalette[3]);
    });
}

TEST_F(MessageBoxTest, TheTopMostFlagKeepsTheBoxInFront)
{
    OnUi([&] {
        // 0x10000 is added to the icon 0x30. The box is not shown here: the constructor alone must
        // set the top-most flag.
        ui::CKeltMessageBox box("Caption", "Text", 0x10030);
        EXPECT_TRUE(box.IsTopMost());
        EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    });
}

// Opens a box on a worker thread; the test answers it.
class WorkerBoxTest : public uitest::UiFixture {
protected:
    std::future<int> Ask(uint32_t flags)
    {
        return std::async(std::launch::async, [this, flags] {
            return ui::KeltMessageBox(ui, nullptr, "Text", "Caption", flags);
        });
    }
    // Returns null after a recorded failure when no box opens, so the tests assert on the pointer
    // before they click.
    ui::CKeltMessageBox* WaitForBox()
    {
        ui::CKeltMessageBox* box = nullptr;
        EXPECT_TRUE(Eventually([&] { return (box = uitest::Shown<ui::CKeltMessageBox>()) != nullptr; }));
        return box;
    }
};

TEST_F(WorkerBoxTest, ABoxFromAWorkerBlocksItAndReturnsTheButtonPressed)
{
    // Each set lists the results of the left, middle and right button; -1 marks a hidden middle
    // button, which the loop skips. With 0x4 the right button, index 2, must answer 7.
    const std::pair<uint32_t, std::array<int, 3>> sets[] = {
        {0x2, {3, 4, 5}}, {0x3, {6, 7, 2}}, {0x4, {6, -1, 7}}, {0x1, {1, -1, 2}}};
    for (const auto& [flags, results] : sets) {
        for (int button = 0; button < 3; ++button) {
            if (results[button] == -1) continue;
            SCOPED_TRACE(testing::Message() << flags << " button " << button);
            std::future<int> answer = Ask(flags);
            ui::CKeltMessageBox* box = WaitForBox();
            ASSERT_NE(box, nullptr);
            // The zero wait proves that the worker is still blocked while the box is open; without
            // it, a call that returned early would go unnoticed.
            EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
            OnUi([&] { QTest::mouseClick(box->Button(button), Qt::LeftButton); });
            ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
            EXPECT_EQ(answer.get(), results[button]);
            // Waits until the box is gone, so that the next round finds its own box and not this
            // one.
            EXPECT_TRUE(Eventually([] { return uitest::Shown<ui::CKeltMessageBox>() == nullptr; }));
        }
    }
}

TEST_F(WorkerBoxTest, EscapeAnswersTwoAndSoDoesTheDesktopsEnd)
{
    // The buttons of this set answer 6 and 7, so the 2 expected below can only come from closing
    // the box without pressing one.
    std::future<int> answer = Ask(0x4);
    ui::CKeltMessageBox* box = WaitForBox();
    ASSERT_NE(box, nullptr);
    OnUi([&] { QTest::keyClick(box, Qt::Key_Escape); });
    ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(answer.get(), 2);

    std::future<int> open = Ask(0x4);
    ASSERT_NE(WaitForBox(), nullptr);
    // The desktop ends while the box is open. The worker must still get an answer, or it would
    // stay blocked and the future could not be destroyed.
    ui.Quit();
    ASSERT_EQ(open.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(open.get(), 2);
}

}  // namespace
