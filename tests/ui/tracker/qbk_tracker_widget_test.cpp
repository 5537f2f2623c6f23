// The QBK tracker widget's window: its two pages, the refresh on the fake
// clock, the close box, F2, the parameter edit and the mover it forgets when it
// closes.
#include "ui/tracker/qbk_tracker_widget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/trackers/qbk/qbk_recorded_widget_source.h"
#include "tests/ui/support/ui_fixture.h"
#include "trackers/qbk/qbk_widget_mover.h"
#include "ui/controls/skin_edit.h"

namespace {

using namespace std::chrono_literals;

// Init both opens the window and makes `tracker` the process-wide mover, which stays registered
// until Close. TearDown closes the widget so that the next test doesn't find an old pointer there.
class QBKTrackerWidget : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // These values are set before Init so that the pages find them when they are first filled;
        // the parameter edit is later expected to read "2.5".
        tracker.selectedProfile = 1;
        tracker.parameter = 2.5;
        ASSERT_EQ(widget.Init(tracker), 0u);
        ASSERT_TRUE(Eventually([&] { return widget.Frame() != nullptr && widget.Frame()->isVisible(); }));
    }
    void TearDown() override { widget.Close(); }

    template <class T>
    T* Control(int32_t id)
    {
        return dynamic_cast<T*>(widget.Frame()->Bar()->Control(id));
    }
    bool Shown(int32_t id) { return !Control<QWidget>(id)->isHidden(); }
    void Click(int32_t id) { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }
    // The pointer leaves the Use callback only to be compared with the address of `tracker` or
    // with null. It must not be dereferenced out here, outside the callback.
    IQBKWidgetSource* ProcessMover()
    {
        return QBKWidgetMover().Use([](IQBKWidgetSource* mover) { return mover; });
    }

    trackerstest::cRecordedQBKSource tracker;
    ui::cVentrelTrackerQBKWidget widget{&ui, clock, nullptr};
};

TEST_F(QBKTrackerWidget, StartsOnTheMainPageWithAFixedSizeAndRefreshesOnTheClock)
{
    OnUi([&] {
        auto* frame = widget.Frame();
        EXPECT_EQ(frame->windowTitle(), "Ventrel Tracker");
        // Equal smallest and largest sizes leave the operator no room to resize the window in
        // either state.
        for (int32_t state : {0, 2}) {
            const auto& sizes = frame->m_StateSizes.at(state);
            EXPECT_EQ(sizes.cx, 740);
            EXPECT_EQ(sizes.cy, 220);
            EXPECT_EQ(sizes.minCx, 740);
            EXPECT_EQ(sizes.maxCx, 740);
            EXPECT_EQ(sizes.minCy, 220);
            EXPECT_EQ(sizes.maxCy, 220);
        }
        EXPECT_TRUE(Shown(QBKW_Targets));
        EXPECT_TRUE(Shown(QBKW_Start));
        EXPECT_FALSE(Shown(QBKW_Profiles));
        EXPECT_EQ(Control<QComboBox>(QBKW_Accuracy)->count(), 3);
        EXPECT_EQ(ProcessMover(), &tracker);
        // Nothing on the page changes yet; the new status is picked up by the refresh timer.
        tracker.status = 1;
    });
    clock.Advance(200ms);
    EXPECT_TRUE(Eventually([&] {
        // The fake clock moves only through Advance, so each look also polls the timers.
        // Eventually runs this on the user-interface thread, which keeps the refresh on the bar's
        // own thread.
        ui.Timers().Poll();
        return !Shown(QBKW_Start) && Shown(QBKW_Stop) && !Control<QWidget>(QBKW_Targets)->isEnabled();
    }));

    OnUi([&] {
        // The clock isn't advanced again, so the Start button that returns with the main page must
        // come from the page change reading the status itself.
        tracker.status = 0;
        Click(QBKW_Settings);
        EXPECT_TRUE(Shown(QBKW_Profiles));
        EXPECT_TRUE(Shown(QBKW_ProfileParameter));
        EXPECT_FALSE(Shown(QBKW_Targets));
        EXPECT_FALSE(Shown(QBKW_Start));
        Click(QBKW_Main);
        EXPECT_TRUE(Shown(QBKW_Start));
        EXPECT_FALSE(Shown(QBKW_Profiles));
    });
}

TEST_F(QBKTrackerWidget, AFractionalParameterIsShownWithoutBeingWrittenBackAndATypedOneKeepsItsFraction)
{
    OnUi([&] {
        Click(QBKW_Settings);
        auto* edit = Control<QLineEdit>(QBKW_ProfileParameter);
        EXPECT_EQ(edit->text(), "2.5");
        // Filling the edit from the tracker must not count as typing, or opening the page would
        // write the value back.
        EXPECT_TRUE(tracker.parameterWrites.empty());
        edit->selectAll();
        // The first key replaces the selected "2.5", and the text then grows through "7", "7." and
        // "7.2" to "7.25". Writes may occur on the way, so only the last one is compared.
        QTest::keyClicks(edit, "7.25");
        ASSERT_FALSE(tracker.parameterWrites.empty());
        EXPECT_EQ(tracker.parameterWrites.back(), 7.25);
        tracker.parameterWrites.clear();
        // A selected profile with a new value redraws the edit; nothing goes back.
        tracker.parameter = 0.125;
        // Moves to the next profile, which makes the bar read the parameter again.
        QTest::keyClick(Control<QComboBox>(QBKW_Profiles), Qt::Key_Down);
        EXPECT_EQ(edit->text(), "0.125");
        EXPECT_TRUE(tracker.parameterWrites.empty());
    });
}

TEST_F(QBKTrackerWidget, TheCloseBoxMinimisesAndTheWidgetKeepsRunning)
{
    // Unlike the other tracker widget, whose close box ends it, this one must stay running and
    // keep its mover registered.
    OnUi([&] { widget.Frame()->close(); });
    EXPECT_TRUE(Eventually([&] { return widget.Frame()->isMinimized(); }));
    EXPECT_TRUE(widget.IsRunning());
    EXPECT_EQ(ProcessMover(), &tracker);
}

TEST_F(QBKTrackerWidget, F2OnTheWindowRunsTheShownMeasuringCommand)
{
    OnUi([&] {
        // The key goes to the frame and not to a control. Start is the button shown for the
        // tracker's initial status, so F2 must run StartMeasurement, and only once.
        QTest::keyClick(widget.Frame(), Qt::Key_F2);
        EXPECT_EQ(tracker.commands, std::vector<std::string>{"StartMeasurement"});
    });
}

TEST_F(QBKTrackerWidget, ClosingTheWidgetClearsTheProcessWideMover)
{
    // Shows that the mover was registered, so the null after Close is a real change.
    EXPECT_EQ(ProcessMover(), &tracker);
    EXPECT_EQ(widget.Close(), 0u);
    EXPECT_FALSE(widget.IsRunning());
    EXPECT_EQ(ProcessMover(), nullptr);
}

}  // namespace
