// The tracker widget handed to a link that reaches a simulated tracker server on
// loopback: the link starts it with its receive thread, its updates reach the
// bar, and the link ends it.
#include <QComboBox>

#include "tests/trackerlink/support/link_fixture.h"
#include "tests/ui/support/ui_fixture.h"
#include "trackerlink/mx_names.h"
#include "ui/controls/skin_edit.h"
#include "ui/tracker/mx_tracker_widget.h"

namespace {

// The widget is handed to the link and not started by the test. TearDown drops the link while the
// widget, the server and the user-interface thread still exist.
class MXTrackerWidgetOnALink : public uitest::UiFixture {
protected:
    MXTrackerWidgetOnALink() { settings.m_LaserTracker.sIPAddress = "127.0.0.1"; }
    void TearDown() override { link.reset(); }

    // Copies the text on the user-interface thread, and gives an empty string when there is no
    // frame. The cast is unchecked, so the id must be that of a CSkinEdit.
    std::string Shown(eMXWidgetControl id)
    {
        std::string text;
        OnUi([&] {
            if (auto* frame = widget.Frame())
                text = static_cast<ui::CSkinEdit*>(frame->Bar()->Control(id))->text().toStdString();
        });
        return text;
    }

    trackerlinktest::cCountingClock linkClock;
    CKeltSettings settings;
    simtracker::cSimTracker tracker;
    simtracker::cSimTrackerServer server{tracker};
    trackerlinktest::cLoopbackOnly sockets;
    ui::cVentrelTrackerWidget widget{&ui, clock, nullptr};
    std::unique_ptr<cMXAPI> link;
};

TEST_F(MXTrackerWidgetOnALink, LivesWithTheLinksConnectionAndShowsItsStep)
{
    ASSERT_TRUE(server.Start());
    // The port is known only once the server has started, so it goes into the settings between the
    // server's start and the link's creation.
    settings.m_LaserTracker.wIPPort = server.Port();
    link = std::make_unique<cMXAPI>(sMXAPIOptions{
        .settings = settings, .clock = linkClock, .socketFactory = sockets.Factory(), .pWidget = &widget});
    ASSERT_EQ(link->Init(), 0u) << link->LastErrorText();
    // The link's step is awaited first, so a later timeout points at the widget and not at the
    // connection.
    ASSERT_TRUE(trackerlinktest::WaitUntil([&] { return link->GetStep() == MX_STEP_READY; }));
    EXPECT_TRUE(Eventually([&] { return widget.Frame() != nullptr && widget.Frame()->isVisible(); }));
    EXPECT_TRUE(Eventually([&] {
        return widget.Frame() != nullptr &&
               widget.Frame()->Bar()->Control(MXW_Status)->property("text").toString().contains("Ready");
    })) << Shown(MXW_Status);
    EXPECT_TRUE(Eventually([&] {
        return static_cast<QComboBox*>(widget.Frame()->Bar()->Control(MXW_Reflectors))->count() > 0;
    }));
    link->Close();
    // Checked without waiting: the widget must have ended by the time the link's Close returns.
    OnUi([&] { EXPECT_FALSE(widget.IsRunning()); });
}

}  // namespace
