// The waiting dialog on the fake clock: what ends the wait, in which order, and
// that it stays hidden until a tick still has to wait.
#include "ui/dialogs/waiting_dialog.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QProgressBar>
#include <QTest>
#include <future>

#include "platform/event.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_button.h"

namespace {

using namespace std::chrono_literals;

// A worker opens the dialog and blocks until it ends, while the test thread moves the fake clock
// and thereby decides how many ticks the dialog gets. What the dialog looked like at its end
// travels back through the worker's future.
class WaitingDialogTest : public uitest::UiFixture {
protected:
    struct sEnded {
        int result = 0;
        bool shown = false;
        int ticks = 0;
    };

    // Opens the dialog from a worker, set up by `prepare`.
    std::future<sEnded> Open(std::function<void(ui::cWaitingDlg&)> prepare)
    {
        // Shared by the worker and the end callback, so the record lives as long as either of them
        // needs it.
        auto ended = std::make_shared<sEnded>();
        return std::async(std::launch::async, [this, prepare, ended] {
            ended->result = ui::OpenKeltDialog(
                ui,
                [&] {
                    // The new dialog is handed to OpenKeltDialog, and the tests do not delete it.
                    auto* dialog = new ui::cWaitingDlg(ui, nullptr, 0);
                    prepare(*dialog);
                    return dialog;
                },
                [ended](ui::CKeltDialog& dialog, int) {
                    // The cast is sound because the factory above creates nothing but a
                    // cWaitingDlg. The fields are copied here because the dialog may be gone by
                    // the time the worker returns.
                    auto& waiting = static_cast<ui::cWaitingDlg&>(dialog);
                    ended->shown = waiting.m_bMayShow;
                    ended->ticks = waiting.m_nTicks;
                });
            return *ended;
        });
    }
    ui::cWaitingDlg* Dialog()
    {
        // Also finds hidden windows, which matters because the dialog exists before it is first
        // shown.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<ui::cWaitingDlg*>(window)) return found;
        return nullptr;
    }
    bool WaitForDialog()
    {
        return Eventually([&] { return Dialog() != nullptr; });
    }
    // One 100 ms tick of the user-interface clock.
    void Tick()
    {
        // The clock moves first and the poll follows on the user-interface thread. A timer that is
        // due fires once, whether this poll or the thread's own loop reaches it, so one call is
        // one tick.
        clock.Advance(100ms);
        OnUi([&] { ui.Timers().Poll(); });
    }
    // Ticks until the wait ended (at most `ticks`); its result.
    sEnded TickUntilEnded(std::future<sEnded>& ended, int ticks)
    {
        // Waiting for 0 s only looks at the state, so the loop stops ticking as soon as the worker
        // has finished.
        for (int i = 0; i < ticks && ended.wait_for(0s) != std::future_status::ready; ++i) Tick();
        // The worker needs a moment of real time to return after the last tick, which the fake
        // clock does not cover, hence the bounded wait.
        EXPECT_EQ(ended.wait_for(kBound), std::future_status::ready);
        return ended.get();
    }
};

TEST_F(WaitingDialogTest, TheChecksEndTheWaitInTheirOrder)
{
    struct sCase {
        const char* name;
        uint8_t done;
        int32_t status;
        int64_t message;
        bool event;
        int result;
    };
    // Each row sets a later source against an earlier one. In the third row message 5 ends the
    // wait with 2 although the event is set; in the last row message 0 decides nothing, so the
    // event is reached and gives 1.
    const sCase cases[] = {
        {"done flag before a failing message", 1, -1, 5, false, 1},
        {"status 0 before a failing message", 0, 0, 5, false, 1},
        {"a failing message before the event", 0, -1, 5, true, 2},
        {"message 1", 0, -1, 1, false, 1},
        {"message 0, then the event", 0, -1, 0, true, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<uint8_t> done{c.done};
        std::atomic<int32_t> status{c.status};
        platform::Event event(platform::ResetMode::Manual, c.event);
        std::future<sEnded> ended = Open([&](ui::cWaitingDlg& dialog) {
            dialog.m_pbDone = &done;
            dialog.m_pnStatus = &status;
            dialog.m_Message = [&] { return c.message; };
            dialog.m_pEvent = &event;
        });
        ASSERT_TRUE(WaitForDialog());
        // A single tick must be enough, since every row holds something that ends the wait at
        // once.
        const sEnded result = TickUntilEnded(ended, 1);
        EXPECT_EQ(result.result, c.result);
        // Ended at the first tick: never shown.
        EXPECT_FALSE(result.shown);
        // The next round looks for a dialog again, so the old one has to be gone first; it also
        // points at this round's local variables.
        EXPECT_TRUE(Eventually([&] { return Dialog() == nullptr; }));
    }
}

TEST_F(WaitingDialogTest, ItShowsAtTheFirstTickThatWaitsAndEndsWhenTheWorkerIsDone)
{
    std::atomic<uint8_t> done{0};
    std::future<sEnded> ended = Open([&](ui::cWaitingDlg& dialog) {
        dialog.m_pbDone = &done;
        dialog.m_strText1 = "Saving";
        dialog.m_bShowProgress = true;
    });
    ASSERT_TRUE(WaitForDialog());
    // Starts as true, so the check below can pass only if the value was really read.
    bool visible = true;
    OnUi([&] { visible = Dialog()->isVisible(); });
    EXPECT_FALSE(visible);
    Tick();
    OnUi([&] {
        visible = Dialog()->isVisible();
        EXPECT_EQ(Dialog()->windowTitle(), "Please wait...");
        EXPECT_TRUE(Dialog()->ProgressBar()->isVisible());
    });
    EXPECT_TRUE(visible);
    // A further tick with the flag still 0 must not end the wait.
    Tick();
    EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout);
    // The dialog notices the flag only at its next tick, which TickUntilEnded supplies.
    done = 1;
    const sEnded result = TickUntilEnded(ended, 1);
    EXPECT_EQ(result.result, 1);
    EXPECT_TRUE(result.shown);
}

TEST_F(WaitingDialogTest, NothingToWaitForTimesOutAtTheFiftiethTick)
{
    testsupport::GlobalLogCapture log;
    // No flag, status, message or event is set, so only the time-out can end this wait.
    std::future<sEnded> ended = Open([](ui::cWaitingDlg&) {});
    ASSERT_TRUE(WaitForDialog());
    // 49 ticks of 100 ms are 4.9 s, one tick short of the limit.
    for (int i = 0; i < 49; ++i) Tick();
    EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout);
    const sEnded result = TickUntilEnded(ended, 1);
    EXPECT_EQ(result.result, 2);
    EXPECT_EQ(result.ticks, 50);
    EXPECT_TRUE(log.HasLine("Error|cWaitingDlg::OnTimer - Time out !"));
}

// The time-out is the last check: an event signalled just before the fiftieth
// tick ends the wait with OK.
TEST_F(WaitingDialogTest, AnEventAtTheFiftiethTickComesBeforeTheTimeOut)
{
    platform::Event event(platform::ResetMode::Manual, false);
    std::future<sEnded> ended = Open([&](ui::cWaitingDlg& dialog) { dialog.m_pEvent = &event; });
    ASSERT_TRUE(WaitForDialog());
    for (int i = 0; i < 49; ++i) Tick();
    EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout);
    event.Set();
    const sEnded result = TickUntilEnded(ended, 1);
    EXPECT_EQ(result.result, 1);
    // The event ends the wait before the fiftieth tick is counted, so the counter stays at 49,
    // whereas the time-out above leaves it at 50.
    EXPECT_EQ(result.ticks, 49);
}

TEST_F(WaitingDialogTest, WithoutTheTimeOutItWaitsOnAndCancelEndsIt)
{
    std::future<sEnded> ended = Open([](ui::cWaitingDlg& dialog) { dialog.m_bTimeOutEnabled = false; });
    ASSERT_TRUE(WaitForDialog());
    // Ten ticks past the usual limit of fifty.
    for (int i = 0; i < 60; ++i) Tick();
    EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout);
    OnUi([&] { QTest::mouseClick(Dialog()->CancelButton(), Qt::LeftButton); });
    ASSERT_EQ(ended.wait_for(kBound), std::future_status::ready);
    // Cancel gives 2, the same result as a time-out or a failing message.
    EXPECT_EQ(ended.get().result, 2);
}

TEST_F(WaitingDialogTest, WhenCancellingIsNotAllowedCancelIsHiddenAndEscapeDoesNothing)
{
    // A status of -1 keeps the dialog waiting, and 0 ends it with 1.
    std::atomic<int32_t> status{-1};
    std::future<sEnded> ended = Open([&](ui::cWaitingDlg& dialog) {
        dialog.m_bCancelAllowed = false;
        dialog.m_pnStatus = &status;
    });
    ASSERT_TRUE(WaitForDialog());
    // Shows the dialog first; a button in a hidden window is never visible, so the check below
    // would prove nothing without this tick.
    Tick();
    OnUi([&] {
        EXPECT_FALSE(Dialog()->CancelButton()->isVisible());
        QTest::keyClick(Dialog(), Qt::Key_Escape);
    });
    // Gives a wrongly accepted Escape the chance to end the wait before the worker is looked at.
    Tick();
    EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout);
    status = 0;
    EXPECT_EQ(TickUntilEnded(ended, 1).result, 1);
}

}  // namespace
