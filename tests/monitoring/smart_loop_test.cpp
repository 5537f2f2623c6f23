/*
 * Tests the engine's loop: when a cycle runs the export or the purge, how Close and a failed Init
 * behave, and whether samples pushed by several threads are all counted. Most tests call RunCycle
 * themselves and tell from the last-run dates in the settings which job ran. The threaded test
 * builds an engine with its own loop thread, lets the queue run empty and closes the engine before
 * it checks the totals.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/smart_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

class SmartLoopTest : public testsupport::SmartTest {
protected:
    void SwitchHousekeepingOn()
    {
        m_Settings.m_SMART.dwExportationPeriod = 1;
        m_Settings.m_SMART.dwPurgePeriod = 1;
        m_Settings.m_SMART.dwPurgeNbDaysToKeepCalibration = 30;
        m_Settings.m_SMART.dwArmIdleTime = 30000;
    }
    // A run leaves its date in the settings, so a date that is set again after ForgetRuns proves
    // that the job ran.
    bool Exported() { return IsSystemTimeSet(m_Settings.m_SMART.stExportationLastRunDateTime); }
    bool Purged() { return IsSystemTimeSet(m_Settings.m_SMART.stPurgeLastRunDateTime); }
    // Zero dates make both jobs count as not yet run, so both are due at the next cycle.
    void ForgetRuns()
    {
        m_Settings.m_SMART.stExportationLastRunDateTime = kZeroSystemTime;
        m_Settings.m_SMART.stPurgeLastRunDateTime = kZeroSystemTime;
    }
};

TEST_F(SmartLoopTest, ExportAndPurgeRunWhileTheArmIsOffOrIdle)
{
    SwitchHousekeepingOn();
    Open();
    struct Case {
        const char* what;
        uint32_t state;
        uint32_t idle;
        bool upload;
        bool exported;
        bool purged;
    };
    // The idle time must be above dwArmIdleTime: 30000 holds the jobs back and 30001 lets them
    // run. One cycle runs one job, and the export goes first, so the purge gets its turn only
    // where uploads are off. The case without a status has to stay first, because a pushed status
    // remains in force for the cases after it.
    const Case cases[] = {
        {"no status yet", 0, 0, true, true, false},
        {"in use", 1, 30000, true, false, false},
        {"idle", 1, 30001, true, true, false},
        {"idle without uploads", 1, 30001, false, false, true},
    };
    for (const Case& c : cases) {
        ForgetRuns();
        m_Settings.m_SMART.bUploadEnabled = c.upload;
        // State 0 is not pushed; it stands for an engine that has received no arm status.
        if (c.state != 0) {
            ASSERT_EQ(m_Smart->PushArmStatus(c.state, c.idle), 0u);
        }
        ASSERT_TRUE(m_Smart->RunCycle());
        EXPECT_EQ(Exported(), c.exported) << c.what;
        EXPECT_EQ(Purged(), c.purged) << c.what;
    }
    // An export that is not due leaves the cycle to the purge.
    m_Settings.m_SMART.bUploadEnabled = true;
    // The arm is still idle from the last case. The first cycle exports and sets the date, so in
    // the second the export is no longer due and the purge runs.
    ForgetRuns();
    ASSERT_TRUE(m_Smart->RunCycle());
    ASSERT_TRUE(Exported());
    ASSERT_TRUE(m_Smart->RunCycle());
    EXPECT_TRUE(Purged());
}

TEST_F(SmartLoopTest, SelectingAnArmHoldsHousekeepingUntilItsNextStatus)
{
    SwitchHousekeepingOn();
    Open();
    // Without this call the cycle would export, as it does for "no status yet" in the test above.
    ASSERT_EQ(m_Smart->SelectArm(Arm(), Components()), 0u);
    ASSERT_TRUE(m_Smart->RunCycle());
    EXPECT_FALSE(Exported());
}

TEST_F(SmartLoopTest, CloseMayBeRepeatedOrComeWithoutInit)
{
    Open();
    EXPECT_EQ(m_Smart->Close(), 0u);
    EXPECT_EQ(m_Smart->Close(), 0u);
    // This engine has had no Init, so Close has nothing to stop and still returns 0.
    cSMARTThread never(sSMARTThreadContext{m_Clock, m_Settings, m_Environment, "1", true, false});
    EXPECT_EQ(never.Close(), 0u);
}

TEST_F(SmartLoopTest, WithoutAnInstallationGuidNothingStarts)
{
    m_Settings.m_General.sKeltInstallationGUID.clear();
    // A local engine is used because Open would report the failing Init as a test failure.
    cSMARTThread smart(sSMARTThreadContext{m_Clock, m_Settings, m_Environment, "1", true, false});
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(smart.Init(nullptr), ORX_ERROR_UNKNOWN);
    EXPECT_THAT(log.Text(), HasSubstr("No Kelt installation GUID set"));
    EXPECT_FALSE(smart.IsInitialized());
    EXPECT_EQ(smart.SelectEnvironment(), ORX_ERROR_NOT_INITIALIZED);
}

// The arm's thread, client threads and the monitoring thread at work together.
TEST_F(SmartLoopTest, SamplesFromSeveralThreadsAreAllEvaluatedByTheLoopThread)
{
    // The threads push 3 * 200 + 50 = 650 samples, perhaps faster than the loop takes them; with a
    // limit some could be refused and the totals would fall short.
    m_Settings.m_SMART.dwSampleStackSize = 0;
    // MakeSmart builds engines without a thread, so this one is made here with the last flag true.
    m_Smart = std::make_unique<cSMARTThread>(
        sSMARTThreadContext{m_Clock, m_Settings, m_Environment, "1.2.3.4", true, true});
    ASSERT_EQ(m_Smart->Init(nullptr), 0u);
    Define(40400, 3600, 1);
    Define(10700, 3600);
    // Has to be done before the threads start, or their first pushes would be refused.
    Connect();
    constexpr int kPushes = 200;
    std::vector<std::thread> pushers;
    for (uint16_t board = 0; board < 3; ++board)
        pushers.emplace_back([&, board] {
            // Each thread adds 1 to the counter of its own board, so however the threads
            // interleave, each board must end at 200. A sample lost or counted twice changes that
            // number.
            for (int i = 0; i < kPushes; ++i) m_Smart->PushIndicator(40400, 1, 1, board, kNoParameter);
        });
    std::thread arm([&] {
        for (int i = 0; i < 50; ++i) {
            m_Smart->PushArmStatus(1, static_cast<uint32_t>(i));
            m_Smart->PushIndicator(10700, i, 0, kNoParameter, kNoParameter);
            std::vector<uint8_t> block;
            m_Smart->ExportToArmMemoryBlock(block, false);
            // Switches between blocks 0 and 1, so the exports run while the destination changes.
            m_Smart->SetDestinationBlock(m_Smart->GetDestinationBlock() > 0 ? 0 : 1);
            m_Smart->CountBlockWrite();
        }
    });
    for (std::thread& pusher : pushers) pusher.join();
    arm.join();
    // Waits in real time, as the loop thread does not run on the test's calls. The wait ends when
    // the queue is empty or after 5000 sleeps of at least 1 ms.
    for (int wait = 0; wait < 5000 && m_Smart->GetSampleStackCount() != 0; ++wait)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(m_Smart->GetSampleStackCount(), 0u);
    // Started only now, so the text holds what is logged from here on, including the stop message
    // of Close.
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(m_Smart->Close(), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("Trace|cSMARTThread - Stop event signaled..."));
    // Read after Close, because an empty queue alone does not prove that the last sample has been
    // evaluated.
    for (uint16_t board = 0; board < 3; ++board) {
        sSMARTIndicatorSample value;
        ASSERT_TRUE(m_Smart->GetCurrentValue(40400, board, kNoParameter, value));
        EXPECT_EQ(value.Value, kPushes);
    }
    EXPECT_EQ(m_Smart->GetNbWriteCycles(), 50u);
}

}  // namespace
