// Windows, posted and sent messages and timers inside one process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/process/process_info.h"
#include "platform/win32_error.h"
#include "platform/windows/windows.h"
#include "tests/platform/message_clock_scope.h"
#include "tests/platform/pump_thread.h"

namespace platform {
namespace {

// The defaulted comparison lets a test hold a whole list of messages against an expected one, so a
// missing, extra or reordered message shows up in a single EXPECT_EQ.
struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Received&) const = default;
};

// A window of the test thread that records what reaches its procedure.
class WindowMessagesTest : public testing::Test {
protected:
    // The procedure captures the fixture by pointer, so these windows must be gone before
    // `received` is. TearDown sees to that, because it runs before the fixture's members are
    // destroyed.
    HWND MakeWindow(std::string_view title = "test window")
    {
        const HWND hwnd =
            CreateWindow(title, [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                received.push_back({message, wParam, lParam});
                // Twice wParam, so that a sender can tell by the result that this procedure ran: a
                // send with wParam 21 gives 42.
                return static_cast<LRESULT>(wParam) * 2;
            });
        EXPECT_NE(hwnd, kNoWindow);
        windows.push_back(hwnd);
        return hwnd;
    }
    void TearDown() override
    {
        // A test may already have destroyed a window on this list, so the result is not checked.
        for (const HWND hwnd : windows) DestroyWindow(hwnd);
        MSG msg;
        // Empties the queue of the thread, a leftover quit message included, so that the next test
        // on this thread starts without this one's messages.
        while (PeekMessage(msg, PM_REMOVE)) {
        }
    }
    // Hands out every waiting message; returns how many there were.
    int Pump()
    {
        int count = 0;
        MSG msg;
        while (PeekMessage(msg, PM_REMOVE)) {
            DispatchMessage(msg);
            ++count;
        }
        return count;
    }

    FakeClock clock;
    // Declared after `clock`, so it is built from a finished clock and destroyed before that
    // clock.
    testsupport::MessageClockScope clockScope{clock};
    std::vector<Received> received;
    std::vector<HWND> windows;
};

using testsupport::PumpThread;

TEST_F(WindowMessagesTest, PostedMessagesArriveInOrderThenQuitThenTimers)
{
    const HWND hwnd = MakeWindow();
    // The timer is due before anything is posted and still comes out last, which shows that the
    // order goes by the kind of message and not by time.
    ASSERT_TRUE(SetTimer(hwnd, 7, 100));
    clock.Advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 1, 10));
    ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, 2, 20));
    PostQuitMessage(3);

    // The messages are taken out but not dispatched, so they are collected here and the window's
    // procedure sees none of them.
    std::vector<Received> order;
    MSG msg;
    while (PeekMessage(msg, PM_REMOVE)) order.push_back({msg.message, msg.wParam, msg.lParam});
    EXPECT_EQ(order, (std::vector<Received>{
                         {WM_USER, 1, 10}, {WM_USER + 1, 2, 20}, {WM_QUIT, 3, 0}, {WM_TIMER, 7, 0}}));
}

TEST_F(WindowMessagesTest, PeekWithoutRemovingLeavesTheMessage)
{
    const HWND hwnd = MakeWindow();
    PostMessage(hwnd, WM_USER, 5, 0);
    MSG msg;
    // If this look had removed the message, the next line would find nothing. The third look
    // proves that there was one message and not two.
    ASSERT_TRUE(PeekMessage(msg, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(msg, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(PeekMessage(msg, PM_REMOVE));
}

TEST_F(WindowMessagesTest, GetMessageReturnsFalseForQuitWithItsExitCode)
{
    PostQuitMessage(42);
    MSG msg;
    // False is the sign to leave a message loop, yet the message is still filled in, so the exit
    // code can be read from wParam.
    EXPECT_FALSE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 42u);
}

TEST_F(WindowMessagesTest, SendToAWindowOfTheCallingThreadCallsItsProcedureAtOnce)
{
    const HWND hwnd = MakeWindow();
    const HWND other = MakeWindow("other");
    // This window answers with the handle that GetMessageSender gives while its procedure runs, so
    // the test can read that value as the result of the send.
    const HWND probe =
        CreateWindow("probe", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return GetMessageSender(); });
    windows.push_back(probe);
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 21, 0), 42);
    EXPECT_EQ(received, (std::vector<Received>{{WM_USER, 21, 0}}));
    EXPECT_EQ(SendMessage(probe, WM_USER, 0, 0), hwnd) << "the sending thread's oldest window";
    // The windows were made in the order hwnd, other, probe. With the first one gone, `other` is
    // the oldest left and becomes the sender.
    DestroyWindow(hwnd);
    EXPECT_EQ(SendMessage(probe, WM_USER, 0, 0), other);
}

TEST_F(WindowMessagesTest, SendsToAMissingWindowFailWith1400)
{
    const HWND gone = MakeWindow();
    ASSERT_TRUE(DestroyWindow(gone));
    // The window is already gone, so TearDown has nothing to destroy for this test.
    windows.clear();
    for (const HWND target : {kNoWindow, gone}) {
        // Starts at -1 so that the check for 0 below proves that the failed call wrote the result.
        LRESULT result = -1;
        EXPECT_FALSE(SendMessageTimeout(target, WM_USER, 0, 0, SMTO_NORMAL, 1000, &result));
        EXPECT_EQ(GetLastError(), kErrorInvalidWindowHandle);
        EXPECT_EQ(result, 0);
    }
    EXPECT_FALSE(PostMessage(gone, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), kErrorInvalidWindowHandle);
}

TEST_F(WindowMessagesTest, SendAcrossThreadsRunsTheProcedureOnTheOwnerThread)
{
    // Written on the pump thread and read on the test thread, hence atomic.
    std::atomic<uint32_t> ranOn{0};
    PumpThread pump([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        ranOn = CurrentThreadId();
        if (message != WM_COPYDATA) return static_cast<LRESULT>(wParam + 1);
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
        // Puts each field in its own decimal places: dwData 3 gives 3000, the five bytes of
        // "hello" give 5 and the leading 'h' gives 100, together 3105.
        return static_cast<LRESULT>(data->dwData) * 1000 + data->cbData +
               (static_cast<const char*>(data->lpData)[0] == 'h' ? 100 : 0);
    });
    EXPECT_EQ(SendMessage(pump.Window(), WM_USER, 41, 0), 42);
    EXPECT_EQ(ranOn.load(), pump.ThreadId());

    const std::string text = "hello";
    CopyDataStruct data{3, static_cast<uint32_t>(text.size()), text.data()};
    EXPECT_EQ(SendMessage(pump.Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 3105);
}

// A copy-data send that timed out still reaches the window with its own bytes,
// while the sending thread goes on sending: no later send writes over them.
TEST_F(WindowMessagesTest, ATimedOutCopyDataKeepsItsBytesWhileTheSenderSendsMore)
{
    Event entered(ResetMode::Manual), gate(ResetMode::Manual);
    std::vector<std::string> seen;  // on the pump thread, read after the pump ends
    PumpThread pump([&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != WM_COPYDATA) return 0;
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
        // Only the first copy-data message finds the list empty and waits at the gate. The later
        // ones pass straight through.
        if (seen.empty()) {
            entered.Set();
            gate.Wait();  // the sender times out and sends again meanwhile
        }
        seen.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
        return 1;
    });
    // Takes the text by value, so each call has its own buffer, which it can spoil before it
    // returns.
    const auto send = [&](std::string text, uint32_t timeoutMs) {
        CopyDataStruct data{0, static_cast<uint32_t>(text.size()), text.data()};
        LRESULT result = 0;
        const bool sent = SendMessageTimeout(pump.Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                             SMTO_NORMAL, timeoutMs, &result);
        // If the window read the sender's buffer instead of a copy, `seen` would hold '#'
        // characters in place of the text.
        text.assign(text.size(), '#');  // the sender's bytes change once it returns
        return sent;
    };
    EXPECT_FALSE(send("first message", 100));
    // Makes sure that the pump is inside the first message before the second is sent, so the
    // second has to wait behind it and times out as well.
    entered.Wait();
    EXPECT_FALSE(send("second", 100));
    gate.Set();
    // This send waits for its answer without a limit. Messages are handled in order, so once it
    // returns the two earlier ones are in `seen` too.
    EXPECT_TRUE(send("third", kInfinite));
    EXPECT_EQ(seen, (std::vector<std::string>{"first message", "second", "third"}));
}

// Shared copy data reaches a window of another thread, of the calling thread and a
// window that timed out, with its bytes alive after the sender let them go.
TEST_F(WindowMessagesTest, SharedCopyDataOutlivesItsSender)
{
    // Copies just the characters, without a closing zero, so the length must travel separately, as
    // in 10 for "kept alive".
    const auto shared = [](const std::string& text) {
        auto bytes = std::make_shared_for_overwrite<uint8_t[]>(text.size());
        std::memcpy(bytes.get(), text.data(), text.size());
        return std::shared_ptr<const uint8_t[]>(std::move(bytes));
    };
    const auto text = [](LPARAM lParam) {
        const auto* data = reinterpret_cast<const CopyDataStruct*>(lParam);
        return std::to_string(data->dwData) + ":" +
               std::string(static_cast<const char*>(data->lpData), data->cbData);
    };
    Event entered(ResetMode::Manual), gate(ResetMode::Manual);
    std::vector<std::string> seen;  // on the pump thread, read after the pump ends
    PumpThread pump([&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != WM_COPYDATA) return 0;
        if (seen.empty()) {
            entered.Set();
            gate.Wait();  // the sender times out and lets its bytes go meanwhile
        }
        seen.push_back(text(lParam));
        return 7;
    });
    LRESULT result = 0;
    // The block is held here by a temporary alone. After this statement the test owns no
    // reference, so the bytes the pump reads later must be kept alive by the sending side.
    EXPECT_FALSE(
        SendSharedCopyDataTimeout(pump.Window(), 0, 1, shared("kept alive"), 10, SMTO_NORMAL, 100, &result));
    EXPECT_EQ(GetLastError(), kErrorTimeout);
    // The send may time out before the pump has taken the message, so wait until the procedure has
    // begun and then let it go on.
    entered.Wait();
    gate.Set();
    EXPECT_TRUE(
        SendSharedCopyDataTimeout(pump.Window(), 0, 2, shared("second"), 6, SMTO_NORMAL, kInfinite, &result));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"1:kept alive", "2:second"}));

    std::string mine;
    const HWND own = CreateWindow("own", [&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        // This window lives until TearDown, when it gets WM_DESTROY and `mine` no longer exists.
        // Testing the message first keeps that late call away from the captured variables.
        if (message == WM_COPYDATA) mine = text(lParam);
        return 3;
    });
    windows.push_back(own);
    // The window belongs to the calling thread, so `mine` is set on this same thread and can be
    // read right after the call.
    EXPECT_TRUE(SendSharedCopyDataTimeout(own, 0, 4, shared("here"), 4, SMTO_NORMAL, kInfinite, &result));
    EXPECT_EQ(result, 3);
    EXPECT_EQ(mine, "4:here");
    // A null block with a length of 1 is refused as a bad parameter, although the window itself
    // exists.
    EXPECT_FALSE(SendSharedCopyDataTimeout(own, 0, 0, nullptr, 1, SMTO_NORMAL, kInfinite, &result));
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST_F(WindowMessagesTest, ThreadsThatSendToEachOtherDoNotDeadlock)
{
    const HWND mine = MakeWindow();
    PumpThread pump([&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        // Calls back into the test thread, which is blocked sending to us.
        if (message == WM_USER) return SendMessage(mine, WM_USER + 1, wParam, 0) + 1;
        return 0;
    });
    // The pump sends 10 back to `mine`, whose procedure returns 20, and adds 1, which makes 21.
    // This works because a thread blocked in a send still runs its procedures for sends that come
    // in.
    EXPECT_EQ(SendMessage(pump.Window(), WM_USER, 10, 0), 21);
    EXPECT_EQ(received, (std::vector<Received>{{WM_USER + 1, 10, 0}}));
}

TEST_F(WindowMessagesTest, SendToAThreadThatDoesNotPumpTimesOutWith1460)
{
    Event quit(ResetMode::Manual);
    Event ready(ResetMode::Manual);
    // Written by the idle thread before it sets `ready` and read here after the wait, so the event
    // orders the two accesses.
    HWND hwnd = kNoWindow;
    std::thread idle([&] {
        hwnd = CreateWindow("idle", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
        ready.Set();
        quit.Wait();
    });
    ready.Wait();
    LRESULT result = -1;
    // Nothing in this test advances the clock, so the 2000 ms measured below come from the waiting
    // send itself.
    const uint32_t before = clock.TickCount();
    EXPECT_FALSE(SendMessageTimeout(hwnd, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 2000, &result));
    EXPECT_EQ(GetLastError(), kErrorTimeout);
    EXPECT_EQ(clock.TickCount() - before, 2000u);
    // The idle thread waits for this event, so it must be set before the join. The checks above
    // are EXPECT and not ASSERT, because an early return would destroy a thread that is still
    // joinable and end the program.
    quit.Set();
    idle.join();
    EXPECT_FALSE(IsWindow(hwnd)) << "a thread's windows end with it";
}

TEST_F(WindowMessagesTest, DestroyingAWindowFailsItsWaitingSendsAndDropsItsMessages)
{
    Event ready(ResetMode::Manual), sending(ResetMode::Manual);
    HWND hwnd = kNoWindow;
    std::atomic<uint32_t> status{0};
    std::thread owner([&] {
        hwnd = CreateWindow("doomed", DefWindowProc);
        // The owner does not look at its queue before the window is destroyed, so this message is
        // still waiting at that moment.
        PostMessage(hwnd, WM_USER, 0, 0);
        ready.Set();
        sending.Wait();
        // The other thread's send is queued now, or will find the window gone.
        DestroyWindow(hwnd);
        MSG msg;
        EXPECT_FALSE(PeekMessage(msg, PM_REMOVE)) << "the posted message went with the window";
    });
    ready.Wait();
    std::thread sender([&] {
        LRESULT result;
        // Set just before the send, so the window may be destroyed before or after the send is
        // queued. Both orders must end in the same error.
        sending.Set();
        SendMessageTimeout(hwnd, WM_USER, 0, 0, SMTO_NORMAL, kInfinite, &result);
        // Read on the thread that made the send, and kept for the check that follows the joins.
        status = GetLastError();
    });
    sender.join();
    owner.join();
    EXPECT_EQ(status.load(), kErrorInvalidWindowHandle);
}

TEST_F(WindowMessagesTest, OnlyTheOwnerThreadDestroysAWindowAndWmDestroyReachesIt)
{
    const HWND hwnd = MakeWindow();
    std::thread([&] {
        EXPECT_FALSE(DestroyWindow(hwnd));
        EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    }).join();
    EXPECT_TRUE(DestroyWindow(hwnd));
    // Exactly one record: the refused attempt from the other thread did not reach the procedure.
    EXPECT_EQ(received, (std::vector<Received>{{WM_DESTROY, 0, 0}}));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowMessagesTest, ThreadMessagesReachTheThreadWithoutAWindow)
{
    // Without a window the message goes to the queue of the calling thread.
    PostMessage(kNoWindow, WM_APP, 1, 2);
    MSG msg;
    ASSERT_TRUE(PeekMessage(msg, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, kNoWindow);
    EXPECT_EQ(msg.message, WM_APP);
    // There is no procedure to call for such a message, so dispatching it gives 0.
    EXPECT_EQ(DispatchMessage(msg), 0);

    ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), WM_APP + 1, 3, 4));
    ASSERT_TRUE(PeekMessage(msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP + 1);

    uint32_t ended = 0;
    // The join makes the id readable here and ensures that its thread has ended before the post.
    std::thread([&] { ended = CurrentThreadId(); }).join();
    EXPECT_FALSE(PostThreadMessage(ended, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), kErrorInvalidThreadId);
    EXPECT_FALSE(PostMessage(kNoWindow, WM_COPYDATA, 0, 0)) << "copy data is only ever sent";
}

TEST_F(WindowMessagesTest, TimersFireOnTheMessageClockOncePerPeriod)
{
    const HWND hwnd = MakeWindow();
    // The timer is due at 1000 ms: nothing comes at 0 or 999, and one message at 1000.
    ASSERT_TRUE(SetTimer(hwnd, 1296, 1000));
    EXPECT_EQ(Pump(), 0);
    clock.Advance(std::chrono::milliseconds(999));
    EXPECT_EQ(Pump(), 0);
    clock.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(received.back(), (Received{WM_TIMER, 1296, 0}));

    // A late pump sees one WM_TIMER, not one per missed period; the period then restarts.
    clock.Advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(Pump(), 1);
    clock.Advance(std::chrono::milliseconds(999));
    EXPECT_EQ(Pump(), 0);

    // GetMessage waits for the next timer: the fake clock moves to it.
    const uint32_t before = clock.TickCount();
    MSG msg;
    ASSERT_TRUE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_TIMER);
    // The late pump restarted the period and 999 ms of it have passed, so 1 ms is left to wait.
    EXPECT_EQ(clock.TickCount() - before, 1u);

    ASSERT_TRUE(KillTimer(hwnd, 1296));
    // The second call finds no timer with this id any more and says so.
    EXPECT_FALSE(KillTimer(hwnd, 1296));
    clock.Advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(Pump(), 0);
}

TEST_F(WindowMessagesTest, SettingATimerAgainRestartsItsPeriod)
{
    const HWND hwnd = MakeWindow();
    SetTimer(hwnd, 1, 1000);
    clock.Advance(std::chrono::milliseconds(800));
    // Replaces the timer that was due at 1000 ms with one due at 800 + 500 = 1300 ms. If the old
    // one were still there, the pump at 1299 ms would see it.
    SetTimer(hwnd, 1, 500);
    clock.Advance(std::chrono::milliseconds(499));
    EXPECT_EQ(Pump(), 0);
    clock.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(Pump(), 1);
    // A timer needs a window to belong to.
    EXPECT_FALSE(SetTimer(kNoWindow, 1, 10));
}

TEST_F(WindowMessagesTest, MsgWaitReturnsEventsFirstThenInputThenTimeOut)
{
    const HWND hwnd = MakeWindow();
    Event stop(ResetMode::Manual);
    Event* events[] = {&stop};
    MSG msg;
    PeekMessage(msg, PM_REMOVE);  // nothing new since this look

    const uint32_t before = clock.TickCount();
    EXPECT_EQ(MsgWaitForMultipleObjects(events, 300), kWaitTimeout);
    EXPECT_EQ(clock.TickCount() - before, 300u);

    PostMessage(hwnd, WM_USER, 0, 0);
    // The input result counts on from the events: with one event its index is 1, with an empty
    // list it is 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(events, kInfinite), kWaitInput(1));
    stop.Set();
    // The posted message is still in the queue, but the event that is set wins and gives its own
    // index, 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(events, kInfinite), 0u);
    // The event is manual-reset and would otherwise end the waits below at once.
    stop.Reset();
    Pump();

    SetTimer(hwnd, 9, 250);
    EXPECT_EQ(Pump(), 0);
    // The clock is not advanced by hand here, so the wait itself has to carry it the 250 ms to the
    // timer.
    EXPECT_EQ(MsgWaitForMultipleObjects(events, kInfinite), kWaitInput(1)) << "a due timer is input";
    EXPECT_EQ(Pump(), 1);
}

TEST_F(WindowMessagesTest, MsgWaitWakesForASendFromAnotherThread)
{
    const HWND hwnd = MakeWindow();
    MSG msg;
    PeekMessage(msg, PM_REMOVE);
    std::thread sender([&] { SendMessage(hwnd, WM_USER, 4, 0); });
    EXPECT_EQ(MsgWaitForMultipleObjects({}, kInfinite), kWaitInput(0));
    // The sender stays blocked until this thread handles its message, so joining before this call
    // would hang.
    PeekMessage(msg, PM_REMOVE);  // handles the sent message
    sender.join();
    EXPECT_EQ(received, (std::vector<Received>{{WM_USER, 4, 0}}));
}

TEST_F(WindowMessagesTest, TitlesAreFoundWithoutRegardToCase)
{
    const HWND hwnd = MakeWindow("KELT_SERVICEMESSAGEWINDOW");
    EXPECT_EQ(FindWindow("kelt_serviceMessageWindow"), hwnd);
    // The search ignores case, but the title is kept as it was given.
    EXPECT_EQ(GetWindowText(hwnd), "KELT_SERVICEMESSAGEWINDOW");
    ASSERT_TRUE(SetWindowText(hwnd, "renamed"));
    EXPECT_EQ(FindWindow("KELT_SERVICEMESSAGEWINDOW"), kNoWindow);
    EXPECT_EQ(FindWindow("RENAMED"), hwnd);
    EXPECT_EQ(GetWindowThreadId(hwnd), CurrentThreadId());
}

}  // namespace
}  // namespace platform
