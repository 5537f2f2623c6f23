// The skin on the offscreen desktop: ApplySkin colours a dialog's controls by the
// palette, and the skinned controls behave and paint as their rules say.
#include <gmock/gmock.h>

#include <QTest>
#include <memory>

#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_combo_box.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/skin_group_box.h"
#include "ui/controls/skin_list.h"
#include "ui/controls/skin_message.h"
#include "ui/controls/skin_static.h"
#include "ui/helpers/apply_skin.h"

namespace {

using ui::CMFCButton2;
using ui::SkinPalette;

using SkinTest = uitest::UiFixture;

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false passes the event on, so the watched widget still paints as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// One control of each kind is put on a dialog, which is skinned once; the getters then show which
// palette entry went where, and which controls were left alone.
TEST_F(SkinTest, ApplySkinColoursADialogsControlsByThePalette)
{
    OnUi([&] {
        QWidget dialog;
        // The controls are children of the dialog on the stack, so Qt deletes them with it and the
        // test must not.
        auto* push = new ui::CSkinButton(&dialog, ui::BS_PUSHBUTTON);
        auto* left = new ui::CSkinButton(&dialog, ui::BS_PUSHBUTTON | ui::BS_LEFT);
        auto* right = new ui::CSkinButton(&dialog, ui::BS_PUSHBUTTON | ui::BS_RIGHT);
        auto* check = new ui::CSkinButton(&dialog, ui::BS_AUTOCHECKBOX);
        auto* radio = new ui::CSkinButton(&dialog, ui::BS_AUTORADIOBUTTON);
        auto* pushLike = new ui::CSkinButton(&dialog, ui::BS_AUTOCHECKBOX | ui::BS_PUSHLIKE);
        auto* group = new ui::CSkinButton(&dialog, ui::BS_GROUPBOX);
        auto* label = new ui::CSkinStatic(&dialog);
        auto* edit = new ui::CSkinEdit(&dialog);
        auto* combo = new ui::CSkinComboBox(&dialog);
        auto* frame = new ui::CSkinGroupBox(&dialog);
        auto* list = new ui::CSkinList(&dialog);
        // A child dialog receives the skin, its own controls do not.
        auto* child = new QWidget(&dialog);
        auto* grandchild = new ui::CSkinButton(child);

        EXPECT_TRUE(ui::ApplySkin(&dialog));

        // A check box with BS_PUSHLIKE is coloured like a real push button, so it belongs to this
        // group and not to the check boxes below.
        for (CMFCButton2* button : {push, left, right, pushLike}) {
            EXPECT_EQ(button->FaceColor(), SkinPalette[1]);
            EXPECT_EQ(button->HotFaceColor(), SkinPalette[4]);
            EXPECT_EQ(button->CheckedFaceColor(), SkinPalette[4]);
            EXPECT_EQ(button->m_clrRegular, SkinPalette[5]);
            EXPECT_EQ(button->m_clrHover, SkinPalette[3]);
            EXPECT_EQ(button->m_nFlatStyle, CMFCButton2::eFlatStyle::SemiFlat);
            EXPECT_FALSE(button->m_bDrawFocus);
            EXPECT_TRUE(button->m_bHighlightChecked);
        }
        // Of the two alignment styles only the left one is kept: a BS_RIGHT button ends up
        // centred.
        EXPECT_EQ(left->m_nAlignStyle, CMFCButton2::eAlign::Left);
        EXPECT_EQ(right->m_nAlignStyle, CMFCButton2::eAlign::Centre);
        // With the checked highlight off, ticking one of these does not change its face colour,
        // which the painting test below relies on.
        for (CMFCButton2* button : {check, radio}) {
            EXPECT_EQ(button->m_nFlatStyle, CMFCButton2::eFlatStyle::NoBorders);
            EXPECT_FALSE(button->m_bHighlightChecked);
        }
        // A button with the group box style is passed over: its face stays unset and its flat
        // style stays 3D.
        EXPECT_EQ(group->FaceColor(), ui::kColourUnset);
        EXPECT_EQ(group->m_nFlatStyle, CMFCButton2::eFlatStyle::Button3D);
        EXPECT_EQ(grandchild->FaceColor(), ui::kColourUnset);

        EXPECT_TRUE(label->IsTransparent());
        EXPECT_EQ(label->BkColor(), SkinPalette[0]);
        EXPECT_EQ(label->TextColor(), SkinPalette[3]);

        // Index 0 holds the colours of an editable field and index 1 those of a read-only one.
        // Both pairs are stored up front, so setReadOnly() below only switches the palette from
        // text entry 3 to entry 8, while the background stays at entry 0.
        EXPECT_EQ(edit->TextColor(0), SkinPalette[3]);
        EXPECT_EQ(edit->BackColor(0), SkinPalette[0]);
        EXPECT_EQ(edit->TextColor(1), SkinPalette[8]);
        EXPECT_EQ(edit->BackColor(1), SkinPalette[0]);
        EXPECT_EQ(edit->palette().color(QPalette::Text), ui::SkinColour(3));
        edit->setReadOnly(true);
        EXPECT_EQ(edit->palette().color(QPalette::Text), ui::SkinColour(8));
        EXPECT_EQ(edit->palette().color(QPalette::Base), ui::SkinColour(0));

        EXPECT_EQ(combo->Colours(1).text, ui::SkinColour(5));
        EXPECT_EQ(combo->Colours(1).back, ui::SkinColour(0));
        EXPECT_EQ(combo->Colours(3).text, ui::SkinColour(3));
        EXPECT_EQ(combo->Colours(3).back, ui::SkinColour(4));
        EXPECT_EQ(frame->Colours(1).text, ui::SkinColour(3));
        EXPECT_EQ(list->HeaderText(), ui::SkinColour(20));
        EXPECT_EQ(list->palette().color(QPalette::Highlight), ui::SkinColour(4));
    });
}

TEST_F(SkinTest, AButtonFillsItsFaceAsItsStateSays)
{
    OnUi([&] {
        QWidget dialog;
        auto* push = new ui::CSkinButton(&dialog);
        auto* pushLike = new ui::CSkinButton(&dialog, ui::BS_AUTOCHECKBOX | ui::BS_PUSHLIKE);
        auto* check = new ui::CSkinButton(&dialog, ui::BS_AUTOCHECKBOX);
        for (auto* button : {push, pushLike, check}) button->resize(160, 50);
        ui::ApplySkin(&dialog);
        // Checked after skinning and before any painting, so the grabs below see the checked
        // state.
        pushLike->setChecked(true);
        check->setChecked(true);
        // grab() renders the widget without showing it. The pixel at (3, 3) lies inside the border
        // but close enough to the corner to miss a caption or icon in the middle of the 160 by 50
        // button.
        const auto face = [](QWidget* button) { return button->grab().toImage().pixelColor(3, 3); };
        EXPECT_EQ(face(push), ui::SkinColour(1));
        EXPECT_EQ(face(pushLike), ui::SkinColour(4));  // checked, highlight-checked on
        EXPECT_EQ(face(check), ui::SkinColour(1));     // a check box shows its icon instead
        // A non-automatic check box stays as it is when clicked.
        auto* manual = new ui::CSkinButton(&dialog, ui::BS_CHECKBOX);
        manual->resize(100, 30);
        // The buttons are shown before they are sent mouse clicks; the grabs above did not need
        // that.
        dialog.show();
        QTest::mouseClick(manual, Qt::LeftButton);
        EXPECT_FALSE(manual->isChecked());
        // This box was ticked above and toggles by itself, so one click clears it. The manual box
        // gets the same click and does not change.
        QTest::mouseClick(check, Qt::LeftButton);
        EXPECT_FALSE(check->isChecked());
    });
}

// The edit redraws only for a real change of colour or text, which is checked by counting paints
// and by watching the cursor position.
TEST_F(SkinTest, AnEditColourSetToItsValueCausesNoRedrawAndTabSelectsNothing)
{
    OnUi([&] {
        QWidget dialog;
        auto* first = new ui::CSkinEdit(&dialog);
        auto* edit = new ui::CSkinEdit(&dialog);
        // Moved down so that the two fields do not overlap; a covered field could get paints that
        // the counter would take for its own.
        edit->move(0, 40);
        dialog.show();
        dialog.activateWindow();
        // Keyboard focus belongs to the active window, so without this wait the Tab check further
        // down could fail for no reason of the edit's.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ui::ApplySkin(&dialog);
        PaintCounter counter;
        // Installed only after showing and skinning, so the paints of those steps are not counted.
        edit->installEventFilter(&counter);
        // ApplySkin has already set entry 3 for the text and entry 0 for the background, so both
        // calls pass the present values.
        edit->SetTextColor(SkinPalette[3], 0);
        edit->SetBackColor(SkinPalette[0], 0);
        EXPECT_EQ(counter.paints, 0);
        edit->SetTextColor(SkinPalette[9], 0);
        // The count is read without going back to the event loop, so the setter has to repaint at
        // once; a paint that was only queued would still leave 0 here.
        EXPECT_EQ(counter.paints, 1);

        edit->setText("value");
        first->setFocus();
        // Tab follows the order of creation, so it moves from the first field to the second. A
        // plain QLineEdit selects its whole text when it gets the focus this way; this one must
        // not.
        QTest::keyClick(first, Qt::Key_Tab);
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_FALSE(edit->hasSelectedText());
        edit->SetTextIfChanged("value");
        // QLineEdit::setText() moves the cursor to the end. A cursor still at 2 after the next
        // call therefore proves that the equal text was not set again.
        edit->setCursorPosition(2);
        edit->SetTextIfChanged("value");
        EXPECT_EQ(edit->cursorPosition(), 2);
    });
}

TEST_F(SkinTest, ListRowsTakeTheListsColoursWhenInserted)
{
    OnUi([&] {
        QWidget dialog;
        auto* list = new ui::CSkinList(&dialog);
        // Taken before skinning, because the list's own palette no longer holds the system colour
        // afterwards.
        const QColor systemText = list->palette().color(QPalette::Text);
        EXPECT_EQ(list->InsertItem(0, "before"), 0);
        ui::ApplySkin(&dialog);
        EXPECT_EQ(list->InsertItem(1, "after"), 1);
        // A row stores its colours when it is inserted, so the row from before the skin keeps the
        // system text colour while the later one takes entry 3.
        EXPECT_EQ(list->RowText(0), systemText);
        EXPECT_EQ(list->RowText(1), ui::SkinColour(3));
        EXPECT_EQ(list->RowBack(1), ui::SkinColour(0));
        // The list has two rows, so index 5 is refused with -1 and nothing is appended.
        EXPECT_EQ(list->InsertItem(5, "out of range"), -1);
        EXPECT_EQ(list->GetFirstSelectedItem(), -1);
        EXPECT_TRUE(list->SelectItem(1, true));
        EXPECT_EQ(list->GetFirstSelectedItem(), 1);
        EXPECT_TRUE(list->SetItemData(1, 77));
        EXPECT_EQ(list->GetItemData(1), 77u);
        EXPECT_FALSE(list->SetItemData(9, 1));
        // Reading a row that does not exist gives 0, the same as a stored 0, so a caller can't
        // tell the two apart by the value.
        EXPECT_EQ(list->GetItemData(9), 0u);
        EXPECT_FALSE(list->SelectItem(9, false));
    });
}

TEST_F(SkinTest, AComboPaintsItsArrowAndTextInTheSkinsColours)
{
    OnUi([&] {
        QWidget dialog;
        auto* combo = new ui::CSkinComboBox(&dialog);
        combo->resize(150, 26);
        ui::ApplySkin(&dialog);
        // Takes a fresh picture on each call, so it sees the enabled state of that moment. For a
        // width of 150 the arrow area covers columns 133 to 149, and its middle column is 141.
        const auto arrow = [&] {
            const QImage picture = combo->grab().toImage();
            const QRect area = combo->ArrowRect();
            return picture.pixelColor(area.center().x(), 10);
        };
        EXPECT_EQ(arrow(), ui::SkinColour(23));
        EXPECT_EQ(combo->ArrowRect(), QRect(150 - 17, 0, 17, 26));
        // Disabling the combo changes the arrow from entry 23 to entry 1.
        combo->setEnabled(false);
        EXPECT_EQ(arrow(), ui::SkinColour(1));
        // The frame in entry 3 and the field in entry 0.
        const QImage picture = combo->grab().toImage();
        EXPECT_EQ(picture.pixelColor(0, 10), ui::SkinColour(3));
        EXPECT_EQ(picture.pixelColor(5, 3), ui::SkinColour(0));
    });
}

TEST_F(SkinTest, AGroupBoxPlacesItsCaptionGapByItsAlignment)
{
    OnUi([&] {
        struct Case {
            uint32_t style;
            const char* title;
            bool rightAligned;
        };
        // The cases are a left caption, a right caption and an empty one; the empty one shares the
        // left-hand rule and differs only in the width of its gap.
        for (const Case c :
             {Case{0, "Caption", false}, Case{ui::BS_RIGHT, "Caption", true}, Case{0, "", false}}) {
            ui::CSkinGroupBox box(nullptr, c.style);
            box.setTitle(c.title);
            box.resize(200, 100);
            // Makes the box paint itself once before its caption gap is read.
            box.grab();
            const auto [x1, x2] = box.CaptionGap();
            if (c.rightAligned) {
                // The last column of a box 200 wide is 199, so a right-hand caption with a margin
                // of 10 ends at 189. A left-hand one starts at 10 whatever its length.
                EXPECT_EQ(x2, 199 - 10);
            } else {
                EXPECT_EQ(x1, 10);
            }
            // An empty title must leave no gap in the frame: x1 and x2 are then both 10.
            EXPECT_EQ(x2 - x1 == 0, std::string(c.title).empty());
        }
    });
}

}  // namespace
