// The arm event thread: its poll loop over a motherboard answered by an in-process
// simulated arm, and the mover that reads through it.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "arm/mover/orx_thread.h"
#include "tests/arm/mover/orx_fixture.h"

namespace orxtest {
namespace {

using ::testing::HasSubstr;

constexpr uint32_t kRunning = 0xFFFFFFFF;

// Waits (really) until `done` holds, at most ten seconds.
template <class Done>
bool Eventually(Done&& done)
{
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class OrxThreadTest : public ::testing::Test {
protected:
    explicit OrxThreadTest(simarm::sSimArmConfig config = simarm::DefaultSimArmConfig())
        : arm(std::move(config), clock), link(&arm)
    {
        EXPECT_TRUE(link.Open());
        EXPECT_TRUE(link.Board().Initialize());
        link.Board().SetRetryCount(0);  // one request per poll
    }
    void Fail(uint32_t count, uint32_t skip = 0)
    {
        arm.AddFault({.kind = simarm::eSimFault::ReturnCode,
                      .letter = 'e',
                      .returnCode = 2,
                      .skip = skip,
                      .count = count});
    }

    platform::FakeClock clock;  // paces the thread and the simulated arm's events
    simarm::cSimArm arm;
    armtest::cScriptedLink link;
};

TEST_F(OrxThreadTest, TheSixthFailureInARowEndsTheThread)
{
    Fail(5);
    Fail(6, 1);  // after one good poll
    cOrxThread thread(link.Board(), clock);
    ASSERT_EQ(thread.Create(), 0u);
    ASSERT_TRUE(Eventually([&] { return thread.GetExitCode() != kRunning; }));
    EXPECT_EQ(thread.GetExitCode(), 1u);
    // Five failures, a success that started the count again, then six failures.
    EXPECT_EQ(arm.PendingFaults(), 0u);
}

TEST_F(OrxThreadTest, FiveFailuresInARowAreOutlived)
{
    Fail(5);
    cOrxThread thread(link.Board(), clock);
    ASSERT_EQ(thread.Create(), 0u);
    ASSERT_TRUE(Eventually([&] { return arm.PendingFaults() == 0; }));
    const uint32_t start = clock.TickCount();
    ASSERT_TRUE(Eventually([&] { return clock.TickCount() - start > 1000; }));
    EXPECT_EQ(thread.GetExitCode(), kRunning);
    EXPECT_EQ(thread.Stop(platform::kInfinite, true), 0u);
    EXPECT_EQ(thread.GetExitCode(), 0u);
}

// An arm that produces events faster than anyone reads them.
class OrxFullBufferThreadTest : public OrxThreadTest {
protected:
    OrxFullBufferThreadTest() : OrxThreadTest(Config()) {}
    static simarm::sSimArmConfig Config()
    {
        simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
        config.eventRate = 2000;
        return config;
    }
};

TEST_F(OrxFullBufferThreadTest, AFullEventBufferOnlySlowsThePolls)
{
    cOrxThread thread(link.Board(), clock);
    ASSERT_EQ(thread.Create(), 0u);
    // Nobody dequeues: every poll finds the queue full.
    ASSERT_TRUE(Eventually([&] { return link.Board().GetNumberOfQueuedEvents(false) == kMaxEventsQueue; }));
    const uint32_t start = clock.TickCount();
    ASSERT_TRUE(Eventually([&] { return clock.TickCount() - start > 2000; }));
    EXPECT_EQ(thread.GetExitCode(), kRunning);
    EXPECT_EQ(thread.Stop(platform::kInfinite, true), 0u);
    EXPECT_EQ(thread.GetExitCode(), 0u);
}

TEST_F(OrxFullBufferThreadTest, AnotherThreadsFailuresDoNotCountAsItsOwn)
{
    cOrxThread thread(link.Board(), clock);
    ASSERT_EQ(thread.Create(), 0u);
    ASSERT_TRUE(Eventually([&] { return link.Board().GetNumberOfQueuedEvents(false) == kMaxEventsQueue; }));
    // Another thread takes the command lock as soon as it is free and fails a request
    // under it, so its error is the motherboard's last one whenever a poll lets the
    // lock go.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        std::recursive_mutex& lock = link.Board().CommandLock();
        int32_t type = 0;
        while (!stop) {
            if (!lock.try_lock()) continue;
            link.Board().DequeueEvent(type, static_cast<uint32_t>(kReadingsPerEncoder));  // a bad index
            lock.unlock();
            // Leaves the thread a few polls before the next failure.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const uint32_t start = clock.TickCount();
    const bool outlived =
        Eventually([&] { return thread.GetExitCode() != kRunning || clock.TickCount() - start > 20000; });
    stop = true;
    other.join();
    ASSERT_TRUE(outlived);
    EXPECT_EQ(thread.GetExitCode(), kRunning) << "full-buffer polls were counted as failures";
    EXPECT_EQ(thread.Stop(platform::kInfinite, true), 0u);
}

class OrxEventThreadTest : public OrxFixture {};

TEST_F(OrxEventThreadTest, TheDataReadFailsOnceTheThreadEndedWithAnError)
{
    ASSERT_EQ(Prepare(), 0u);
    Mover().Probe().nProbeType = PROBE_TYPE_CONTACT;
    Mover().StartThread(false);
    sMachineState state{};
    ASSERT_TRUE(Eventually([&] {
        arm.QueuePositionSets(1);
        return Mover().GetData(&state) && state.Position.stCurrentPose.dwSolved == 1;
    }));
    arm.AddFault({.kind = simarm::eSimFault::ReturnCode, .letter = 'e', .returnCode = 2, .count = 1000});
    ASSERT_TRUE(Eventually([&] { return Mover().Thread()->GetExitCode() != kRunning; }));
    EXPECT_FALSE(Mover().GetData(&state));
    EXPECT_EQ(StatusText(state), "m_pOrxThread exited with error code 1");
    EXPECT_TRUE(Mover().CloseDownArm());
    EXPECT_EQ(Mover().Thread(), nullptr);
}

}  // namespace
}  // namespace orxtest
