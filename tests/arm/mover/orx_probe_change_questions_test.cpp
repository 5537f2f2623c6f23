// What the probe change asks once the probe is set up: the calibration suggestion
// by keep-silent policy, the probe adapter's question, custom probes, and the
// cases in which nothing is asked.
#include "tests/arm/mover/probe_change_fixture.h"

#include "foundation/settings/settings_dates.h"
#include "movers/control_panel.h"
#include "platform/named/named_objects.h"
#include "tests/foundation/global_log_capture.h"

namespace probechangetest {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using namespace sim::specs;

// An arm of the Orlant procedure: arm version 2, performance level 1.
class ProbeQuestions : public ProbeChangeFixture {
protected:
    ProbeQuestions()
    {
        arm.armVersion = 2;
        arm.performanceLevel = 1;
        settings.m_Arm.dwProbeManagement_LastPWLAdapterStatus = 1;  // without adapter so far
        // The last arm is this arm. With another identifier the first change would reset the last
        // probe and the adapter status, as the last test of this file shows.
        settings.m_Arm.ui64ProbeManagement_LastArmSecurityID = arm.securityId;
        EXPECT_TRUE(settings.WriteArm(ARM_SETTINGS_ALL));  // the area as the service keeps it
    }
    // Reads the area into a fresh object, so that a test sees what was really written and not just
    // what the settings object holds in memory.
    sArmSettings Stored()
    {
        CKeltSettings read;
        EXPECT_TRUE(read.Read(SETTINGS_AREA_ARM));
        return read.m_Arm;
    }
};

TEST_F(ProbeQuestions, TheKeepSilentPolicyDecidesTheSuggestionAndEndsWhenItsConditionIsMet)
{
    arm.probe.qwProbeId = kBall6ProbeID;
    // The dates are taken from the link's clock, one day to either side, so the outcome does not
    // depend on the real date.
    const platform::SystemTime now = link.clock.LocalTime();
    platform::SystemTime tomorrow{};
    platform::SystemTime yesterday{};
    ASSERT_TRUE(AddToSystemTime(now, TIME_UNIT_DAY, 1, tomorrow));
    ASSERT_TRUE(AddToSystemTime(now, TIME_UNIT_DAY, -1, yesterday));
    struct Case {
        const char* name;
        eKeepSilentPolicy policy;
        uint64_t lastProbe;
        uint64_t lastArm;
        platform::SystemTime until;
        bool suggest;
        eKeepSilentPolicy after;
    };
    const uint64_t asid = arm.securityId;
    // A policy that still applies suppresses the suggestion and stays stored. One whose condition
    // is met gives way to KEEP_SILENT_NO and the suggestion is made. With "another arm", for
    // instance, the last arm is asid + 1, which differs from the mounted arm's asid, so suggest
    // becomes true and the policy ends.
    const Case cases[] = {
        {"none", KEEP_SILENT_NO, 0, 0, {}, true, KEEP_SILENT_NO},
        {"same probe", KEEP_SILENT_UNTIL_NEW_PROBE, kBall6ProbeID, 0, {}, false, KEEP_SILENT_UNTIL_NEW_PROBE},
        {"another probe", KEEP_SILENT_UNTIL_NEW_PROBE, kBall3ProbeID, 0, {}, true, KEEP_SILENT_NO},
        {"same arm", KEEP_SILENT_UNTIL_NEW_ARM, 0, asid, {}, false, KEEP_SILENT_UNTIL_NEW_ARM},
        {"another arm", KEEP_SILENT_UNTIL_NEW_ARM, 0, asid + 1, {}, true, KEEP_SILENT_NO},
        {"date ahead", KEEP_SILENT_UNTIL_DATE, 0, 0, tomorrow, false, KEEP_SILENT_UNTIL_DATE},
        {"date passed", KEEP_SILENT_UNTIL_DATE, 0, 0, yesterday, true, KEEP_SILENT_NO},
        {"indefinitely", KEEP_SILENT_INDEFINITELY, 0, 0, {}, false, KEEP_SILENT_INDEFINITELY},
    };
    for (const Case& c : cases) {
        settings.m_Arm.eKeepSilentPolicyValue = c.policy;
        settings.m_Arm.ui64ProbeManagement_LastProbeID = c.lastProbe;
        settings.m_Arm.ui64ProbeManagement_LastArmSecurityID = c.lastArm;
        settings.m_Arm.stKeepSilentUntil = c.until;
        // Written before the call, so that the policy read back by Stored() shows what the call
        // itself changed.
        ASSERT_TRUE(settings.WriteArm(ARM_SETTINGS_ALL));
        // Starts from the opposite of the expected answer, so a call that leaves the variable
        // alone fails the test.
        bool suggest = !c.suggest;
        EXPECT_EQ(change->ManageProbeChange_OrlantSuggestCalibration(suggest), 0u) << c.name;
        EXPECT_EQ(suggest, c.suggest) << c.name;
        EXPECT_EQ(Stored().eKeepSilentPolicyValue, c.after) << c.name;
    }
    // A date that is no date cannot be compared.
    settings.m_Arm.eKeepSilentPolicyValue = KEEP_SILENT_UNTIL_DATE;
    // Only the settings in memory change here, while the stored policy is still the one of the
    // last case. The failure below therefore shows that the decision is made from memory.
    settings.m_Arm.stKeepSilentUntil = kZeroSystemTime;
    testsupport::GlobalLogCapture log;
    bool suggest = false;
    EXPECT_EQ(change->ManageProbeChange_OrlantSuggestCalibration(suggest), ORX_ERROR_UNKNOWN);
    EXPECT_THAT(log.Text(), HasSubstr(") - CompareSystemTime -> FALSE"));
}

TEST_F(ProbeQuestions, TheSuggestionIsShownByPolicyAndItsAnswerStartsTheCalibration)
{
    // Policy 1 with the same probe as last time: nothing is shown.
    settings.m_Arm.eKeepSilentPolicyValue = KEEP_SILENT_UNTIL_NEW_PROBE;
    settings.m_Arm.ui64ProbeManagement_LastProbeID = kBall6ProbeID;
    MountSpecsProbe(kBall6ProbeID);
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_EQ(prompts.suggestions, 0);

    // Another probe ends the policy; the operator keeps quiet until the next probe
    // and calibrates now.
    prompts.keepQuietEntry = 0;
    MountSpecsProbe(kBall3ProbeID);
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_EQ(prompts.suggestions, 1);
    // Entry 0 of the prompt stands for silence until the next probe. The probe just mounted is
    // stored as the last one with it, so the policy covers this probe and ends with a different
    // one.
    EXPECT_EQ(Stored().eKeepSilentPolicyValue, KEEP_SILENT_UNTIL_NEW_PROBE);
    EXPECT_EQ(Stored().ui64ProbeManagement_LastProbeID, kBall3ProbeID);
    EXPECT_THAT(scripts.started, ElementsAre(std::pair(1, PROBE_TYPE_CONTACT)));

    // A script start the data collector refuses ends with translation 30032.
    scripts.result = ORX_ERROR_ALREADY_EXISTS;
    settings.m_Arm.eKeepSilentPolicyValue = KEEP_SILENT_NO;
    MountSpecsProbe(kBall10ProbeID);
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_THAT(box.Shown(), ElementsAre("T30008", "T30032"));
    // The probe change itself succeeded; a calibration script that cannot start must not make it
    // run again.
    EXPECT_FALSE(change->RetryPending());
}

TEST_F(ProbeQuestions, NothingIsSuggestedForTheJustQualifiedProbeOrWhileTheDataCollectorRunsAScript)
{
    arm.justQualified = kBall6ProbeID;
    MountSpecsProbe(kBall6ProbeID);
    ASSERT_TRUE(Cycle());
    Settle();
    // The mark is used up by the change, so it suppresses the suggestion only once.
    EXPECT_EQ(arm.justQualified, 0u);
    EXPECT_EQ(prompts.suggestions, 0);

    // The event is created already signalled and stands for a script that is running in the data
    // collector.
    const auto running =
        platform::NamedEvent::Create("Global\\KeltDataCollectorScriptRunningEvent",
                                     platform::ResetMode::Manual, true, platform::ObjectAccess::KeltGroup);
    ASSERT_NE(running, nullptr);
    MountSpecsProbe(kBall3ProbeID);
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_EQ(prompts.suggestions, 0);
    // The event still exists after this but is no longer signalled, and the suggestion comes back:
    // its state counts, not its existence.
    running->Reset();
    MountSpecsProbe(kBall10ProbeID);
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_EQ(prompts.suggestions, 1);
    EXPECT_TRUE(box.Shown().empty());
}

TEST_F(ProbeQuestions, TheAdapterStatusIsKeptAndItsChangeAskedAsScripted)
{
    struct Case {
        const char* name;
        // Adapter status before the mount: 0 is not known yet, 1 without adapter, 2 with adapter.
        uint32_t last;
        // Goes into the probe's memory and yields the new status: 128 leads to 2 and 0 leads to 1.
        uint32_t pcod;
        bool askFlag;
        std::vector<int> answers;  // to the adapter question and its confirmation
        uint32_t lastAfter;
        std::vector<std::string> shown;
        // Whether the calibrations are voided, recognized by the recorded call "SetNewSpecs 2 0".
        bool invalidated;
    };
    const std::string withAdapter = "T15611\r\n\r\nT15612";
    const std::string withoutAdapter = "T15610\r\n\r\nT15612";
    // The new status is kept whatever the operator answers; only two answers of 6 void the
    // calibrations. In "yes then no" the status goes from 1 to 2, the 6 brings up the confirmation
    // T10207, and the 7 there leaves the calibrations alone. Without a known earlier status,
    // without a change, or with the question switched off, nothing is asked about the adapter.
    const Case cases[] = {
        {"first status", 0, 128, true, {}, 2, {"T30033"}, false},
        {"same status", 2, 128, true, {}, 2, {"T30033"}, false},
        {"question off", 1, 128, false, {}, 2, {"T30033"}, false},
        {"no", 1, 128, true, {7}, 2, {withAdapter, "T30033"}, false},
        {"yes then no", 1, 128, true, {6, 7}, 2, {withAdapter, "T10207", "T30033"}, false},
        {"removed, no", 2, 0, true, {7}, 1, {withoutAdapter, "T30033"}, false},
        // Every calibration is void: the probe is identified again and, not calibrated, asked about.
        {"yes twice", 1, 128, true, {6, 6}, 2, {withAdapter, "T10207", "T30033"}, true},
    };
    // Raised before each mount, so the cases use 5701, 5702 and so on. A new identifier makes each
    // mount a probe change, and one that the specs do not contain yet.
    uint64_t id = 5700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.m_Arm.dwProbeManagement_LastPWLAdapterStatus = c.last;
        settings.m_Arm.bAskAdapterChangeQuestion = c.askFlag;
        settings.m_Arm.eKeepSilentPolicyValue = KEEP_SILENT_UNTIL_NEW_PROBE;
        // The box collects its messages over the whole test, so the number shown before this case
        // is needed to cut out its own.
        const std::vector<std::string> before = box.Shown();
        // Answers are registered before the cycle that asks, since the question may be answered as
        // soon as it is put.
        if (!c.answers.empty()) box.Answer(c.pcod != 0 ? withAdapter : withoutAdapter, {c.answers[0]});
        if (c.answers.size() > 1) box.Answer("T10207", {c.answers[1]});
        // Discards the calls of the mount before, so that an earlier "SetNewSpecs 2 0" cannot
        // count for this case.
        arm.TakeCalls();
        Mount(++id, Memory(BallProbeMemory("Ball", c.pcod)));
        uint8_t changed = 0;
        ASSERT_TRUE(Cycle(&changed));
        EXPECT_EQ(changed, 1);
        ASSERT_TRUE(change->WaitUntilAnswered(std::chrono::seconds(10)));
        // The answer is applied by a later cycle, not while the question is open. That cycle is no
        // probe change of its own, so changed goes back to 0.
        ASSERT_TRUE(Cycle(&changed));
        EXPECT_EQ(changed, 0);
        Settle();
        const std::vector<std::string> all = box.Shown();
        const std::vector<std::string> shown(all.begin() + static_cast<long>(before.size()), all.end());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(settings.m_Arm.dwProbeManagement_LastPWLAdapterStatus, c.lastAfter);
        // Memory and stored area must agree, or the next start would compare the adapter with an
        // outdated status.
        EXPECT_EQ(Stored().dwProbeManagement_LastPWLAdapterStatus, c.lastAfter);
        const auto calls = arm.TakeCalls();
        const bool invalidated = std::find(calls.begin(), calls.end(), "SetNewSpecs 2 0") != calls.end();
        EXPECT_EQ(invalidated, c.invalidated);
        // A changed status ends the keep-silent policy 1.
        EXPECT_EQ(settings.m_Arm.eKeepSilentPolicyValue,
                  c.last != 0 && c.last != c.lastAfter ? KEEP_SILENT_NO : KEEP_SILENT_UNTIL_NEW_PROBE);
        if (c.invalidated) {
            // The probe is identified again with the new specs.
            EXPECT_EQ(arm.probe.qwProbeId, id);
            EXPECT_THAT(calls, Contains("ClearIdleTracking"));
        }
    }
}

TEST_F(ProbeQuestions, ACustomProbeLeadsToTheControlPanel)
{
    // The test creates the control panel's mutex itself and keeps it until the end, in place of a
    // running panel.
    const auto panel = platform::NamedMutex::Create("Global\\KeltControlPanelMutex", true,
                                                    platform::ObjectAccess::KeltGroup);
    ASSERT_NE(panel, nullptr);
    // The 64 marks the probe as a custom one; the adapter cases above pass 128 or 0 in the same
    // place and get no control panel.
    Mount(5801, Memory(BallProbeMemory("Custom ball", 64)));
    ASSERT_TRUE(Cycle());
    Settle();
    // Not in the specs: the operator is told and the control panel comes to the front.
    EXPECT_THAT(box.Shown(), ElementsAre("T30090"));
    EXPECT_THAT(windows.titles, ElementsAre("Kelt Control Panel"));

    // In the specs now, qualified: the operator may edit its attributes.
    kinematics::SpecsComponent properties;
    {
        // The model is shared with the mover, so it is changed under its lock. The enclosing block
        // releases the lock before the cycles below.
        std::lock_guard lock(arm.modelLock);
        ASSERT_EQ(arm.model.SelectProbeUsingID(5801), 0u);
        ASSERT_EQ(arm.model.GetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties), 0u);
        // Properties are read first and written back whole, so only this value changes. The probe
        // was added uncalibrated; 0.01 makes it count as qualified, which leads to the question
        // T30089 instead of T30090.
        properties.fCalculationResult = 0.01f;
        ASSERT_EQ(arm.model.SetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties), 0u);
    }
    box.Answer("T30089", {6});
    // Another probe has to come in between, or mounting 5801 again would be no change.
    MountSpecsProbe(kBall6ProbeID);
    Cycle();
    testsupport::GlobalLogCapture log;
    // No memory is passed this time: the probe is found in the specs, to which the first mount
    // added it.
    Mount(5801);
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_THAT(box.Shown(), ElementsAre("T30090", "T30089"));
    EXPECT_THAT(windows.titles, ElementsAre("Kelt Control Panel", "Kelt Control Panel"));
    EXPECT_THAT(log.Text(), HasSubstr("Info|Custom probe...\n"));
    EXPECT_THAT(log.Text(), HasSubstr("Info|User wants to edit custom probe attributes\n"));
}

TEST_F(ProbeQuestions, AnotherArmResetsTheLastProbeAndAdapterStatus)
{
    settings.m_Arm.ui64ProbeManagement_LastArmSecurityID = 99;
    settings.m_Arm.ui64ProbeManagement_LastProbeID = kBall6ProbeID;
    // The mounted probe has no adapter, so without the reset this would be a change from 2 to 1.
    // After the reset it is a first status, which is stored without a question; the empty box at
    // the end confirms it.
    settings.m_Arm.dwProbeManagement_LastPWLAdapterStatus = 2;
    context.dwLoggingLevel = 10;
    testsupport::GlobalLogCapture log;
    MountSpecsProbe(kBall6ProbeID);
    ASSERT_TRUE(Cycle());
    Settle();
    EXPECT_THAT(log.Text(), HasSubstr("Info|ASID changed -> qwLastProbeID and LastPWLAdapterStatus reset\n"));
    const sArmSettings stored = Stored();
    // The adapter status starts again from this probe; the last probe and arm are this one.
    EXPECT_EQ(stored.dwProbeManagement_LastPWLAdapterStatus, 1u);
    // The reset value is not what remains: the same change goes on to store this probe and this
    // arm, so the reset does not repeat with the next probe.
    EXPECT_EQ(stored.ui64ProbeManagement_LastProbeID, kBall6ProbeID);
    EXPECT_EQ(stored.ui64ProbeManagement_LastArmSecurityID, arm.securityId);
    EXPECT_THAT(box.Shown(), IsEmpty());
}

}  // namespace
}  // namespace probechangetest
