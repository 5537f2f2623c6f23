// The user-interface thread: work handed over from other threads, modal boxes
// waited for from any thread, quitting, and timers on the fake clock.
#include "platform/desktop/qt/ui_thread.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tests/ui/support/ui_fixture.h"

namespace {

using namespace std::chrono_literals;

using UiThreadTest = uitest::UiFixture;

TEST_F(UiThreadTest, PostedWorkRunsThereInOrderAndSendWaitsForIt)
{
    // A plain vector is enough: only the user-interface thread writes to it, and this thread reads
    // it after Send has returned.
    std::vector<int> order;
    std::atomic<bool> onUiThread = true;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(ui.Post([&, i] {
            // Once false it stays false, so a single piece of work on a wrong thread is enough to
            // fail the test.
            onUiThread = onUiThread && ui.IsUserInterfaceThread();
            order.push_back(i);
        }));
    // Sent after the five posts, so it runs behind them; when it returns, all six entries are
    // there.
    ASSERT_TRUE(ui.Send([&] { order.push_back(5); }));
    EXPECT_THAT(order, ::testing::ElementsAre(0, 1, 2, 3, 4, 5));
    EXPECT_TRUE(onUiThread);
    EXPECT_FALSE(ui.IsUserInterfaceThread());
}

TEST_F(UiThreadTest, AModalOpenedFromAWorkerBlocksItUntilAnswered)
{
    platform::IDesktop::Answer answer;
    std::atomic<bool> returned = false;
    std::future<int> worker = std::async(std::launch::async, [&] {
        // RunModal calls the opener with a function that delivers the answer, and the opener
        // returns the work that closes the box. The last argument, 2, is the result if the thread
        // quits first.
        const int result = ui.RunModal(
            [&](platform::IDesktop::Answer give) -> platform::IDesktop::Work {
                answer = std::move(give);
                return [] {};
            },
            2);
        returned = true;
        return result;
    });
    ASSERT_TRUE(Eventually([&] { return static_cast<bool>(answer); }));
    // The box is open but unanswered, so the worker must still be inside RunModal.
    EXPECT_FALSE(returned);
    ASSERT_TRUE(ui.Send([&] {
        answer(6);
        answer(7);  // the first answer counts
    }));
    ASSERT_EQ(worker.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(worker.get(), 6);
}

TEST_F(UiThreadTest, QuitClosesAnOpenBoxAndReleasesItsWorkerWithTheQuitAnswer)
{
    std::atomic<bool> opened = false;
    std::atomic<bool> closed = false;
    std::future<int> worker = std::async(std::launch::async, [&] {
        // The opener ignores the answer function, so nothing but the quit can end this wait.
        return ui.RunModal(
            [&](const platform::IDesktop::Answer&) -> platform::IDesktop::Work {
                opened = true;
                return [&] { closed = true; };
            },
            2);
    });
    ASSERT_TRUE(Eventually([&] { return opened.load(); }));
    ui.Quit();
    ASSERT_EQ(worker.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(worker.get(), 2);
    EXPECT_TRUE(closed);
    // Once the thread has ended, Post and Send refuse work by returning false, and RunModal
    // returns its quit answer, so a late caller is never left waiting.
    ui.Join();
    EXPECT_FALSE(ui.Post([] {}));
    EXPECT_FALSE(ui.Send([] {}));
    EXPECT_EQ(
        ui.RunModal([](const platform::IDesktop::Answer&) { return platform::IDesktop::Work([] {}); }, 2), 2);
}

TEST_F(UiThreadTest, ANestedModalLoopEndsOnQuitAndPassesTheQuitOn)
{
    std::atomic<bool> opened = false;
    std::promise<int> nested;
    std::atomic<bool> ranAfterwards = false;
    // Here RunModal is called on the user-interface thread itself. It can't block that thread, so
    // it has to run a loop of its own inside the posted work, and the quit must end both that loop
    // and the one around it.
    ASSERT_TRUE(ui.Post([&] {
        nested.set_value(ui.RunModal(
            [&](const platform::IDesktop::Answer&) -> platform::IDesktop::Work {
                opened = true;
                return [] {};
            },
            2));
        // A box opened after the quit does not wait.
        const int again = ui.RunModal(
            [](const platform::IDesktop::Answer&) -> platform::IDesktop::Work { return [] {}; }, 2);
        ranAfterwards = again == 2;
    }));
    ASSERT_TRUE(Eventually([&] { return opened.load(); }));
    ui.Quit();
    // The future may be taken after the value was set, because the promise keeps it.
    std::future<int> result = nested.get_future();
    ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(result.get(), 2);
    // The loop around the box ended too: the thread ends.
    std::future<void> joined = std::async(std::launch::async, [&] { ui.Join(); });
    ASSERT_EQ(joined.wait_for(kBound), std::future_status::ready);
    EXPECT_TRUE(ranAfterwards);
    EXPECT_FALSE(ui.IsRunning());
}

TEST_F(UiThreadTest, EndHandlersRunOnTheThreadWhenItEnds)
{
    std::atomic<bool> onUiThread = false;
    int removed = 0;
    ASSERT_TRUE(ui.Send([&] {
        // The address only serves as a key, by which RemoveEndHandler finds the entry again.
        ui.AddEndHandler(&onUiThread, [&] { onUiThread = ui.IsUserInterfaceThread(); });
        ui.AddEndHandler(&removed, [&] { ++removed; });
        ui.RemoveEndHandler(&removed);
    }));
    ui.Quit();
    // Only after the join is it certain that the handlers have run, and that the plain counter can
    // be read from this thread.
    ui.Join();
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(removed, 0);
}

TEST_F(UiThreadTest, TimersTickOnTheFakeClock)
{
    int ticks = 0;
    // The pair of owner and number identifies the timer, and KillTimer below needs the same pair.
    // The period is 200 ms.
    ASSERT_TRUE(ui.Send([&] { ui.SetTimer(this, 0x750, 200, [&] { ++ticks; }); }));
    // Polls and copies the count in one piece of work on the user-interface thread, so the
    // returned number belongs to exactly this poll.
    const auto poll = [&] {
        int count = 0;
        EXPECT_TRUE(ui.Send([&] {
            ui.Timers().Poll();
            count = ticks;
        }));
        return count;
    };
    clock.Advance(199ms);
    EXPECT_EQ(poll(), 0);
    clock.Advance(1ms);
    EXPECT_EQ(poll(), 1);
    // The clock has not moved since the last poll, so polling again must not fire the timer a
    // second time.
    EXPECT_EQ(poll(), 1);
    // A timer that fell behind fires once.
    clock.Advance(1000ms);
    // 1000 ms are five periods, yet the count goes only from 1 to 2; the missed ticks are not made
    // up.
    EXPECT_EQ(poll(), 2);
    // The loop polls by itself too.
    clock.Advance(200ms);
    EXPECT_TRUE(Eventually([&] { return ticks == 3; }));
    ASSERT_TRUE(ui.Send([&] { ui.KillTimer(this, 0x750); }));
    clock.Advance(200ms);
    // A full period has passed since the timer was removed, and the count stays at 3.
    EXPECT_EQ(poll(), 3);
}

}  // namespace
