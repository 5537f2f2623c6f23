// The probe change against the simulated arm: which probe is wanted, the steps of
// one change, probes added to the specs from their memory or a template, the
// operator's answers applied on later cycles, and changes that run again after a
// failure part-way.
#include "tests/arm/mover/probe_change_fixture.h"

#include "arm/motherboard/board_info.h"
#include "foundation/operator/headless_message_box.h"
#include "tests/arm/mover/stored_probe.h"
#include "tests/foundation/global_log_capture.h"

namespace probechangetest {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using namespace sim::specs;

using ProbeChange = ProbeChangeFixture;

std::size_t Count(const std::vector<std::string>& texts, const std::string& text)
{
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

TEST_F(ProbeChange, TheWantedIdFollowsTheForcedIdAndTheScanningSetting)
{
    struct Case {
        uint64_t forced;
        uint64_t reported;
        bool allowScanning;
        uint64_t wanted;
    };
    const Case cases[] = {
        {0, kBall6ProbeID, false, kBall6ProbeID},
        {0, 0, false, 0},
        {0, 255, false, 255},
        {0, 255, true, 2},
        {2, kBall6ProbeID, false, 255},  // an ID probe mounted while 2 is forced
        {2, kBall6ProbeID, true, 2},
        {2, 255, false, 255},
        {2, 0, false, 2},
        {kBall3ProbeID, kBall6ProbeID, false, kBall3ProbeID},
        {kBall3ProbeID, 0, true, kBall3ProbeID},
    };
    for (const Case& c : cases) {
        Mount(c.reported);
        arm.forced = c.forced;
        settings.m_Arm.bProbeManagement_AllowScanningWithAnotherProbePluggedIn = c.allowScanning;
        arm.probe.qwProbeId = 77;  // anything else
        uint8_t changed = 0;
        Cycle(&changed);
        EXPECT_EQ(arm.probe.qwProbeId, c.wanted) << c.forced << " " << c.reported << " " << c.allowScanning;
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(arm.probe.btByte, c.wanted == 255 ? 1 : 0);
    }
}

TEST_F(ProbeChange, OneChangeRunsItsStepsInOrderAgainstTheSimulatedArm)
{
    MountSpecsProbe(kBall6ProbeID);
    link.arm.QueuePositionSets(5);
    ASSERT_TRUE(link.Board().GetEvents());
    ASSERT_GT(link.Board().GetNumberOfQueuedEvents(false), 0u);
    testsupport::GlobalLogCapture log;

    uint8_t changed = 0;
    ASSERT_TRUE(Cycle(&changed));
    EXPECT_EQ(changed, 1);
    EXPECT_THAT(arm.TakeCalls(), ElementsAre("ClearIdleTracking", "CloseScanner", "StopOrxThread", "Sound 7",
                                             "SetWantedReadings 1"));
    EXPECT_EQ(link.Board().GetNumberOfQueuedEvents(false), 0u);  // the queue was cleared
    const auto requests = link.arm.ProbeManagementHistory();
    ASSERT_EQ(requests.size(), 2u);
    // Neutral first: probe byte 0, mode 32, one reading, no delay, no trigger flags.
    EXPECT_EQ(std::tuple(requests[0].setting, requests[0].kind, requests[0].readings, requests[0].delay,
                         requests[0].flags),
              std::tuple(0, 32, 1, 0, 0));
    // Then the probe's own: its mode's low five bits (32 -> 0).
    EXPECT_EQ(std::tuple(requests[1].setting, requests[1].kind, requests[1].readings), std::tuple(0, 0, 1));
    EXPECT_THAT(log.Text(), HasSubstr("Warn|Probe changed: 0 -> 4401\n"));
    EXPECT_THAT(log.Text(), HasSubstr("Info|Probe specs found\n"));
    EXPECT_THAT(log.Text(), HasSubstr("Info|Component Ball 6 mm x 50\n"));

    const sCurrentProbe& probe = arm.probe;
    EXPECT_EQ(probe.qwProbeId, kBall6ProbeID);
    EXPECT_EQ(probe.nProbeType, PROBE_TYPE_CONTACT);
    EXPECT_EQ(probe.strProbeName, "Ball 6 mm x 50");
    EXPECT_EQ(probe.strSecondName, "Ball 6 mm x 50");
    EXPECT_FLOAT_EQ(probe.fDiameter, 6.0f);
    EXPECT_FLOAT_EQ(probe.fQualificationValue, 0.007f);
    EXPECT_EQ(probe.nListIndex, 1);
    EXPECT_TRUE(probe.bScannerPresent);
    EXPECT_EQ(probe.dwStatusFlags, kProbeFlagKnown | kProbeFlagQualified | kProbeFlagQualificationAcceptable);
    EXPECT_EQ(settings.m_Arm.ui64ProbeManagement_LastProbeID, kBall6ProbeID);
    EXPECT_EQ(settings.m_Arm.ui64ProbeManagement_LastArmSecurityID, arm.securityId);
    ASSERT_EQ(smart.indicators.size(), 2u);
    EXPECT_EQ(smart.indicators[0].first, 81000u);
    EXPECT_EQ(smart.indicators[1].first, 30200u);  // days since the probe's calibration
    EXPECT_GT(smart.indicators[1].second, 300.0);

    // The same probe next cycle: nothing more happens.
    ASSERT_TRUE(Cycle(&changed));
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(arm.TakeCalls().empty());
    EXPECT_EQ(link.arm.ProbeManagementHistory().size(), 2u);
    EXPECT_EQ(change->OpenPrompts(), 0u);
    EXPECT_TRUE(box.Shown().empty());
}

// The sounds of each change, in order, one change after the other: the status
// sounds only when they are on, "no probe" always.
TEST_F(ProbeChange, EachChangePlaysItsSoundsInOrder)
{
    struct Case {
        const char* name;
        bool statusSounds;
        uint64_t forced;
        uint64_t reported;
        std::vector<std::string> sounds;
        bool ok;
    };
    const Case cases[] = {
        {"an ID probe", true, 0, kBall6ProbeID, {"Sound 7"}, true},
        {"no probe", true, 0, 0, {"Sound 8"}, true},
        {"none identified", true, 0, 255, {"Sound 11"}, true},
        {"a forced probe not in the specs", true, 5555, 0, {"Sound 7", "Sound 11"}, false},
        {"no probe, status sounds off", false, 0, 0, {"Sound 8"}, true},
        {"an ID probe, status sounds off", false, 0, kBall3ProbeID, {}, true},
        {"none identified, status sounds off", false, 0, 255, {}, true},
    };
    settings.m_Arm.bProbeManagement_AllowScanningWithAnotherProbePluggedIn = false;  // 255 stays 255
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arm.statusSounds = c.statusSounds;
        arm.forced = c.forced;
        if (c.reported == kBall6ProbeID || c.reported == kBall3ProbeID)
            MountSpecsProbe(c.reported);
        else
            Mount(c.reported);
        arm.TakeCalls();
        uint8_t changed = 0;
        EXPECT_EQ(Cycle(&changed), c.ok);
        EXPECT_EQ(changed, 1);
        std::vector<std::string> sounds;
        for (const std::string& call : arm.TakeCalls())
            if (call.rfind("Sound ", 0) == 0) sounds.push_back(call);
        EXPECT_EQ(sounds, c.sounds);
    }
    // The forced probe that the specs lack is named in the service's message box.
    ASSERT_TRUE(change->WaitUntilAnswered(std::chrono::seconds(10)));
    EXPECT_THAT(box.Shown(), ElementsAre("T30067"));
}

TEST_F(ProbeChange, AProbeMissingFromTheSpecsIsAddedFromItsMemoryNotCalibrated)
{
    Mount(5555, Memory(BallProbeMemory("Ball 5 mm")));
    box.Answer("T30033", {6});
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_THAT(arm.TakeCalls(), Contains("ReplaceSpecsCopy 4"));

    const auto stored = armmovertest::StoredProbe(arm.replacedSpecs, 5555);
    EXPECT_EQ(stored.properties.fCalculationResult, -1.0f);
    EXPECT_STREQ(stored.properties.szName, "T60036");

    EXPECT_EQ(arm.probe.nProbeType, PROBE_TYPE_CONTACT);
    EXPECT_EQ(arm.probe.fQualificationValue, -1.0f);
    const auto requests = link.arm.ProbeManagementHistory();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(std::tuple(requests.back().setting, requests.back().kind, requests.back().delay),
              std::tuple(3, 1, 2));
    // Not qualified: the operator is asked, says yes, and the calibration script starts.
    EXPECT_THAT(box.Shown(), ElementsAre("T30033"));
    EXPECT_THAT(scripts.started, ElementsAre(std::pair(1, PROBE_TYPE_CONTACT)));
}

TEST_F(ProbeChange, WithoutADesktopTheCalibrationQuestionTakesItsDefaultAndIsLogged)
{
    testsupport::GlobalLogCapture log;
    ui::cHeadlessMessageBox headless;
    context.pMessageBox = &headless;
    change = std::make_unique<cOrxProbeChange>(context, arm, calibration);
    Mount(5555, Memory(BallProbeMemory("Ball 5 mm")));
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_EQ(arm.probe.fQualificationValue, -1.0f);
    // Not qualified: the question is logged, answered as closed, and no calibration starts.
    EXPECT_THAT(log.Lines(),
                Contains("Warn|No desktop: message box \"KeltService\" (flags 0x10024) takes its "
                         "default answer 2: T30033"));
    EXPECT_TRUE(scripts.started.empty());
    change.reset();  // before the box it asks through
}

TEST_F(ProbeChange, ProbeTwoIsAddedFromTheTemplateTheOperatorPicks)
{
    templates.script = {{-1, "QZ3 scanner"}};
    Mount(2);
    uint8_t changed = 0;
    ASSERT_TRUE(Cycle(&changed));
    EXPECT_EQ(changed, 1);
    Settle();
    // The new probe is not calibrated yet: the operator is asked.
    EXPECT_THAT(box.Shown(), ElementsAre("T30071", "T30033"));
    EXPECT_THAT(templates.captions, ElementsAre("T30069"));
    EXPECT_EQ(arm.probe.qwProbeId, 2u);
    EXPECT_EQ(arm.probe.nProbeType, PROBE_TYPE_QZ_SCANNER);
    const auto calls = arm.TakeCalls();
    EXPECT_THAT(calls, Contains("ReplaceSpecsCopy 4"));
    EXPECT_THAT(calls, Contains("Scanning_Init"));
    EXPECT_EQ(calls.back(), "StartOrxThread");
    EXPECT_FALSE(arm.probe.bScannerPresent);  // until the scanner reports itself
    EXPECT_FALSE(change->RetryPending());
}

TEST_F(ProbeChange, ACancelledTemplateChoiceIsShownOnceAndNotOfferedAgainUntilTheIdChanges)
{
    Mount(2);
    ASSERT_TRUE(Cycle());
    Settle();
    Settle();
    EXPECT_EQ(templates.captions.size(), 1u);
    EXPECT_EQ(Count(box.Shown(), "T30074"), 1u);
    EXPECT_EQ(arm.probe.qwProbeId, 2u);
    EXPECT_FALSE(change->RetryPending());

    MountSpecsProbe(kBall6ProbeID);
    Cycle();
    Mount(2);
    Cycle();
    Settle();
    EXPECT_EQ(templates.captions.size(), 2u);
    EXPECT_EQ(Count(box.Shown(), "T30074"), 2u);
}

TEST_F(ProbeChange, NoQuestionHoldsTheCyclesWhileItIsOpen)
{
    Mount(5555, Memory(BallProbeMemory("Ball 5 mm")));
    box.holdOpen = true;
    ASSERT_TRUE(Cycle());
    ASSERT_TRUE(box.WaitOpen());
    // The question is on screen; the cycles, and whatever else needs the mover's
    // locks, go on.
    for (int i = 0; i < 3; ++i) {
        uint8_t changed = 1;
        EXPECT_TRUE(Cycle(&changed));
        EXPECT_EQ(changed, 0);
    }
    std::thread request([&] {
        std::lock_guard record(arm.recordLock);
        std::lock_guard model(arm.modelLock);
    });
    request.join();
    EXPECT_EQ(change->OpenPrompts(), 1u);
    testsupport::GlobalLogCapture log;
    box.Release();
    Settle();
    EXPECT_FALSE(box.heldTooLong);
    EXPECT_THAT(box.Shown(), ElementsAre("T30033"));
    EXPECT_NE(box.threads.front(), std::this_thread::get_id());
    EXPECT_THAT(log.Text(), HasSubstr("Warn|User doesn't want to calibrate the probe"));
}

TEST_F(ProbeChange, AChangeThatFailsPartWayRunsAgainNextCycleAndShowsItsErrorOnce)
{
    MountSpecsProbe(kBall6ProbeID);
    link.arm.AddFault({simarm::eSimFault::ReturnCode, 'f', 4, 0, 0, 2});
    testsupport::GlobalLogCapture log;
    uint8_t changed = 0;
    EXPECT_FALSE(Cycle(&changed));
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(change->RetryPending());
    EXPECT_FALSE(arm.probe.bScannerPresent);
    EXPECT_FALSE(Cycle(&changed));  // fails again the same way
    EXPECT_EQ(changed, 1);
    ASSERT_TRUE(Cycle(&changed));
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(change->RetryPending());
    EXPECT_TRUE(arm.probe.bScannerPresent);
    EXPECT_EQ(arm.probe.strProbeName, "Ball 6 mm x 50");
    ASSERT_TRUE(change->WaitUntilAnswered(std::chrono::seconds(10)));
    ASSERT_EQ(box.Shown().size(), 1u);
    EXPECT_THAT(box.Shown().front(), HasSubstr("m_pMotherboard->ForceProbeManagement -> 0x"));
    const std::string text = log.Text();
    EXPECT_EQ(text.find("COrx::ManageProbeChange("), text.rfind("COrx::ManageProbeChange("));
    EXPECT_EQ(Count(arm.TakeCalls(), "Sound 7"), 1u);  // a change that runs again is quiet
    ASSERT_TRUE(Cycle(&changed));
    EXPECT_EQ(changed, 0);
}

// A non-contact probe's event management waits for the probe board over the
// cycles, never on the data thread: asked for once the board had a second, after a
// refusal for want of a probe board again five seconds later, or at the next cycle
// once the board's status changed. Meanwhile the arm keeps the neutral setting and
// the events it queued stay for the data read.
TEST_F(ProbeChange, ANonContactProbeWaitsForTheProbeBoardWithoutStoppingTheCycles)
{
    struct Case {
        const char* name;
        uint32_t refusals;
        uint32_t statusChangeAtMs;         // 0: the board's status stays
        std::vector<uint32_t> attemptsAt;  // ms after the change started, within 30 s
        bool accepted;
    };
    const Case cases[] = {
        {"AcceptedOnceTheBoardHadASecond", 0, 0, {1000}, true},
        {"RefusedOnceTriedAgainAFewSecondsLater", 1, 0, {1000, 6000}, true},
        {"RefusedOnceTriedAgainWhenTheBoardStatusChanges", 1, 2500, {1000, 2500}, true},
        {"RefusedForGood", 1000, 0, {1000, 6000, 11000, 16000, 21000, 26000}, false},
    };
    uint64_t id = 5601;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.arm.ClearFaults();
        link.arm.SetEventBoardStatus(0);
        ASSERT_TRUE(link.Board().GetStatus());
        Mount(++id, Memory("SensorType\t1\r\nDescription\tLine probe\r\nEventManagement\t5\r\nDz\t92\r\n"
                           "BDiameter\t6\r\n"));
        // The neutral request passes; the probe's own find no probe board.
        if (c.refusals > 0) link.arm.AddFault({simarm::eSimFault::ReturnCode, 'f', 25, 0, 1, c.refusals});
        testsupport::GlobalLogCapture log;
        const uint32_t start = link.clock.TickCount();
        ASSERT_TRUE(Cycle());
        ASSERT_EQ(arm.probe.qwProbeId, id);
        EXPECT_TRUE(change->ProbeBoardPending());
        const std::size_t neutral = link.arm.RequestCount('f');
        std::vector<uint32_t> attempts;
        for (uint32_t at = 100; at <= 30000; at += 100) {
            link.clock.Advance(std::chrono::milliseconds(100));
            if (at == c.statusChangeAtMs) {
                link.arm.SetEventBoardStatus(0x10);
                ASSERT_TRUE(link.Board().GetStatus());
            }
            link.arm.QueuePositionSets(1);
            ASSERT_TRUE(link.Board().GetEvents());
            const uint32_t queued = link.Board().GetNumberOfQueuedEvents(false);
            const std::size_t before = link.arm.RequestCount('f');
            Cycle();
            EXPECT_EQ(link.clock.TickCount() - start, at) << "a cycle took time on the data thread";
            const bool attempted = link.arm.RequestCount('f') != before;
            if (!attempted) {
                EXPECT_EQ(link.Board().GetNumberOfQueuedEvents(false), queued) << at;
            }
            // The data read takes the positions.
            bool position = false;
            bool powerOff = false;
            ASSERT_TRUE(link.Board().DequeueEvents(position, powerOff));
            if (!attempted) continue;
            attempts.push_back(at);
            if (!change->ProbeBoardPending()) break;
        }
        EXPECT_EQ(attempts, c.attemptsAt);
        EXPECT_EQ(link.arm.RequestCount('f') - neutral, c.attemptsAt.size());
        EXPECT_EQ(change->ProbeBoardPending(), !c.accepted);
        EXPECT_EQ(arm.probe.bScannerPresent, c.accepted);
        EXPECT_EQ(arm.probe.nProbeType, PROBE_TYPE_NON_CONTACT);
        EXPECT_FALSE(change->RetryPending());
        EXPECT_EQ(link.arm.ProbeManagementHistory().back().kind, c.accepted ? 5 : 32)
            << "the neutral setting stays until the probe's own is taken";
        const std::string text = log.Text();
        const std::string refusal = "m_pMotherboard->ForceProbeManagement -> 0x25145e3e (";
        EXPECT_EQ(text.find(refusal) != std::string::npos, c.refusals > 0);
        EXPECT_EQ(text.find(refusal), text.rfind(refusal)) << "a lasting refusal is logged once";
    }
    ASSERT_TRUE(change->WaitUntilAnswered(std::chrono::seconds(10)));
    EXPECT_THAT(box.Shown(), Not(Contains(HasSubstr("ForceProbeManagement"))));
}

TEST_F(ProbeChange, AnExternalScannerProbeIsNamedStoredInTheArmAndRunsTheEventThread)
{
    inputBox.names = {"Wall scanner"};
    box.Answer("T60000", {6});
    Mount(6601,
          Memory("SensorType\t3\r\nDescription\tWall scanner\r\nEventManagement\t1\r\nDx\t0\r\nDy\t0\r\n"
                 "Dz\t120\r\n"));
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_THAT(inputBox.asked, ElementsAre("KeltService|T20013"));
    EXPECT_THAT(box.Shown(), ElementsAre("T60000"));  // no calibration question for it
    const auto block = link.arm.ValidBlock(2);
    ASSERT_TRUE(block);
    const auto stored = armmovertest::StoredProbe(*block, 6601);
    EXPECT_STREQ(stored.properties.szName, "Wall scanner");
    EXPECT_EQ(stored.properties.fCalculationResult, 0.0f);
    EXPECT_EQ(arm.probe.nProbeType, PROBE_TYPE_EXTERNAL_SCANNER);
    EXPECT_EQ(arm.TakeCalls().back(), "StartOrxThread thinning");

    MountSpecsProbe(kBall6ProbeID);
    ASSERT_TRUE(Cycle());
    EXPECT_THAT(arm.TakeCalls(), Contains("StopOrxThread"));
}

TEST_F(ProbeChange, AnExternalScannerProbeWithoutANameIsNotAdded)
{
    Mount(6602, Memory("SensorType\t3\r\nDescription\tWall scanner\r\nDx\t0\r\nDy\t0\r\nDz\t120\r\n"));
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_THAT(box.Shown(), ElementsAre("T10136", "T30074"));
    EXPECT_FALSE(change->RetryPending());
    EXPECT_EQ(link.arm.ValidBlock(2), Bytes(arm.specs.userSpecs));
}

// The same probe while the scanner is in mode 10 carries status bit 0x20, in no
// other mode; a change of the status is logged and signalled as a probe change.
TEST_F(ProbeChange, TheScannerInModeTenAddsStatusBit0x20)
{
    MountSpecsProbe(kBall6ProbeID);
    ASSERT_TRUE(Cycle());  // the change
    ASSERT_TRUE(Cycle());  // the same probe's status
    const uint32_t flags = arm.probe.dwStatusFlags;
    ASSERT_EQ(flags & 0x20, 0u);
    struct Case {
        int mode;
        uint32_t flags;
        int signals;  // probe-change signals the cycle gives
    };
    const Case cases[] = {
        {9, flags, 0}, {11, flags, 0}, {10, flags | 0x20, 1}, {10, flags | 0x20, 0}, {6, flags, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        arm.scannerMode = c.mode;
        const int before = arm.probeChangedSignals;
        testsupport::GlobalLogCapture log;
        uint8_t changed = 0;
        ASSERT_TRUE(Cycle(&changed));
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(arm.probe.dwStatusFlags, c.flags);
        EXPECT_EQ(arm.probeChangedSignals - before, c.signals);
        EXPECT_EQ(log.Text().find("Warn|Probe status changed: 0x") != std::string::npos, c.signals == 1);
    }
}

class ProbeChangeRetry : public ProbeChangeFixture {
protected:
    // A line probe whose own probe-management request fails once (not for want of
    // a probe board): the change has played its sounds and fails part-way.
    void MountFailingOnce()
    {
        Mount(5601, Memory("SensorType\t1\r\nDescription\tLine probe\r\nEventManagement\t5\r\nDz\t92\r\n"
                           "BDiameter\t6\r\n"));
        link.arm.AddFault({simarm::eSimFault::ReturnCode, 'f', 4, 0, 1, 1});
    }
    // Cycles a second apart until one fails; false when none did.
    bool CycleUntilFailed()
    {
        for (int i = 0; i < 10; ++i) {
            if (!Cycle()) return true;
            link.clock.Advance(std::chrono::seconds(1));
        }
        return false;
    }
    // Cycles, a few seconds apart, until a cycle succeeds; false when none did.
    bool CycleUntilDone()
    {
        for (int i = 0; i < 10; ++i) {
            link.clock.Advance(std::chrono::seconds(5));
            if (Cycle()) return true;
        }
        return false;
    }
};

TEST_F(ProbeChangeRetry, AChangeThatRunsAgainPlaysItsSoundsOnce)
{
    MountFailingOnce();
    ASSERT_TRUE(CycleUntilFailed());
    EXPECT_EQ(Count(arm.TakeCalls(), "Sound 7"), 1u);
    ASSERT_TRUE(CycleUntilDone());
    EXPECT_EQ(arm.probe.nProbeType, PROBE_TYPE_NON_CONTACT);
    EXPECT_EQ(Count(arm.TakeCalls(), "Sound 7"), 0u);
}

// A change that failed runs again only for the same probe: another probe mounted
// meanwhile is a change of its own, logged and with its own sounds.
TEST_F(ProbeChangeRetry, AnotherProbeAfterAFailedChangeIsANewChange)
{
    MountFailingOnce();
    testsupport::GlobalLogCapture log;
    ASSERT_TRUE(CycleUntilFailed());
    EXPECT_EQ(Count(arm.TakeCalls(), "Sound 7"), 1u);
    MountSpecsProbe(kBall6ProbeID);
    ASSERT_TRUE(CycleUntilDone());
    EXPECT_EQ(arm.probe.qwProbeId, kBall6ProbeID);
    EXPECT_EQ(arm.probe.strProbeName, "Ball 6 mm x 50");
    EXPECT_EQ(Count(arm.TakeCalls(), "Sound 7"), 1u);
    EXPECT_THAT(log.Text(), HasSubstr("Warn|Probe changed: 5601 -> 4401\n"));
}

}  // namespace
}  // namespace probechangetest
