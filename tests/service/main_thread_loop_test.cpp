// The main loop on a fake clock: connection retries, the tracker's disconnection
// when no client needs it, maintenance while a tool holds the arm, unsupported
// mover types, messages only on change, thinned scanner positions, pause and stop.
#include <map>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/named/named_objects.h"
#include "platform/text.h"
#include "service/access/tool_access.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/service/main_thread_fixture.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using namespace testsupport;

class MainLoopTest : public MainThreadFixture {
protected:
    uint32_t Attempts() { return Locked(&sSimulatedMoverState::dwConnectAttempts); }
    std::string ArmStatusText(const sSentMessage& arm)
    {
        sArmInfo info{};
        std::memcpy(&info, arm.Payload.data(), sizeof info);
        return platform::ReadUtf16Field(std::as_bytes(std::span(info.wszStatusText)));
    }

    GlobalLogCapture log;
};

TEST_F(MainLoopTest, FailedConnectionsRetryEvery4000MsAndCountEveryAttempt)
{
    settings.m_Arm.dwMaxCaptureFrequencyWhenNoClient = 0;  // no pacing: only the retry delay counts
    Mover().bConnectFails = true;
    Start();
    std::vector<uint32_t> ticks;
    for (uint32_t attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(CyclesUntil([&] { return Attempts() == attempt; }));
        ticks.push_back(clock.TickCount());
    }
    EXPECT_EQ(ticks[1] - ticks[0], 4000u);
    EXPECT_EQ(ticks[2] - ticks[1], 4000u);
    EXPECT_EQ(global.m_lConnectionAttempts, 3);
    EXPECT_EQ(tray.icon, TRAY_ICON_DISCONNECTED);

    {
        std::lock_guard lock(Mover().mutex);
        Mover().bConnectFails = false;
    }
    ASSERT_TRUE(CyclesUntil([&] { return thread->GetStep() == STEP_ACQUIRE; }));
    EXPECT_THAT(log.Text(), HasSubstr("Info|Connected to arm successfully after 4 tries\n"));
    EXPECT_EQ(global.m_lConnectionAttempts, 0);

    // A lost connection later reconnects at once: the retry delay served once.
    {
        std::lock_guard lock(Mover().mutex);
        Mover().bReadFails = true;
    }
    ASSERT_TRUE(Cycles(1));
    const uint32_t lost = clock.TickCount();
    {
        std::lock_guard lock(Mover().mutex);
        Mover().bReadFails = false;
    }
    ASSERT_TRUE(CyclesUntil([&] { return Attempts() == 5; }));
    EXPECT_LT(clock.TickCount() - lost, 100u);
}

TEST_F(MainLoopTest, TrackerWithoutClientDisconnectsAfter5000MsAndARegistrationCancelsIt)
{
    settings.m_Arm.eType = MOVER_TRACKER_MX;
    api.clientTypes = {5};
    Start();
    Connect();

    // The client leaves: 5000 ms later the tracker is closed.
    api.clientTypes.clear();
    ASSERT_TRUE(Cycles(1));
    const uint32_t left = clock.TickCount();
    ASSERT_TRUE(CyclesUntil([&] { return Locked(&sSimulatedMoverState::dwCloseDowns) == 1; }));
    const uint32_t waited = clock.TickCount() - left;
    EXPECT_GE(waited, 5000u);
    EXPECT_LE(waited, 5030u);
    ASSERT_TRUE(CyclesUntil([&] { return thread->GetStep() == STEP_IDLE; }));

    // A client comes back, leaves, and registers again within the 5000 ms.
    api.clientTypes = {5};
    Connect();
    api.clientTypes.clear();
    ASSERT_TRUE(CyclesUntil([&] { return clock.TickCount() - left > 8000; }));
    global.SetLoggingLevel(10);
    api.clientTypes = {5};
    const uint32_t closeDowns = Locked(&sSimulatedMoverState::dwCloseDowns);
    const uint32_t back = clock.TickCount();
    ASSERT_TRUE(CyclesUntil([&] { return clock.TickCount() - back > 10000; }));
    global.SetLoggingLevel(0);
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwCloseDowns), closeDowns);
    EXPECT_THAT(log.Lines(), Contains("Trace|Disconnection cancelled"));
}

TEST_F(MainLoopTest, AToolHoldingTheAccessMutexSendsTheLoopToMaintenanceUntilItLetsGo)
{
    auto fixture = std::make_unique<cMainThread>(sMainThreadServices{
        .clock = clock, .settings = settings, .global = global, .moverFactory = factory, .pTray = &tray});
    thread = std::move(fixture);
    thread->SetAPIServer(&api);
    thread->OnInitialize();
    thread->BeginRun();
    Connect();
    ASSERT_FALSE(CheckToolArmAccessRequest());

    auto tool =
        platform::NamedMutex::Create(kToolRequestsAccessMutexName, true, platform::ObjectAccess::KeltGroup);
    ASSERT_NE(tool, nullptr);
    api.Clear();
    ASSERT_TRUE(CyclesUntil([&] { return thread->GetStep() == STEP_MAINTENANCE; }));
    ASSERT_TRUE(Cycles(2));
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwMoversAlive), 0u);
    EXPECT_EQ(tray.tooltip, "Maintenance");
    const auto arms = api.SentOfType(1000);
    ASSERT_FALSE(arms.empty());
    EXPECT_EQ(ArmStatusText(arms.back()), "A tool uses the arm");

    tool.reset();
    ASSERT_TRUE(CyclesUntil([&] { return thread->GetStep() == STEP_ACQUIRE; }));
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwConnectAttempts), 2u);
    EXPECT_THAT(log.Lines(), Contains("Trace|Maintenance operation stopped"));
}

TEST_F(MainLoopTest, AnUnsupportedMoverTypeIsLoggedEveryCycleAndMakesNoMover)
{
    settings.m_Arm.eType = MOVER_NONE;
    Start();
    ASSERT_TRUE(Cycles(3));
    const auto lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("Error|cMainThread::Run(") == 0 &&
                                       line.ends_with(") - Unsupported mover type 6");
                            }),
              3);
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwMoversMade), 0u);
    EXPECT_EQ(thread->GetStep(), STEP_CREATEOBJECT);
}

// Creating the mover, connecting it and the first read each follow the previous
// step at once: the first position waits for no paced cycle (20 Hz here, no client).
// The reads after it are paced, and a step that stays (a mover type that cannot be
// made) waits a paced period from its second cycle on.
TEST_F(MainLoopTest, TheConnectionStepsAndTheFirstReadWaitForNoPacedCycle)
{
    settings.m_Arm.dwMaxCaptureFrequency = 20;
    settings.m_Arm.dwMaxCaptureFrequencyWhenNoClient = 20;
    Start();
    const uint32_t start = clock.TickCount();
    ASSERT_TRUE(CyclesUntil([&] { return !api.SentOfType(1002).empty(); }));
    EXPECT_EQ(clock.TickCount() - start, 0u);
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwConnectAttempts), 1u);
    ASSERT_TRUE(CyclesUntil([&] { return api.SentOfType(1002).size() == 3; }));
    EXPECT_EQ(clock.TickCount() - start, 100u);

    thread->OnUninitialize();
    thread.reset();
    settings.m_Arm.eType = MOVER_NONE;
    Start();
    const uint32_t unsupported = clock.TickCount();
    ASSERT_TRUE(Cycles(3));
    EXPECT_EQ(clock.TickCount() - unsupported, 100u);
    EXPECT_EQ(thread->GetStep(), STEP_CREATEOBJECT);
}

TEST_F(MainLoopTest, ArmAndProbeMessagesGoOutOnlyWhenTheirPartsChanged)
{
    Start();
    Connect();
    ASSERT_TRUE(Cycles(3));
    api.Clear();
    ASSERT_TRUE(Cycles(5));
    EXPECT_TRUE(api.SentOfType(1000).empty());
    EXPECT_TRUE(api.SentOfType(1001).empty());
    EXPECT_EQ(api.SentOfType(1002).size(), 5u);  // a position every new sample

    {
        std::lock_guard lock(Mover().mutex);
        Mover().qwProbeId = 42;
    }
    ASSERT_TRUE(Cycles(3));
    const auto probes = api.SentOfType(1001);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].lCompanionType, 5012);
    {
        std::lock_guard lock(Mover().mutex);
        Mover().lArmModel = 8;
    }
    ASSERT_TRUE(Cycles(3));
    const auto arms = api.SentOfType(1000);
    ASSERT_EQ(arms.size(), 1u);
    EXPECT_EQ(arms[0].lCompanionType, 5010);
}

TEST_F(MainLoopTest, TheSimulatedProbeIsNamedLikeAnArmsProbe)
{
    Start();
    Connect();
    ASSERT_TRUE(CyclesUntil([&] { return !api.SentOfType(1001).empty(); }));
    const auto probes = api.SentOfType(1001);
    sProbeInfo probe{};
    ASSERT_EQ(probes[0].Payload.size(), sizeof probe);
    std::memcpy(&probe, probes[0].Payload.data(), sizeof probe);
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(probe.wszProbeTypeName))), "Contact probe");
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(probe.wszProbeName))), "Ball 3 mm");
}

TEST_F(MainLoopTest, ScannerPositionsWithoutPointsAreThinnedToOneEvery50Ms)
{
    settings.m_Arm.dwMaxCaptureFrequencyWhenNoClient = 100;  // a sample every 10 ms
    Mover().lProbeType = 13;
    Start();
    Connect();
    api.Clear();
    const uint32_t start = clock.TickCount();
    ASSERT_TRUE(CyclesUntil([&] { return clock.TickCount() - start >= 1000; }));
    const std::size_t thinned = api.SentOfType(1002).size();
    EXPECT_GE(thinned, 18u);
    EXPECT_LE(thinned, 21u);
    EXPECT_TRUE(api.SentOfType(1003).size() == thinned);

    // Samples with points all go out, each with its scanner data.
    {
        std::lock_guard lock(Mover().mutex);
        Mover().dwScannerPoints = 4;
    }
    api.Clear();
    ASSERT_TRUE(Cycles(10));
    EXPECT_EQ(api.SentOfType(1002).size(), 10u);
    EXPECT_EQ(api.SentOfType(1003).size(), 10u);
}

// The loop reads a device that samples faster than the wanted rate (100 Hz here)
// within one of its own periods, down to half a millisecond; a slower or
// unmeasured one keeps the paced rate.
TEST_F(MainLoopTest, ADeviceFasterThanTheWantedRateIsReadWithinItsOwnPeriod)
{
    struct sCase {
        uint32_t samplePeriodUs;
        uint32_t readsIn100Ms;
    };
    for (const sCase& c : {sCase{0, 10}, sCase{2000, 50}, sCase{1000, 100}, sCase{20000, 10}, sCase{500, 200},
                           sCase{250, 200}}) {
        Mover().samplePeriod = std::chrono::microseconds(c.samplePeriodUs);
        Start();
        Connect();
        const uint32_t samples = Locked(&sSimulatedMoverState::dwSamples);
        const uint32_t start = clock.TickCount();
        ASSERT_TRUE(CyclesUntil([&] { return clock.TickCount() - start >= 100; }));
        const uint32_t reads = Locked(&sSimulatedMoverState::dwSamples) - samples;
        EXPECT_GE(reads, c.readsIn100Ms - 1) << c.samplePeriodUs;
        EXPECT_LE(reads, c.readsIn100Ms + 1) << c.samplePeriodUs;
        thread->OnUninitialize();
        thread.reset();
    }
}

// A device sampling at the wanted rate (100 Hz) whose sample falls after the paced
// read is read again every millisecond until the sample comes, so that it does not
// wait a whole period; the paced reads then follow the read that found it and fall
// just after the device's samples. A device faster than that retry is read within
// its own period all the same.
TEST_F(MainLoopTest, AReadBeforeTheSampleIsTriedAgainUntilItComes)
{
    using namespace std::chrono_literals;
    struct sCase {
        std::chrono::microseconds period;
        std::chrono::microseconds dueAfterRead;
        std::chrono::microseconds late;  // of each sample at its read
    };
    for (const sCase& c : {sCase{10ms, 300us, 700us}, sCase{10ms, 1300us, 700us}, sCase{10ms, 5ms, 0us},
                           sCase{10ms, 10ms, 0us}, sCase{500us, 100us, 400us}}) {
        {
            // Every read finds a sample until the case sets its schedule: the
            // cycles before it are paced reads, the last one at `read`.
            std::lock_guard lock(Mover().mutex);
            Mover().samplePeriod = {};
            Mover().sampleEvery = {};
        }
        Start();
        Connect();
        ASSERT_TRUE(Cycles(3));
        const std::chrono::nanoseconds read = clock.Monotonic();  // the last cycle's read
        {
            std::lock_guard lock(Mover().mutex);
            Mover().samplePeriod = c.period;
            Mover().sampleEvery = c.period;
            Mover().nextSampleAt = read + c.period + c.dueAfterRead;
            Mover().sampleReads.clear();
        }
        ASSERT_TRUE(CyclesUntil([&] { return clock.Monotonic() - read >= 100ms; }));
        const std::vector<std::chrono::nanoseconds> reads = Locked(&sSimulatedMoverState::sampleReads);
        ASSERT_GE(reads.size(), 8u) << c.dueAfterRead.count();
        for (std::size_t k = 0; k < reads.size(); ++k)
            EXPECT_EQ(reads[k] - (read + c.period + c.dueAfterRead + k * c.period), c.late)
                << c.period.count() << " us period, due " << c.dueAfterRead.count() << " us, sample " << k;
        thread->OnUninitialize();
        thread.reset();
    }
}

// A device that goes silent is retried for one of its periods, then read at the
// paced rate (100 Hz here) until it has a sample again.
TEST_F(MainLoopTest, ASilentDeviceIsReadAtThePacedRate)
{
    using namespace std::chrono_literals;
    Start();
    Connect();
    ASSERT_TRUE(Cycles(3));
    const std::chrono::nanoseconds start = clock.Monotonic();
    uint32_t readsBefore = 0;
    {
        std::lock_guard lock(Mover().mutex);
        Mover().samplePeriod = 10ms;
        Mover().sampleEvery = 10ms;
        Mover().nextSampleAt = start + 1h;
        readsBefore = Mover().dwReads;
    }
    ASSERT_TRUE(CyclesUntil([&] { return clock.Monotonic() - start >= 200ms; }));
    // 20 paced reads and the retries of one period (at most 9).
    EXPECT_LE(Locked(&sSimulatedMoverState::dwReads) - readsBefore, 30u);
}

// A boosted loop runs many cycles a millisecond: the tool access is probed once
// every 10 ms, not at every cycle.
TEST_F(MainLoopTest, TheToolAccessIsProbedOnceEvery10Ms)
{
    int probes = 0;
    Mover().bBoost = true;  // no wait: the fake clock stands still between cycles
    thread = std::make_unique<cMainThread>(sMainThreadServices{
        .clock = clock,
        .settings = settings,
        .global = global,
        .moverFactory = factory,
        .checkToolAccess =
            [&] {
                ++probes;
                return false;
            },
    });
    thread->SetAPIServer(&api);
    thread->OnInitialize();
    thread->BeginRun();
    ASSERT_TRUE(Cycles(50));
    EXPECT_EQ(probes, 1);
    clock.Advance(std::chrono::milliseconds(9));
    ASSERT_TRUE(Cycles(5));
    EXPECT_EQ(probes, 1);
    clock.Advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(Cycles(5));
    EXPECT_EQ(probes, 2);
}

// The sets a mover already holds go out in one cycle, each state message between
// the position that changed it and the positions after it.
TEST_F(MainLoopTest, TheSetsAMoverHoldsGoOutInOneCycleEachStateMessageInItsPlace)
{
    Start();
    Connect();
    ASSERT_TRUE(Cycles(2));
    const uint64_t mounted = Locked(&sSimulatedMoverState::qwProbeId);
    {
        std::lock_guard lock(Mover().mutex);
        Mover().queuedProbeIds = {mounted, mounted, 42, 42, 42};
    }
    api.Clear();
    ASSERT_TRUE(Cycles(1));
    std::vector<int32_t> types;
    for (const sSentMessage& message : api.Sent()) types.push_back(message.lType);
    EXPECT_EQ(types, (std::vector<int32_t>{1002, 1002, 1002, 1001, 1002, 1002}));
}

// A mover that always asks to be read again still lets each cycle end, so that the
// loop serves its requests between bursts of sets.
TEST_F(MainLoopTest, AMoverThatAlwaysHoldsSetsStillLetsTheCycleServeARequest)
{
    Start();
    Connect();
    {
        std::lock_guard lock(Mover().mutex);
        Mover().bBoost = true;
    }
    api.Clear();
    Execute(Request(2010));  // the available probes: queued for the loop
    EXPECT_TRUE(Results(2010).empty());
    ASSERT_TRUE(Cycles(1));
    EXPECT_EQ(api.SentOfType(1002).size(), cMainThread::kMaxExtraSetsPerCycle + 1);
    EXPECT_EQ(Results(2010).size(), 1u);
}

// A client's delivery waits 2000 ms for the state messages and the position, but
// only 200 ms for scanner data, which comes again at once.
TEST_F(MainLoopTest, ScannerDataWaitsLessForTheClientThanOtherMessages)
{
    Mover().lProbeType = 13;
    Mover().dwScannerPoints = 4;
    Start();
    Connect();
    ASSERT_TRUE(Cycles(2));
    std::map<int32_t, std::set<uint32_t>> timeouts;
    for (const sSentMessage& message : api.Sent())
        if (message.lClientId == -1) timeouts[message.lType].insert(message.dwTimeoutMs);
    EXPECT_EQ(timeouts[1003], std::set<uint32_t>{200});
    for (int32_t type : {1000, 1001, 1002}) EXPECT_EQ(timeouts[type], std::set<uint32_t>{2000}) << type;
}

TEST_F(MainLoopTest, AStopWhilePausedClosesTheMoverAndEndsTheLoop)
{
    Start();
    Connect();
    paused = true;
    ASSERT_TRUE(Cycles(3));
    EXPECT_EQ(tray.tooltip, "Paused");
    api.Clear();
    ASSERT_TRUE(Cycles(3));
    EXPECT_TRUE(api.Sent().empty()) << "a paused loop sends nothing";

    // The thread's own stop, as the service shutdown gives it.
    thread->SignalStop();
    bool ended = false;
    for (int i = 0; i < 10 && !ended; ++i) ended = thread->RunCycle().has_value();
    EXPECT_TRUE(ended);
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwCloseDowns), 1u);
    EXPECT_EQ(Locked(&sSimulatedMoverState::dwMoversAlive), 0u);
}

TEST_F(MainLoopTest, TheRealThreadEndsOnStopWhilePaused)
{
    paused = true;
    thread = std::make_unique<cMainThread>(sMainThreadServices{.clock = platform::SystemClock(),
                                                               .settings = settings,
                                                               .global = global,
                                                               .moverFactory = factory,
                                                               .isPaused = [] { return true; },
                                                               .checkToolAccess = [] { return false; }});
    thread->SetAPIServer(&api);
    ASSERT_EQ(thread->Create(), 0u);
    ASSERT_TRUE(thread->WaitUntilRunning(5000));
    EXPECT_EQ(thread->Stop(10000, false), 0u);
    EXPECT_EQ(thread->GetExitCode(), 1u);
    thread.reset();
}

}  // namespace
