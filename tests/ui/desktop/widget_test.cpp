// The widget framework on the offscreen desktop: widgets started and ended by
// their owners on other threads, updates and timer ticks, the frame's state in
// the registry, opacity, the maximise cycle, snapping and the bounded close.
#include <gmock/gmock.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <future>

#include "foundation/registry_key.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/ui/support/sample_widget.h"
#include "tests/ui/support/ui_fixture.h"

namespace {

using namespace std::chrono_literals;
using uitest::SampleFrame;
using uitest::SampleWidget;

// SetUp spells the same path in two parts, since DeleteSubKey is called on the parent; all three
// literals must change together.
constexpr const char* kKey = "Software\\Halvik\\Kelt\\Service\\SampleWidgetFrame";

class WidgetTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Each test starts without a saved frame.
        platform::RegKey service;
        // A Service key that cannot be opened is not a failure here: the deletion is simply
        // skipped.
        if (service.Open(platform::HKEY_LOCAL_MACHINE, "Software\\Halvik\\Kelt\\Service") == 0)
            service.DeleteSubKey("SampleWidgetFrame");
    }

    // Starts the widget and waits until its frame exists.
    SampleFrame* Start(SampleWidget& widget)
    {
        EXPECT_EQ(widget.Init(nullptr), 0u);
        SampleFrame* frame = nullptr;
        // The assignment inside the condition leaves the last polled frame in `frame`. When the
        // wait runs out, EXPECT only records the failure and the helper still returns, perhaps
        // with null, so callers check the result with ASSERT_NE.
        EXPECT_TRUE(Eventually([&] { return (frame = widget.Frame()) != nullptr && frame->isVisible(); }));
        return frame;
    }
    static std::string Stored(const char* name)
    {
        cRegistryKey key;
        std::string text;
        // When the key cannot be opened the text stays empty. The bounded-close test relies on
        // this to see that nothing has been saved yet.
        if (key.Open(platform::HKEY_LOCAL_MACHINE, kKey, platform::KEY_READ) == 0)
            key.ReadCString(name, text, false);
        return text;
    }
    static uint32_t StoredNumber(const char* name)
    {
        cRegistryKey key;
        // The start value differs from every number the tests expect (0, 1, 20, 60, 100), so a key
        // that cannot be opened never passes for a stored value.
        uint32_t value = 0xFFFFFFFF;
        if (key.Open(platform::HKEY_LOCAL_MACHINE, kKey, platform::KEY_READ) == 0)
            key.ReadDWord(name, value, false);
        return value;
    }
    // ASSERT needs a function returning void, and a failing one leaves only this helper: the
    // calling test goes on with whatever was written so far.
    static void Store(const std::map<std::string, std::string>& texts,
                      const std::map<std::string, uint32_t>& numbers)
    {
        cRegistryKey key;
        ASSERT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, kKey, platform::KEY_WRITE), 0u);
        for (const auto& [name, text] : texts) ASSERT_TRUE(key.WriteCString(name, text, true));
        for (const auto& [name, value] : numbers) ASSERT_TRUE(key.WriteDWord(name, value, true));
    }
    static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(WidgetTest, AWidgetStartedFromAWorkerReceivesUpdatesAndTicksAndSavesItsState)
{
    SampleWidget widget(&ui, platform::SystemClock());
    int data = 0;
    // get() blocks until the worker has finished, so both updates are posted before the test looks
    // at the widget, and the thread that called Init is no longer needed by then.
    std::async(std::launch::async, [&] {
        EXPECT_EQ(widget.Init(&data), 0u);
        EXPECT_TRUE(widget.PostUpdate(1, 42));
        EXPECT_TRUE(widget.PostUpdate(2, 0));
    }).get();
    EXPECT_EQ(widget.DataSource(), &data);
    using Updates = std::vector<std::pair<uint64_t, int64_t>>;
    // Init may return before the frame exists, hence the null check first. The comparison covers
    // the order of the updates as well as their values.
    EXPECT_TRUE(Eventually([&] {
        return widget.Frame() && widget.Frame()->Bar()->updates == Updates{{1, 42}, {2, 0}};
    }));

    // The 200 ms refresh timer runs on the fake clock.
    int ticks = -1;
    // Starting from -1 tells a lambda that never ran from a real count of 0. The counter is read
    // through OnUi because the bar belongs to the user-interface thread.
    OnUi([&] { ticks = widget.Frame()->Bar()->ticks; });
    EXPECT_EQ(ticks, 0);
    clock.Advance(199ms);
    OnUi([&] {
        // Polling by hand makes the timers look at the clock at 199 ms. Without it, a count of 0
        // might only mean that nobody had looked yet.
        ui.Timers().Poll();
        ticks = widget.Frame()->Bar()->ticks;
    });
    EXPECT_EQ(ticks, 0);
    // 199 + 1 = 200 ms, exactly one period, so the first tick must fall on the boundary and not
    // after it.
    clock.Advance(1ms);
    EXPECT_TRUE(Eventually([&] { return widget.Frame()->Bar()->ticks == 1; }));

    QPoint position;
    // Read before Close, because the saved text can only be compared with a position taken while
    // the frame still exists.
    OnUi([&] { position = widget.Frame()->pos(); });
    // Close runs on a different worker from the one that called Init: starting and ending a widget
    // are not tied to one thread.
    std::async(std::launch::async, [&] { EXPECT_EQ(widget.Close(), 0u); }).get();
    EXPECT_FALSE(widget.IsRunning());
    EXPECT_EQ(Stored("Position"), std::to_string(position.x()) + "," + std::to_string(position.y()));
    EXPECT_EQ(Stored("Size"), "320,120");
    EXPECT_EQ(StoredNumber("AlwaysVisible"), 1u);
    EXPECT_EQ(StoredNumber("FrameState"), 0u);
    EXPECT_EQ(StoredNumber("Opacity"), 100u);
}

TEST_F(WidgetTest, WithNothingStoredAWidgetOpensAtTheBottomRightTopMostAndOpaque)
{
    SampleWidget widget(&ui, platform::SystemClock());
    SampleFrame* frame = Start(widget);
    ASSERT_NE(frame, nullptr);
    OnUi([&] {
        // The window (its frame included) touches the work area's bottom-right corner.
        EXPECT_EQ(frame->frameGeometry().bottomRight(), WorkArea().bottomRight());
        // size() leaves out the window's frame, while frameGeometry() above includes it.
        EXPECT_EQ(frame->size(), QSize(320, 120));
        EXPECT_TRUE(frame->IsTopMost());
        EXPECT_FALSE(frame->IsLayered());
        EXPECT_EQ(frame->windowOpacity(), 1.0);
        EXPECT_EQ(frame->m_nCurrentState, 0);
    });
}

TEST_F(WidgetTest, TheStoredStateIsReadBackWithCommasOrSemicolons)
{
    // Both rows hold the same numbers and differ only in the separator, so one set of expectations
    // serves both.
    const std::pair<std::string, std::string> stored[] = {{"200;150", "300;130"}, {"200,150", "300,130"}};
    for (const auto& [position, size] : stored) {
        SCOPED_TRACE(position);
        Store({{"Position", position}, {"Size", size}},
              {{"AlwaysVisible", 0}, {"FrameState", 0}, {"Opacity", 60}});
        SampleWidget widget(&ui, platform::SystemClock());
        widget.sizes[0] = {320, 120, 200, 100, 600, 400};
        SampleFrame* frame = Start(widget);
        ASSERT_NE(frame, nullptr);
        OnUi([&] {
            EXPECT_EQ(frame->pos(), QPoint(200, 150));
            // 300 by 130 differs from the 320 by 120 a widget opens with when nothing is stored,
            // so this size can only come from the registry.
            EXPECT_EQ(frame->size(), QSize(300, 130));
            EXPECT_FALSE(frame->IsTopMost());
            // 60 percent of 255 is 153.
            EXPECT_EQ(frame->Alpha(), 153);
        });
        // Close has to come before the reads below, since the state is saved as the widget ends.
        EXPECT_EQ(widget.Close(), 0u);
        // Saving writes commas whichever separator was read, so "200;150" comes back as "200,150".
        EXPECT_EQ(Stored("Position"), "200,150");
        EXPECT_EQ(Stored("Size"), "300,130");
        EXPECT_EQ(StoredNumber("Opacity"), 60u);
    }
}

TEST_F(WidgetTest, StoredOpacityOutside20To100IsClampedAndMissingSizesUseTheStatesRow)
{
    // The percentage is clamped before it becomes an alpha: 10 and 0 rise to 20, giving 255 * 20 /
    // 100 = 51, and 150 falls to 100, giving 255.
    const std::pair<uint32_t, int32_t> cases[] = {{10, 51}, {100, 255}, {150, 255}, {0, 51}};
    for (const auto& [opacity, expectedAlpha] : cases) {
        SCOPED_TRACE(opacity);
        // A plain copy for the lambda below, because C++17 does not let a lambda capture a
        // structured binding.
        const int32_t alpha = expectedAlpha;
        // A state without a row falls back to state 0.
        Store({{"Position", "100,100"}, {"Size", "0,0"}}, {{"Opacity", opacity}, {"FrameState", 7}});
        SampleWidget widget(&ui, platform::SystemClock());
        SampleFrame* frame = Start(widget);
        ASSERT_NE(frame, nullptr);
        OnUi([&] {
            EXPECT_EQ(frame->Alpha(), alpha);
            // Full opacity needs no layered window, so only an alpha below 255 makes the frame
            // layered.
            EXPECT_EQ(frame->IsLayered(), alpha != 255);
            EXPECT_EQ(frame->m_nCurrentState, 0);
            // The stored "0,0" counts as no size, so the frame takes the one from the row of state
            // 0.
            EXPECT_EQ(frame->size(), QSize(320, 120));
        });
        widget.Close();
        // The clamped value is what gets saved: a stored 10 is replaced by 20 and a stored 150 by
        // 100.
        EXPECT_EQ(StoredNumber("Opacity"), alpha == 255 ? 100u : 20u);
    }
}

TEST_F(WidgetTest, TheSystemMenuSetsOpacityAndTheAlwaysVisibleSwitch)
{
    SampleWidget widget(&ui, platform::SystemClock());
    SampleFrame* frame = Start(widget);
    ASSERT_NE(frame, nullptr);
    OnUi([&] {
        // Commands 0x610 to 0x650 stand for 20 to 100 percent in steps of 20. 0x63F has the same
        // effect as 0x630, so the low four bits do not count. It also has to stay last: it leaves
        // the frame at 60 percent, which the IsLayered check after the loop needs.
        const std::pair<uint32_t, int32_t> cases[] = {{0x610, 51},  {0x620, 102}, {0x630, 153},
                                                      {0x640, 204}, {0x650, 255}, {0x63F, 153}};
        for (const auto& [command, alpha] : cases) {
            frame->OnSysCommand(command);
            EXPECT_EQ(frame->Alpha(), alpha) << command;
            // One alpha step is 1/255, about 0.0039. The tolerance is about half of that, so it
            // absorbs rounding but not a neighbouring alpha.
            EXPECT_NEAR(frame->windowOpacity(), alpha / 255.0, 0.002);
            int checked = 0;
            for (QAction* item : frame->OpacityMenu()->actions())
                if (item->isChecked())
                    checked += item->text() == QString("%1 %").arg(frame->m_nOpacity) ? 1 : 100;
            EXPECT_EQ(checked, 1) << command;
        }
        EXPECT_TRUE(frame->IsLayered());
        frame->OnSysCommand(0x650);
        EXPECT_FALSE(frame->IsLayered());
        // The same command switches both ways: the first call clears top-most and the second sets
        // it again.
        frame->OnSysCommand(0x600);
        EXPECT_FALSE(frame->IsTopMost());
        EXPECT_FALSE(frame->m_bAlwaysVisible);
        frame->OnSysCommand(0x600);
        EXPECT_TRUE(frame->IsTopMost());
        // Opacity refused when the frame does not allow it.
        frame->m_bOpacityAllowed = false;
        // The earlier 0x650 left the frame at 100 percent, so a refused 40 must leave both the
        // alpha and the percentage as they were.
        EXPECT_FALSE(frame->SetOpacity(40));
        EXPECT_EQ(frame->Alpha(), 255);
        EXPECT_EQ(frame->m_nOpacity, 100);
    });
}

TEST_F(WidgetTest, MaximiseCyclesTheSizeTableAndMinimiseRestoresTheSize)
{
    SampleWidget widget(&ui, platform::SystemClock());
    widget.sizes[2] = {400, 200, 400, 200, 400, 200};
    widget.sizes[3] = {200, 60, 200, 60, 200, 60};
    SampleFrame* frame = Start(widget);
    ASSERT_NE(frame, nullptr);
    OnUi([&] {
        // Maximise steps from state 0 to 2, then 3, then back to 0. State 1 is passed over because
        // it is the minimised one.
        const std::pair<int32_t, QSize> cycle[] = {{2, {400, 200}}, {3, {200, 60}}, {0, {320, 120}}};
        for (const auto& [state, size] : cycle) {
            frame->OnSysCommand(ui::SC_MAXIMIZE);
            EXPECT_EQ(frame->m_nCurrentState, state);
            EXPECT_EQ(frame->size(), size) << state;
        }
        // The loop ended in state 0, so this moves to state 2. Minimising then has a state other
        // than 0 to remember, and restore must bring back 2 with its 400 by 200 size.
        frame->OnSysCommand(ui::SC_MAXIMIZE);
        frame->OnSysCommand(ui::SC_MINIMIZE);
        EXPECT_EQ(frame->m_nCurrentState, 1);
        EXPECT_EQ(frame->m_nPreviousState, 2);
        frame->OnSysCommand(ui::SC_RESTORE);
        EXPECT_EQ(frame->m_nCurrentState, 2);
        EXPECT_EQ(frame->size(), QSize(400, 200));
        // The close box keeps the widget open.
        frame->close();
        EXPECT_TRUE(frame->isVisible());
    });
}

TEST_F(WidgetTest, AWindowDraggedNearAScreenEdgeDocksThere)
{
    SampleWidget widget(&ui, platform::SystemClock());
    SampleFrame* frame = Start(widget);
    ASSERT_NE(frame, nullptr);
    const QRect screen = QRect(QPoint(0, 0), WorkArea().size());
    // 10 pixels from the left edge is near enough to dock: x becomes 0 while y keeps its 200.
    OnUi([&] { frame->move(10, 200); });
    EXPECT_TRUE(Eventually([&] { return frame->pos() == QPoint(0, 200); }));
    int width = 0;
    // The width includes the window's frame, because it is the outer border that must touch the
    // right edge.
    OnUi([&] { width = frame->frameGeometry().width(); });
    // This leaves a gap of 12 pixels on the right, which docking must close.
    OnUi([&] { frame->move(screen.width() - width - 12, 200); });
    EXPECT_TRUE(Eventually([&] { return frame->pos() == QPoint(screen.width() - width, 200); }));
    // 100 pixels from the left is too far to dock, so the window stays where it was put.
    OnUi([&] { frame->move(100, 200); });
    EXPECT_TRUE(Eventually([&] { return frame->pos() == QPoint(100, 200); }));
    OnUi([&] { EXPECT_EQ(frame->m_ptPosition, (ui::sPosition{100, 200})); });
}

TEST_F(WidgetTest, InitTwiceStartsOneWidgetAndClosingAStoppedWidgetDoesNothing)
{
    SampleWidget widget(&ui, platform::SystemClock());
    // Closing before any Init reports success, as there is nothing to end.
    EXPECT_EQ(widget.Close(), 0u);
    ASSERT_NE(Start(widget), nullptr);
    ui::cWidgetThread* first = widget.Thread();
    EXPECT_EQ(widget.Init(nullptr), 0u);
    // The second Init also returns 0, so only the unchanged thread pointer and the frame count
    // below show that it started nothing.
    EXPECT_EQ(widget.Thread(), first);
    int frames = 0;
    OnUi([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            frames += dynamic_cast<SampleFrame*>(window) ? 1 : 0;
    });
    EXPECT_EQ(frames, 1);
}

TEST_F(WidgetTest, WithoutADesktopAWidgetCannotStart)
{
    testsupport::GlobalLogCapture log;
    SampleWidget widget(nullptr, platform::SystemClock());
    // Without a desktop there is no thread to run the widget on, so Init returns an error code
    // instead of 0.
    EXPECT_EQ(widget.Init(nullptr), 0x25145E00u);
    EXPECT_FALSE(widget.IsRunning());
    // MatchesRegex must match the whole text, so exactly one line may be logged; the pattern
    // accepts any number in the parentheses.
    EXPECT_THAT(log.Text(),
                ::testing::MatchesRegex("Error\\|cWidget::Init\\([0-9]+\\) - m_pThread -> NULL\n"));
}

TEST_F(WidgetTest, CloseWaitsBoundedAndLogsAWidgetThatDoesNotEnd)
{
    testsupport::GlobalLogCapture log;
    // The owner's clock is separate from the fixture's `clock`, so the bounded wait in Close runs
    // on fake time.
    platform::FakeClock ownerClock;
    SampleWidget widget(&ui, ownerClock);
    ASSERT_NE(Start(widget), nullptr);
    // The user-interface thread is busy: the widget cannot end now.
    std::promise<void> release;
    // The posted function holds its own copy of the shared future, so it does not depend on this
    // local variable.
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(ui.Post([released] { released.wait(); }));
    // Close returns 0 even when its wait runs out, and the widget counts as stopped although its
    // frame still exists. Only the log tells this case from a normal close.
    EXPECT_EQ(widget.Close(), 0u);
    EXPECT_FALSE(widget.IsRunning());
    EXPECT_THAT(log.Text(),
                ::testing::HasSubstr("Error|cWidget::Close - the widget did not end within 5000 ms"));
    // Saving happens on the user-interface thread, which is still blocked, so nothing can be
    // stored yet.
    EXPECT_EQ(Stored("Position"), "");
    // It ends on its own once the thread is free, saving its state.
    release.set_value();
    EXPECT_TRUE(Eventually([] { return uitest::Shown<SampleFrame>() == nullptr; }));
    EXPECT_NE(Stored("Position"), "");
}

TEST_F(WidgetTest, WhenTheDesktopEndsFirstItsWidgetsEndAndSaveTheirState)
{
    SampleWidget widget(&ui, platform::SystemClock());
    ASSERT_NE(Start(widget), nullptr);
    ui.Quit();
    // Join returns once the desktop's thread has ended, so the state must be stored by then and
    // the next check needs no waiting.
    ui.Join();
    EXPECT_NE(Stored("Position"), "");
    EXPECT_EQ(widget.Close(), 0u);
    // With the desktop gone an update has no receiver, and the caller learns this from the result.
    EXPECT_FALSE(widget.PostUpdate(1, 0));
}

}  // namespace
