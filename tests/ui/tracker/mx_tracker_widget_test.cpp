// The tracker widget's window: the link's updates redraw its bar, and the
// operator's clicks on its controls reach the link.
#include "ui/tracker/mx_tracker_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "tests/trackers/mx_recorded_widget_source.h"
#include "tests/ui/support/ui_fixture.h"
#include "trackerlink/mx_names.h"
#include "ui/controls/skin_edit.h"

namespace {

using trackerstest::sSent;

// Every test begins with a started widget and a visible frame. The link's fields and the controls
// are used inside OnUi, on the thread where the bar works.
class MXTrackerWidget : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        ASSERT_EQ(widget.Start(link), 0u);
        ASSERT_TRUE(Eventually([&] { return widget.Frame() != nullptr && widget.Frame()->isVisible(); }));
    }
    void TearDown() override { widget.Close(); }

    // The control of the running bar (user-interface thread).
    template <class T>
    T* Control(eMXWidgetControl id)
    {
        // Gives null when the control isn't a T. The tests use the result unchecked, so T has to
        // match the control behind the id.
        return dynamic_cast<T*>(widget.Frame()->Bar()->Control(id));
    }
    // isHidden tells whether the control itself was hidden, so the answer doesn't depend on the
    // window being on the screen.
    bool Shown(eMXWidgetControl id) { return !Control<QWidget>(id)->isHidden(); }
    void Click(eMXWidgetControl id) { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }
    // Posts the updates through the widget, as the link's receive thread does,
    // and waits until the bar has handled them.
    void Update(std::initializer_list<eMXWidgetUpdate> updates)
    {
        for (eMXWidgetUpdate what : updates) widget.PostUpdate(what);
        // The empty call is sent after the posted updates and returns once the user-interface
        // thread has run it. The wait relies on that thread taking its work in order.
        OnUi([] {});
    }
    // The operator picks the next item of a list with the keyboard.
    void PickNext(eMXWidgetControl id) { QTest::keyClick(Control<QComboBox>(id), Qt::Key_Down); }

    // Declared before the widget, so it outlives the widget that reads it.
    trackerstest::cRecordedWidgetSource link;
    ui::cVentrelTrackerWidget widget{&ui, clock, nullptr};
};

TEST_F(MXTrackerWidget, TheLinkUpdatesRedrawItsLists)
{
    OnUi([&] { EXPECT_EQ(widget.Frame()->windowTitle(), "Ventrel Tracker"); });
    Update({MX_WU_ReflectorListComplete, MX_WU_CurrentReflector, MX_WU_StatusText, MX_WU_StepMachineRan});
    OnUi([&] {
        auto* reflectors = Control<QComboBox>(MXW_Reflectors);
        ASSERT_EQ(reflectors->count(), 2);
        EXPECT_EQ(reflectors->itemText(0), "CCR 1.5in");
        EXPECT_EQ(reflectors->currentIndex(), 1);
        EXPECT_TRUE(reflectors->isEnabled());
        EXPECT_EQ(Control<ui::CSkinEdit>(MXW_Status)->text(), "Step=2 (Ready)");
        EXPECT_EQ(Control<ui::CSkinEdit>(MXW_CommandResult)->text(), "OnGetReflectorAnswer OK");
        auto* modes = Control<QComboBox>(MXW_MeasurementModes);
        EXPECT_EQ(modes->count(), 2);
        // Each item carries its profile number as data, which differs from its index: the item at
        // index 1 is profile 2.
        EXPECT_EQ(modes->itemData(1).toInt(), 2);
        EXPECT_FALSE(Control<QComboBox>(MXW_TipAdapters)->isEnabled());
        // Neither of the two listed reflectors has this number, so the next update must clear the
        // selection and not leave the old one standing.
        link.currentReflector = 9;
    });
    Update({MX_WU_CurrentReflector});
    OnUi([&] { EXPECT_EQ(Control<QComboBox>(MXW_Reflectors)->currentIndex(), -1); });
}

TEST_F(MXTrackerWidget, APendingCommandHidesTheCommandButtonsUntilItCompletes)
{
    OnUi([&] {
        EXPECT_TRUE(Shown(MXW_BirthBath));
        // Changing the link alone redraws nothing; the bar looks at it again when the next update
        // arrives.
        link.pending = true;
    });
    Update({MX_WU_StepMachineRan});
    OnUi([&] {
        EXPECT_FALSE(Shown(MXW_BirthBath));
        EXPECT_FALSE(Shown(MXW_Initialize));
        EXPECT_FALSE(Control<QComboBox>(MXW_MeasurementModes)->isEnabled());
        // The click buttons aren't affected by a pending command. The mode list stays in view but
        // is disabled, while the command buttons are hidden.
        EXPECT_TRUE(Shown(MXW_LeftClick));
        link.pending = false;
    });
    Update({MX_WU_CommandCompleted});
    OnUi([&] {
        EXPECT_TRUE(Shown(MXW_BirthBath));
        EXPECT_TRUE(Shown(MXW_Initialize));
    });
}

TEST_F(MXTrackerWidget, ClickingTheCommandButtonsSendsTheirCommands)
{
    OnUi([&] {
        Click(MXW_Initialize);
        Click(MXW_BirthBath);
        // An entry holds the command number, an optional value and a flag. Comparing the whole
        // list also proves the order of the clicks and that nothing else was sent.
        EXPECT_EQ(link.sent, (std::vector<sSent>{{7, std::nullopt, false}, {54, std::nullopt, false}}));
    });
}

TEST_F(MXTrackerWidget, PickingAModeShowsTheMeasureButtonsItAllows)
{
    Update({MX_WU_ReflectorListComplete, MX_WU_CurrentReflector});
    OnUi([&] {
        EXPECT_FALSE(Shown(MXW_MeasureStationary));
        // The list starts with nothing selected, so the first Down goes from index -1 to 0, which
        // is profile 1; the second goes from 0 to 1, which is profile 2.
        PickNext(MXW_MeasurementModes);  // profile 1: stationary
        EXPECT_EQ(link.profiles, std::vector<int32_t>{1});
        EXPECT_TRUE(Shown(MXW_MeasureStationary));
        EXPECT_FALSE(Shown(MXW_StartContinuous));
        Click(MXW_MeasureStationary);
        // Stops the test before back() is called on an empty list, which would be undefined.
        ASSERT_FALSE(link.sent.empty());
        EXPECT_EQ(link.sent.back(), (sSent{49, std::nullopt, false}));
        PickNext(MXW_MeasurementModes);  // profile 2: no measuring
        EXPECT_FALSE(Shown(MXW_MeasureStationary));
        EXPECT_FALSE(Shown(MXW_StartContinuous));
        EXPECT_FALSE(Shown(MXW_StopMeasurement));
    });
}

TEST_F(MXTrackerWidget, PickingAReflectorSelectsItOnTheTracker)
{
    Update({MX_WU_ReflectorListComplete});
    OnUi([&] {
        PickNext(MXW_Reflectors);
        // Exactly one entry is expected: filling the list must not send a selection, only the
        // operator's pick does.
        EXPECT_EQ(link.sent, (std::vector<sSent>{{40, 3, true}}));
    });
}

TEST_F(MXTrackerWidget, TheClickButtonsQueueButtonRecordsAndTheCheckBoxSwitchesRealTimePositions)
{
    OnUi([&] {
        Click(MXW_MiddleClick);
        // Clicks go into the link's record queue and not into `sent`. The middle button sets byte
        // 1 of the data and leaves byte 0 clear.
        ASSERT_EQ(link.pushed.size(), 1u);
        EXPECT_EQ(link.pushed[0].lKind, 0);
        EXPECT_EQ(link.pushed[0].data[1], std::byte{1});
        EXPECT_EQ(link.pushed[0].data[0], std::byte{0});
        // One click must record `true`, so the box has to start unchecked.
        QTest::mouseClick(Control<QCheckBox>(MXW_DisplayRTPos), Qt::LeftButton);
        EXPECT_EQ(link.displayRTPos, std::vector<bool>{true});
    });
}

TEST_F(MXTrackerWidget, TheCloseBoxEndsTheWidget)
{
    // Closing the frame ends the widget without a call to Close. The later Close, and the one in
    // TearDown, therefore meet a widget that has already ended and must still return 0.
    OnUi([&] { widget.Frame()->close(); });
    EXPECT_TRUE(Eventually([&] { return !widget.IsRunning(); }));
    EXPECT_EQ(widget.Close(), 0u);
}

// Uses no fixture, as the case is a widget without a user-interface thread: Start must return an
// error code and leave nothing running.
TEST(MXTrackerWidgetWithoutDesktop, NeverStarts)
{
    platform::FakeClock clock;
    trackerstest::cRecordedWidgetSource link;
    ui::cVentrelTrackerWidget widget(nullptr, clock, nullptr);
    EXPECT_NE(widget.Start(link), 0u);
    EXPECT_FALSE(widget.IsRunning());
}

}  // namespace
