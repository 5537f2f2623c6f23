#include "platform/io/fd_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/windows/windows.h"

namespace platform {
namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe()
    {
        if (fds[0] >= 0) close(fds[0]);
        close(fds[1]);
    }
    void Write() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
};

TEST(FdWatcher, ReadinessSetsTheEventOncePerWatch)
{
    Pipe pipe;
    Event ready(ResetMode::Auto);
    ASSERT_TRUE(FdWatcher::Instance().WatchToEvent(pipe.fds[0], FdReady::Read, ready));
    EXPECT_EQ(ready.Wait(0), kWaitTimeout) << "nothing to read yet";
    pipe.Write();
    EXPECT_EQ(ready.Wait(10000), 0u);
    // Still readable, but the watch was used up.
    EXPECT_EQ(ready.Wait(0), kWaitTimeout);
    ASSERT_TRUE(FdWatcher::Instance().WatchToEvent(pipe.fds[0], FdReady::Read, ready));
    EXPECT_EQ(ready.Wait(10000), 0u);
    FdWatcher::Instance().Unwatch(pipe.fds[0]);
}

// A paused watch runs no callback however ready its descriptor is; the next Watch
// arms it again.
TEST(FdWatcher, APausedWatchRunsNoCallbackUntilWatchedAgain)
{
    Pipe paused, marker;
    Event pausedReady(ResetMode::Auto), markerReady(ResetMode::Auto);
    ASSERT_TRUE(FdWatcher::Instance().WatchToEvent(paused.fds[0], FdReady::Read, pausedReady));
    FdWatcher::Instance().Pause(paused.fds[0]);
    paused.Write();
    // Readiness comes in order: once the later one has run, the paused one would have.
    ASSERT_TRUE(FdWatcher::Instance().WatchToEvent(marker.fds[0], FdReady::Read, markerReady));
    marker.Write();
    ASSERT_EQ(markerReady.Wait(10000), 0u);
    EXPECT_EQ(pausedReady.Wait(0), kWaitTimeout);
    ASSERT_TRUE(FdWatcher::Instance().WatchToEvent(paused.fds[0], FdReady::Read, pausedReady));
    EXPECT_EQ(pausedReady.Wait(10000), 0u);
    FdWatcher::Instance().Unwatch(paused.fds[0]);
    FdWatcher::Instance().Unwatch(marker.fds[0]);
}

TEST(FdWatcher, UnwatchAlsoDropsAWatchThatTheRunningCallbackRenewed)
{
    for (int round = 0; round < 20; ++round) {
        auto pipe = std::make_unique<Pipe>();
        pipe->Write();  // always readable: the callback runs again and again
        const int fd = pipe->fds[0];
        std::atomic<int> runs{0};
        Event ran(ResetMode::Manual);
        std::function<void()> renew = [&] {
            ++runs;
            ran.Set();
            FdWatcher::Instance().Watch(fd, FdReady::Read, renew);
        };
        ASSERT_TRUE(FdWatcher::Instance().Watch(fd, FdReady::Read, renew));
        ASSERT_EQ(ran.Wait(10000), 0u);
        FdWatcher::Instance().Unwatch(fd);
        const int after = runs;
        pipe.reset();  // closes the descriptor; a new one may get its number

        Pipe next;
        next.Write();
        Event ready(ResetMode::Auto);
        ASSERT_TRUE(FdWatcher::Instance().WatchToEvent(next.fds[0], FdReady::Read, ready))
            << "round " << round;
        EXPECT_EQ(ready.Wait(10000), 0u);
        FdWatcher::Instance().Unwatch(next.fds[0]);
        EXPECT_EQ(runs.load(), after) << "no callback after Unwatch";
    }
}

// A call that must not return while a watcher callback runs, since that callback
// may still use what the caller frees next (a test's message clock).
struct sAwaitCase {
    const char* name;
    void (*call)();
};

void PrintTo(const sAwaitCase& awaitCase, std::ostream* out)
{
    *out << awaitCase.name;
}

class FdWatcherAwait : public ::testing::TestWithParam<sAwaitCase> {};

TEST_P(FdWatcherAwait, ReturnsOnlyOnceTheRunningCallbackHasReturned)
{
    Pipe pipe;
    Event started(ResetMode::Manual), release(ResetMode::Manual);
    std::atomic<bool> callbackDone{false};
    ASSERT_TRUE(FdWatcher::Instance().Watch(pipe.fds[0], FdReady::Read, [&] {
        started.Set();
        release.Wait(10000);
        callbackDone = true;
    }));
    pipe.Write();
    ASSERT_EQ(started.Wait(10000), 0u);

    Event returned(ResetMode::Manual);
    std::atomic<bool> doneAtReturn{false};
    std::thread caller([&] {
        GetParam().call();
        doneAtReturn = callbackDone.load();
        returned.Set();
    });
    // Without the wait the call comes back at once; with it, it cannot before the
    // callback is let go, so this bound only sets how long the test takes.
    EXPECT_EQ(returned.Wait(200), kWaitTimeout) << "returned while the callback ran";
    release.Set();
    EXPECT_EQ(returned.Wait(10000), 0u);
    caller.join();
    EXPECT_TRUE(doneAtReturn);
    FdWatcher::Instance().Unwatch(pipe.fds[0]);
}

INSTANTIATE_TEST_SUITE_P(Calls, FdWatcherAwait,
                         ::testing::Values(sAwaitCase{"AwaitRunningCallback",
                                                      [] { FdWatcher::Instance().AwaitRunningCallback(); }},
                                           sAwaitCase{"SetMessageClock",
                                                      [] { SetMessageClock(MessageClock()); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
