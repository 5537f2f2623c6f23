// The tracker widget's bar: its controls where the template puts them, the
// status, lists and command result following the bar's size, and a failed start
// shown in a box that nobody waits for.
#include <QTest>
#include <stdexcept>

#include "foundation/error_raising.h"
#include "foundation/translation/trans_engine.h"
#include "platform/desktop/message_box.h"
#include "tests/trackers/mx_recorded_widget_source.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/helpers/control_id.h"
#include "ui/helpers/dialog_units.h"
#include "ui/tracker/mx_tracker_bar_layout.h"
#include "ui/tracker/mx_tracker_widget.h"

namespace {

// Both ways of showing a box land in one list, in call order; `waited` is true for Show and false
// for Notify. Neither blocks, so a test can't hang on a box.
class NoticeRecordingBox : public ui::IMessageBox {
public:
    struct sNotice {
        std::string text, caption;
        uint32_t flags;
        bool waited;
    };
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        notices.push_back({text, caption, flags, true});
        return 1;
    }
    void Notify(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        notices.push_back({text, caption, flags, false});
    }
    std::vector<sNotice> notices;
};

// A link whose state read fails while the bar starts.
class FailingWidgetSource : public trackerstest::cRecordedWidgetSource {
public:
    // `raised` is looked at first, so a test that wants the plain exception must leave it false.
    // With both flags false the read succeeds and the bar starts normally.
    bool IsCommandPending() const override
    {
        if (raised) RaiseError("GetCommandPending -> 0x5");
        if (unknown) throw std::runtime_error("bad state");
        return false;
    }
    bool raised = false;
    bool unknown = false;
};

// SetUp starts only the user-interface thread. Each test calls Start itself, which leaves it time
// to set the link's flags first.
class MXTrackerBar : public uitest::UiFixture {
protected:
    void Start()
    {
        ASSERT_EQ(widget.Start(link), 0u);
        ASSERT_TRUE(Eventually([&] { return widget.Frame() != nullptr && widget.Frame()->isVisible(); }));
    }
    void TearDown() override { widget.Close(); }

    // The template's rectangle for a control, converted to pixels with the running bar's own base
    // units. An id that the table doesn't list gives a null rectangle.
    QRect Template(int32_t id) const
    {
        for (const ui::sMXBarPlace& place : ui::MXBarPlaces())
            if (place.nId == id)
                return ui::DialogUnitsToPixels(place.units, widget.Frame()->Bar()->BaseUnits());
        return {};
    }
    QRect Placed(int32_t id) const { return ui::GetDlgItem(widget.Frame()->Bar(), id)->geometry(); }

    // The box and the link are declared before the widget that uses them, so they are destroyed
    // after it.
    NoticeRecordingBox box;
    FailingWidgetSource link;
    ui::cVentrelTrackerWidget widget{&ui, clock, &box};
};

TEST_F(MXTrackerBar, TheStatusListsAndCommandResultFollowTheBarsSize)
{
    Start();
    OnUi([&] {
        ui::cVentrelTrackerWidgetDialog* bar = widget.Frame()->Bar();
        const QSize units =
            ui::DialogUnitsToPixels(QRect(QPoint(0, 0), ui::kMXBarUnits), bar->BaseUnits()).size();
        // The second size is narrower but taller than the first. The expected places are computed
        // from the template each time, so a layout that added up changes from one resize to the
        // next would fail here.
        for (const QSize size : {QSize(800, 300), QSize(500, 420)}) {
            SCOPED_TRACE(size.width());
            bar->resize(size);
            const int wider = size.width() - units.width();
            const int taller = size.height() - units.height();
            // These controls keep their left, top and bottom edges; only the right edge moves. A
            // bar 40 pixels wider than the template makes them 40 pixels wider, and a narrower bar
            // shrinks them, as `wider` is then negative.
            for (const int32_t id : {MXW_Status, MXW_Reflectors, MXW_MeasurementModes, MXW_TipAdapters})
                EXPECT_EQ(Placed(id), Template(id).adjusted(0, 0, wider, 0)) << id;
            // The command result alone also takes up the change in height.
            EXPECT_EQ(Placed(MXW_CommandResult), Template(MXW_CommandResult).adjusted(0, 0, wider, taller));
            for (const int32_t id : {int32_t{MXW_BirthBath}, int32_t{MXW_DisplayRTPos},
                                     int32_t{MXW_RightClick}, ui::kMXLabelStatus, ui::kMXLabelCommandResult})
                EXPECT_EQ(Placed(id), Template(id)) << id;
        }
    });
}

TEST_F(MXTrackerBar, AFailedStartIsShownInAWarningBoxThatNobodyWaitsFor)
{
    struct Case {
        bool raised;
        std::string text;
    };
    // An error raised through RaiseError is shown with its own text. Any other exception is shown
    // as the general text 10003, so "bad state" must not appear in the box.
    const Case cases[] = {
        {true, "GetCommandPending -> 0x5"},
        {false, GlobalTransEngine().GetString(10003)},
    };
    // Both cases use the same widget, so it must be able to start again after Close. Clearing the
    // notices makes the count of one hold for each case by itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        box.notices.clear();
        link.raised = c.raised;
        link.unknown = !c.raised;
        // Start still expects a result of 0 and a visible frame: the failed state read is reported
        // through the box and doesn't stop the window. The notice must have been recorded by the
        // time the frame is visible.
        Start();
        ASSERT_EQ(box.notices.size(), 1u);
        EXPECT_EQ(box.notices[0].text, c.text);
        EXPECT_EQ(box.notices[0].caption, "KeltService");
        EXPECT_EQ(box.notices[0].flags, platform::MB_ICONEXCLAMATION | platform::MB_SETFOREGROUND);
        EXPECT_FALSE(box.notices[0].waited);
        EXPECT_EQ(widget.Close(), 0u);
    }
}

}  // namespace
