/*
 * Tests the life of a cThread: creation, start hook, body, stop and end. ScriptedThread lets each
 * test supply the hook and the body, and counts the calls. Events hold the worker at a known
 * point, so the order of steps doesn't depend on timing. Tests of timeouts use a fake clock, which
 * the waits of cThread move forward themselves, so long timeouts cost no real time.
 */
#include "foundation/thread.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gmock/gmock.h>

#include "foundation/result_codes.h"
#include "platform/win32_error.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using platform::kInfinite;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t kLongWait = 20000;  // real-clock bound for waits that end early

// A thread whose hooks and body are set by the test.
class ScriptedThread : public cThread {
public:
    explicit ScriptedThread(platform::Clock& clock = platform::SystemClock()) : cThread("Scripted", clock) {}
    // The worker uses the members of this class, so it must have ended before they are destroyed;
    // the base destructor would run too late. The wait has no limit, so a test whose body ignores
    // the stop event has to release it first.
    ~ScriptedThread() override { Stop(kInfinite, true); }

    // Set these before Create: the worker reads them without a lock.
    std::function<bool()> onInitialize = [] { return true; };
    // By default the body runs until asked to stop.
    std::function<uint32_t(platform::Event& stop)> run = [](platform::Event& stop) {
        stop.Wait();
        return 0u;
    };
    std::atomic<int> runCalls{0};
    std::atomic<int> uninitializeCalls{0};
    platform::Event uninitialized{platform::ResetMode::Manual};

    bool OnInitialize() override { return onInitialize(); }
    uint32_t Run() override
    {
        ++runCalls;
        return run(m_hStopEvent);
    }
    bool OnUninitialize() override
    {
        ++uninitializeCalls;
        // Set only after the body has returned, so a test can wait for that without calling Stop.
        uninitialized.Set();
        return true;
    }

    platform::Event& StopEvent() { return m_hStopEvent; }
    uint32_t ThreadId() const { return m_dwThreadID; }
    void* Argument() const { return m_pArgument; }
};

std::string KernelThreadName(uint32_t threadId)
{
    // Linux keeps the name of each thread here, under its kernel thread id. If there is no such
    // thread, the result is empty.
    std::ifstream comm("/proc/self/task/" + std::to_string(threadId) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(ThreadTest, StopOnANeverCreatedThreadReturnsAtOnceAndLeavesTheStopEvent)
{
    testsupport::GlobalLogCapture log;
    ScriptedThread thread;
    EXPECT_EQ(thread.Stop(1000, true), 0u);
    // Stop leaves the event alone when there is no thread to signal.
    EXPECT_FALSE(thread.StopEvent().IsSet());
    EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST(ThreadTest, RunsTheBodyOnANamedThreadAndStopsItThroughTheStopEvent)
{
    ScriptedThread thread;
    thread.run = [](platform::Event& stop) {
        stop.Wait();
        return 7u;
    };
    int argument = 0;
    ASSERT_EQ(thread.Create(&argument), 0u);
    EXPECT_EQ(thread.Argument(), &argument);
    // Once this returns true, the start hook has succeeded, and the thread id and name can be
    // checked.
    ASSERT_TRUE(thread.WaitUntilRunning(kInfinite));
    EXPECT_NE(thread.ThreadId(), 0u);
    EXPECT_EQ(KernelThreadName(thread.ThreadId()), "Scripted");
    // This value means that no exit code exists yet; it stays when the body never returns one.
    EXPECT_EQ(thread.GetExitCode(), 0xFFFFFFFFu);

    EXPECT_EQ(thread.Stop(kLongWait, false), 0u);
    EXPECT_EQ(thread.GetExitCode(), 7u);
    EXPECT_EQ(thread.runCalls, 1);
    EXPECT_EQ(thread.uninitializeCalls, 1);
    // The thread is gone: a second stop has nothing to do.
    EXPECT_EQ(thread.Stop(0, false), 0u);
}

TEST(ThreadTest, FailedInitializationEndsTheThreadWithoutRunningTheBody)
{
    ScriptedThread thread;
    thread.onInitialize = [] { return false; };
    ASSERT_EQ(thread.Create(), 0u);
    // The failed start ends even a wait without limit, since it would otherwise never finish.
    EXPECT_FALSE(thread.WaitUntilRunning(kInfinite));
    EXPECT_TRUE(thread.IsInitFailed());
    EXPECT_TRUE(thread.StopEvent().IsSet());
    EXPECT_EQ(thread.Stop(kLongWait, false), 0u);
    EXPECT_EQ(thread.runCalls, 0);
    // OnUninitialize is called only after a body that returned, so it can't release what a failed
    // OnInitialize had already acquired.
    EXPECT_EQ(thread.uninitializeCalls, 0);
    EXPECT_EQ(thread.GetExitCode(), 0xFFFFFFFFu);
}

// WaitUntilRunning polls every 250 ms and gives up after timeout / 250 + 1 sleeps.
struct PollCase {
    uint32_t timeoutMs;
    uint32_t sleeps;
};

void PrintTo(const PollCase& c, std::ostream* os)
{
    *os << c.timeoutMs << " ms";
}

class WaitUntilRunningPollTest : public testing::TestWithParam<PollCase> {};

TEST_P(WaitUntilRunningPollTest, GivesUpAfterTheCountedSleeps)
{
    platform::FakeClock clock;
    ScriptedThread thread(clock);  // never created: the flags never change
    const uint32_t before = clock.TickCount();
    EXPECT_FALSE(thread.WaitUntilRunning(GetParam().timeoutMs));
    // The fake clock moves by what was slept. 1249 / 250 is 4, plus 1 makes 5 sleeps; 1250 makes
    // 6. The wait can thus last longer than asked: a timeout of 1000 takes 1250 ms.
    EXPECT_EQ(clock.TickCount() - before, GetParam().sleeps * 250);
}

INSTANTIATE_TEST_SUITE_P(Timeouts, WaitUntilRunningPollTest,
                         testing::Values(PollCase{1000, 5}, PollCase{0, 1}, PollCase{249, 1},
                                         PollCase{250, 2}, PollCase{1249, 5}, PollCase{1250, 6}));

TEST(ThreadTest, WaitUntilRunningGivesUpOnAThreadStuckInItsStartHook)
{
    platform::FakeClock clock;
    // Declared before the thread, so it still exists while the thread's destructor waits for the
    // worker.
    platform::Event release(platform::ResetMode::Manual);
    ScriptedThread thread(clock);
    thread.onInitialize = [&] {
        release.Wait();
        return true;
    };
    ASSERT_EQ(thread.Create(), 0u);
    const uint32_t before = clock.TickCount();
    EXPECT_FALSE(thread.WaitUntilRunning(1000));
    EXPECT_EQ(clock.TickCount() - before, 5u * 250);
    release.Set();
    // Giving up did not harm the thread: once the hook returns, a new wait succeeds.
    EXPECT_TRUE(thread.WaitUntilRunning(kInfinite));
}

TEST(ThreadTest, WaitUntilRunningWithoutLimitKeepsPollingUntilTheBodyStarts)
{
    platform::FakeClock clock;
    platform::Event release(platform::ResetMode::Manual);
    ScriptedThread thread(clock);
    thread.onInitialize = [&] {
        release.Wait();
        return true;
    };
    ASSERT_EQ(thread.Create(), 0u);
    const uint32_t before = clock.TickCount();
    // Let the start hook go only after a fake hour of polling.
    std::thread releaser([&] {
        while (clock.TickCount() - before < 3600 * 1000) std::this_thread::yield();
        release.Set();
    });
    // The polling here is what moves the fake clock, 14,400 sleeps of 250 ms to the hour, and the
    // releaser only watches it. It therefore has to run in a thread of its own.
    EXPECT_TRUE(thread.WaitUntilRunning(kInfinite));
    releaser.join();
    EXPECT_GE(clock.TickCount() - before, 3600u * 1000);
}

TEST(ThreadTest, WaitUntilRunningSeesABodyThatAlreadyEnded)
{
    platform::FakeClock clock;
    ScriptedThread thread(clock);
    thread.run = [](platform::Event&) { return 42u; };
    ASSERT_EQ(thread.Create(), 0u);
    ASSERT_EQ(thread.uninitialized.Wait(kLongWait), 0u);  // Run has returned
    const uint32_t before = clock.TickCount();
    // Having run counts as running, even after the body has ended. The state is checked before the
    // first sleep, so a timeout of 0 is enough.
    EXPECT_TRUE(thread.WaitUntilRunning(0));
    EXPECT_EQ(clock.TickCount(), before);  // no sleep needed
    EXPECT_EQ(thread.Stop(kInfinite, false), 0u);
    EXPECT_EQ(thread.GetExitCode(), 42u);
}

TEST(ThreadTest, AThreadThatIgnoresTheStopEventIsLoggedAndLeftRunning)
{
    testsupport::GlobalLogCapture log;
    platform::FakeClock clock;
    platform::Event release(platform::ResetMode::Manual);
    platform::Event running(platform::ResetMode::Manual);
    ScriptedThread thread(clock);
    thread.run = [&](platform::Event&) {
        running.Set();
        release.Wait();
        return 3u;
    };
    ASSERT_EQ(thread.Create(), 0u);
    // Makes sure that the worker is inside the body before Stop is called.
    ASSERT_EQ(running.Wait(kLongWait), 0u);

    const uint32_t before = clock.TickCount();
    // The stop event is set and the whole timeout is waited out, but the body waits for release
    // and never looks at the event.
    EXPECT_EQ(thread.Stop(1000, false), static_cast<uint32_t>(ORX_ERROR_TIMEOUT));
    EXPECT_EQ(clock.TickCount() - before, 1000u);
    EXPECT_TRUE(thread.StopEvent().IsSet());
    EXPECT_THAT(log.Lines(),
                ElementsAre("Error|cThread::Stop - Thread 'Scripted' doesn't respond (timeout=1000)"));

    // With true, a timeout adds one more log line, but the result is the same and the worker goes
    // on.
    EXPECT_EQ(thread.Stop(15000, true), static_cast<uint32_t>(ORX_ERROR_TIMEOUT));
    EXPECT_THAT(log.Lines(),
                ElementsAre("Error|cThread::Stop - Thread 'Scripted' doesn't respond (timeout=1000)",
                            "Error|cThread::Stop - Thread 'Scripted' doesn't respond (timeout=15000)",
                            "Error|cThread::Stop - Destroying thread ..."));
    // Never killed: the body still finishes its work once it may.
    EXPECT_EQ(thread.uninitializeCalls, 0);
    release.Set();
    // After a timeout the object still owns its thread, so a later Stop can wait for the end and
    // collect the exit code.
    EXPECT_EQ(thread.Stop(kInfinite, false), 0u);
    EXPECT_EQ(thread.GetExitCode(), 3u);
    EXPECT_EQ(thread.uninitializeCalls, 1);
}

TEST(ThreadTest, CreateAgainAfterStopRunsANewThreadButNotWhileTheOldOneRuns)
{
    platform::FakeClock clock;
    platform::Event release(platform::ResetMode::Manual);
    ScriptedThread thread(clock);
    thread.run = [&](platform::Event&) {
        release.Wait();
        return 0u;
    };
    ASSERT_EQ(thread.Create(), 0u);
    ASSERT_TRUE(thread.WaitUntilRunning(kInfinite));
    // Even with no time to wait, Stop sets the stop event. The old worker is still there, so
    // Create must refuse to start a second one.
    EXPECT_EQ(thread.Stop(0, false), static_cast<uint32_t>(ORX_ERROR_TIMEOUT));
    EXPECT_EQ(thread.Create(), static_cast<uint32_t>(platform::kErrorBusy));

    release.Set();
    ASSERT_EQ(thread.Stop(kInfinite, false), 0u);
    // The body may be exchanged only now: Stop has returned 0, so no worker is using it.
    thread.run = [](platform::Event& stop) {
        stop.Wait();
        return 9u;
    };
    ASSERT_EQ(thread.Create(), 0u);
    EXPECT_FALSE(thread.StopEvent().IsSet());  // reset by Create
    ASSERT_TRUE(thread.WaitUntilRunning(kInfinite));
    EXPECT_EQ(thread.Stop(kInfinite, false), 0u);
    // The counter belongs to the object, so it covers both threads.
    EXPECT_EQ(thread.runCalls, 2);
    EXPECT_EQ(thread.GetExitCode(), 9u);
}

TEST(ThreadTest, CreationFlagsAreRefused)
{
    ScriptedThread thread;
    EXPECT_EQ(thread.Create(nullptr, 4 /* suspended */), static_cast<uint32_t>(platform::kErrorNotSupported));
    EXPECT_EQ(thread.Stop(0, false), 0u);  // no thread was made
}

// An exception that leaves a hook or the body is logged with the step it left.
struct ThrowCase {
    bool inStartHook;
    const char* expectedLine;
};

void PrintTo(const ThrowCase& c, std::ostream* os)
{
    *os << (c.inStartHook ? "start hook" : "body");
}

class ThreadExceptionTest : public testing::TestWithParam<ThrowCase> {};

TEST_P(ThreadExceptionTest, IsLoggedWithItsStepAndTheLastError)
{
    testsupport::GlobalLogCapture log;
    ScriptedThread thread;
    const bool inStartHook = GetParam().inStartHook;
    thread.onInitialize = [inStartHook] {
        if (inStartHook) {
            // Set on the worker just before the throw, because the log line reports the last error
            // and each thread has its own.
            platform::SetLastError(5);
            throw std::runtime_error("boom");
        }
        return true;
    };
    thread.run = [](platform::Event&) -> uint32_t {
        platform::SetLastError(87);
        // An int is no std::exception, so the worker has to catch everything. The log line is
        // worded alike for both types and leaves out "boom".
        throw 1;
    };
    ASSERT_EQ(thread.Create(), 0u);
    // An exception doesn't make Stop fail. Waiting here also makes sure that the log line has been
    // written before it is checked.
    ASSERT_EQ(thread.Stop(kLongWait, false), 0u);
    EXPECT_THAT(log.Lines(), ElementsAre(GetParam().expectedLine));
    EXPECT_EQ(thread.GetExitCode(), 0xFFFFFFFFu);
    // A body that throws skips OnUninitialize, just as a failed start does.
    EXPECT_EQ(thread.uninitializeCalls, 0);
}

// Lig differs with the step, 50 for the start hook and 57 for the body, while Err repeats the last
// error set there.
INSTANTIATE_TEST_SUITE_P(
    Steps, ThreadExceptionTest,
    testing::Values(
        ThrowCase{true, "Error|cThread::WorkerThread('Scripted') - Unknown exception : Lig=50, Err=5"},
        ThrowCase{false, "Error|cThread::WorkerThread('Scripted') - Unknown exception : Lig=57, Err=87"}));

}  // namespace
