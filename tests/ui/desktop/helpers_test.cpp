// The dialog helpers on the offscreen desktop: the resizer's anchor rules, the
// update helpers that change nothing when nothing differs, control groups.
#include <gmock/gmock.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "foundation/error_raising.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/helpers/control_groups.h"
#include "ui/helpers/control_id.h"
#include "ui/helpers/dialog_resizer.h"
#include "ui/helpers/window_update.h"

namespace {

using HelpersTest = uitest::UiFixture;

// A dialog of 400 x 300 at (100, 100) with controls of the given ids and rectangles.
struct Dialog {
    // The window owns the controls as their parent, and the ids are what lets Item find them
    // again. The window stays hidden; a test that checks visibility has to show it.
    explicit Dialog(std::initializer_list<std::pair<int32_t, QRect>> controls)
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 400, 300);
        for (const auto& [id, rect] : controls) {
            auto* control = new QWidget(window.get());
            control->setGeometry(rect);
            ui::SetControlId(control, id);
        }
    }
    QWidget* Item(int32_t id) const { return ui::GetDlgItem(window.get(), id); }
    // The position on the screen and the size of the widget itself, without a window frame. Attach
    // and Resize are compared on this rectangle.
    QRect WindowRect() const { return QRect(window->mapToGlobal(QPoint(0, 0)), window->size()); }
    std::unique_ptr<QWidget> window;
};

TEST_F(HelpersTest, TheResizerMovesEachAnchorByItsRule)
{
    OnUi([&] {
        struct Case {
            const char* name;
            uint32_t flags;
            QSize grow;     // of the window, to the right and down
            QRect control;  // from (10, 20, 100 x 30)
        };
        // Read against the expected rectangles, 0x40 holds the left edge and 0x80 moves the right
        // one; 0x10 holds the top and 0x20 moves the bottom. With 128 there is no vertical bit, so
        // the control goes down by half of 50, from 20 to 45. With 0 and a growth of 41 x 51 it
        // goes to 30.5 and 45.5, shown as 30 and 45: the fraction is cut off.
        const Case cases[] = {
            {"208: stretch across, stay", 208, {40, 50}, {10, 20, 140, 30}},
            {"240: stretch both ways", 240, {40, 50}, {10, 20, 140, 80}},
            {"224: stretch across, move down", 224, {40, 50}, {10, 70, 140, 30}},
            {"128: move right, centred vertically", 128, {40, 50}, {50, 45, 100, 30}},
            {"0: centred both ways", 0, {41, 51}, {30, 45, 100, 30}},
            {"80: stay across, stay down", 80, {40, 50}, {10, 20, 100, 30}},
            {"a window that only moves", 240, {0, 0}, {10, 20, 100, 30}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A new dialog for each case, since Resize moves the control and would spoil the next
            // start position.
            Dialog dialog({{7, QRect(10, 20, 100, 30)}});
            ui::cDialogResizer resizer;
            ASSERT_TRUE(resizer.AddAnchor(7, c.flags));
            resizer.Attach(dialog.window.get());
            resizer.Resize(dialog.WindowRect());  // the attached rectangle: nothing moves
            EXPECT_EQ(dialog.Item(7)->geometry(), QRect(10, 20, 100, 30));
            QRect bigger = dialog.WindowRect();
            // A zero growth marks the case that shifts the window by 30 in both directions at the
            // same size; even a stretching anchor must then leave its control alone.
            if (c.grow.isEmpty()) {
                bigger.translate(30, 30);
            } else {
                bigger.setSize(bigger.size() + c.grow);
            }
            resizer.Resize(bigger);
            EXPECT_EQ(dialog.Item(7)->geometry(), c.control);
        }
    });
}

TEST_F(HelpersTest, TheResizerKeepsHalfMovesAndIgnoresTheAnchorAfter256)
{
    OnUi([&] {
        Dialog dialog({{1, QRect(10, 20, 100, 30)}, {2, QRect(50, 50, 10, 10)}});
        ui::cDialogResizer resizer;
        ASSERT_TRUE(resizer.AddAnchor(1, 0x10));  // centred across, stays down
        ASSERT_TRUE(resizer.AddAnchor(99, 240));  // no such control: skipped
        // An id without a control still takes a place: 1 + 1 + 254 makes 256.
        for (int i = 2; i < 256; ++i) ASSERT_TRUE(resizer.AddAnchor(1000 + i, 240));
        // Control 2 does exist, so its unchanged rectangle further down shows that the refused
        // anchor has no effect.
        EXPECT_FALSE(resizer.AddAnchor(2, 240));  // the 257th
        EXPECT_EQ(resizer.AnchorCount(), 256);
        resizer.Attach(dialog.window.get());
        QRect rect = dialog.WindowRect();
        // Each round widens the window by 3, and a centred control moves by half of that: 10,
        // 11.5, 13. Had the shown position been carried on instead, 11.5 would have become 11 and
        // the end would be 12.
        for (int i = 0; i < 2; ++i) {
            rect.setWidth(rect.width() + 3);
            resizer.Resize(rect);
        }
        // 1.5 + 1.5: three pixels, not two.
        EXPECT_EQ(dialog.Item(1)->geometry(), QRect(13, 20, 100, 30));
        // The anchor keeps its edge as a fraction, apart from the whole pixels given to the
        // widget.
        EXPECT_EQ(resizer.Anchor(0).left, 13.0);
        EXPECT_EQ(dialog.Item(2)->geometry(), QRect(50, 50, 10, 10));
        // The rounds changed the width alone, so the right edge is the one reported.
        EXPECT_EQ(resizer.ChangeFlags(), ui::kChangedRight);
    });
}

TEST_F(HelpersTest, UpdateHelpersTable)
{
    OnUi([&] {
        QWidget parent;
        // A child of a hidden parent is not visible, so the show cases further down need the
        // parent shown.
        parent.show();
        auto* edit = new QLineEdit("abc", &parent);
        auto* button = new QPushButton("OK", &parent);
        edit->show();
        // Setting the text of a QLineEdit moves the caret to the end. A caret still at 1 therefore
        // proves that the text was not set, and one at 3 that it was.
        edit->setCursorPosition(1);
        // The same text: not set again, so the caret stays.
        ui::SetWindowTextIfChanged(edit, "abc");
        EXPECT_EQ(edit->cursorPosition(), 1);
        ui::SetWindowTextIfChanged(edit, "abd");
        EXPECT_EQ(edit->text(), "abd");
        EXPECT_EQ(edit->cursorPosition(), 3);
        ui::SetWindowTextIfChanged(button, "Cancel");
        EXPECT_EQ(button->text(), "Cancel");

        // When the state already matches, the result is the value passed in. When it changes, the
        // result tells whether the control was disabled before: enabling a disabled one gives
        // true, disabling an enabled one gives false.
        struct EnableCase {
            bool enabled, enable, result;
        };
        // Enabling an enabled window returns TRUE without a call (the call would
        // say FALSE: it was not disabled).
        for (const EnableCase c : {EnableCase{true, true, true}, EnableCase{false, false, false},
                                   EnableCase{false, true, true}, EnableCase{true, false, false}}) {
            button->setEnabled(c.enabled);
            EXPECT_EQ(ui::EnableWindowIfChanged(button, c.enable), c.result) << c.enabled << c.enable;
            EXPECT_EQ(button->isEnabled(), c.enable);
        }

        // A matching state gives true. A change gives the visibility from before, so false appears
        // just where a hidden control gets shown.
        struct ShowCase {
            bool visible;
            int command;
            bool result, visibleAfter;
        };
        for (const ShowCase c :
             {ShowCase{true, ui::SW_SHOW, true, true}, ShowCase{false, ui::SW_HIDE, true, false},
              ShowCase{false, ui::SW_SHOW, false, true}, ShowCase{true, ui::SW_HIDE, true, false},
              ShowCase{false, ui::SW_SHOWNA, false, true}, ShowCase{true, ui::SW_SHOWNA, true, true}}) {
            // Puts the control into the start state of the case, since the case before left its
            // own state behind.
            edit->setVisible(c.visible);
            EXPECT_EQ(ui::ShowWindowIfChanged(edit, c.command), c.result) << c.visible << " " << c.command;
            EXPECT_EQ(edit->isVisible(), c.visibleAfter);
        }

        // The same state only repaints and returns the value passed in.
        button->setEnabled(true);
        EXPECT_TRUE(ui::EnableWindowAndRepaint(button, true));
        EXPECT_FALSE(ui::EnableWindowAndRepaint(button, false));  // it was not disabled
        EXPECT_FALSE(button->isEnabled());
    });
}

TEST_F(HelpersTest, ControlGroupsStackOnTheOriginAndShowOneGroup)
{
    OnUi([&] {
        Dialog dialog({{1, QRect(40, 50, 20, 10)},
                       {2, QRect(70, 60, 20, 10)},
                       {3, QRect(1200, 1300, 20, 10)},
                       {4, QRect(1250, 1320, 20, 10)}});
        // Without this, isVisible would be false for the controls whatever the groups do.
        dialog.window->show();
        ui::cControlGroups groups;
        // Without a window the group is refused, and nothing of it stays behind: group 0 below is
        // {1, 2}.
        EXPECT_THROW(groups.AddGroup({1}), cRaisedError);
        groups.m_pWnd = dialog.window.get();
        groups.m_nOriginX = 10;
        groups.m_nOriginY = 10;
        groups.AddGroup({1, 2});
        groups.AddGroup({3, 4});
        // The group's top left corner, (40, 50), goes to the origin (10, 10). The whole group
        // shifts by (-30, -40), so control 2 goes from (70, 60) to (40, 20) and the spacing is
        // kept.
        EXPECT_EQ(dialog.Item(1)->pos(), QPoint(10, 10));
        EXPECT_EQ(dialog.Item(2)->pos(), QPoint(40, 20));
        // Corners beyond 1000 count as 1000.
        EXPECT_EQ(dialog.Item(3)->pos(), QPoint(210, 310));
        // With the corner taken as 1000 the shift is -990 both ways: 1250 becomes 260 and 1320
        // becomes 330.
        EXPECT_EQ(dialog.Item(4)->pos(), QPoint(260, 330));

        // An empty map makes no exceptions, so the current group, 0 at the start, is shown whole
        // and the other one hidden.
        groups.Update({});
        EXPECT_TRUE(dialog.Item(1)->isVisible());
        EXPECT_TRUE(dialog.Item(2)->isVisible());
        EXPECT_FALSE(dialog.Item(3)->isVisible());
        groups.m_nCurrentGroup = 1;
        // An entry of false hides that control although its group is current; control 4 has no
        // entry and is shown.
        groups.Update({{3, false}});
        EXPECT_FALSE(dialog.Item(1)->isVisible());
        EXPECT_FALSE(dialog.Item(3)->isVisible());
        EXPECT_TRUE(dialog.Item(4)->isVisible());
    });
}

TEST_F(HelpersTest, ACurrentGroupOutsideTheGroupsRaisesAClearError)
{
    OnUi([&] {
        Dialog dialog({{1, QRect(40, 50, 20, 10)}});
        ui::cControlGroups groups;
        groups.m_pWnd = dialog.window.get();
        groups.AddGroup({1});
        // With one group only index 0 is valid: 1 is the first past the end, and -1 checks the
        // lower bound.
        for (int32_t index : {1, 5, -1}) {
            groups.m_nCurrentGroup = index;
            try {
                groups.Update({});
                // Reached when Update did not raise. It records the failure and lets the loop try
                // the remaining indices.
                ADD_FAILURE() << index;
            } catch (const cRaisedError& error) {
                EXPECT_EQ(error.what(),
                          "Current group " + std::to_string(index) + " is not one of the 1 groups");
            }
        }
        ui::cControlGroups none;
        // Without groups there is no valid index at all, so the untouched start value raises too.
        EXPECT_THROW(none.Update({}), cRaisedError);
    });
}

}  // namespace
