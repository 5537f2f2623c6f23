// The QBK mover's probe change: each probe type's probe, the delayed change away
// from the scanner, the sinks of the new target, the sounds and the boxes.
#include <thread>

#include "foundation/log/log.h"
#include "movers/mover_operations.h"
#include "tests/support/wait_for.h"
#include "tests/trackers/qbk/probe_change_fixture.h"
#include "trackers/qbk/qbk_tracker_factory.h"

namespace qbktest {
namespace {

// Drives the mover's probe change with scripted targets and checks the resulting probe, sinks,
// sounds and notices. Tests call Ready for a prepared mover, add or store targets, then select one
// and run a change, which leaves its outcome in the fixture's changed. Some run the whole GetData
// cycle instead, which makes the change itself and shows the boxes that a failed change left
// behind. The same sound numbers recur: 7 when a probe is identified, 8 when there is none, 11
// when the change fails. The mover remembers the applied target, so repeating a selection does
// nothing.
struct sProbeTypeCase {
    const char* what;
    sQBKTarget target;
    // Expected qwProbeId: a fixed 100 for the reflector, otherwise taken from the digits that
    // begin the target's number text.
    uint64_t id;
    std::string name;
    float diameter;
    float secondValue;
    // Expected bScannerPresent, which is true for reflectors and probes as well, not just for a
    // scanner.
    bool identified;
    uint32_t sound;
};

sQBKTarget QBKReflectorCase()
{
    sQBKTarget t = QBKTestTarget(PROBE_TYPE_TRACKER_0, u"{reflector}", u"RRR 1.5");
    // Half of the expected diameter: 19.05 * 2 = 38.1.
    t.mReflectorValue2 = 19.05;
    return t;
}

sQBKTarget QBKProbeWithTipCase()
{
    sQBKTarget t = QBKTestTarget(PROBE_TYPE_TRACKER_1, u"{probe1}", u"Probe A");
    // The id comes from the leading digits, so "42ab" gives 42.
    t.mProbeNumberText = u"42ab";
    // With a tip present, its name is joined to the probe's as "Probe A - Ball 6", and its
    // diameter and second value become the probe's.
    t.mTipIdentifier = u"T-6";
    t.mTipName = u"Ball 6";
    t.mTipDiameter = 6.0;
    t.mTipValue2 = 120.5;
    return t;
}

sQBKTarget QBKProbeWithoutTipCase()
{
    sQBKTarget t = QBKTestTarget(PROBE_TYPE_TRACKER_3, u"{probe3}", u"Probe B");
    // No digit at the start, so the expected id is 0 and not 7.
    t.mProbeNumberText = u"x7";
    // mTipIdentifier stays unset in this case, and the tip name and the diameter of 3.0 must then
    // not reach the probe: the expected diameter is 0.
    t.mTipName = u"ignored";
    t.mTipDiameter = 3.0;
    return t;
}

sQBKTarget QBKUnknownKindCase()
{
    sQBKTarget t = QBKTestTarget(PROBE_TYPE_NONE, u"{other}", u"Other");
    // A usable number on purpose: for this type the id must still be 0, not 5.
    t.mProbeNumberText = u"5";
    return t;
}

TEST_F(QBKProbeChangeTest, EachProbeTypeGivesItsProbe)
{
    const sProbeTypeCase cases[] = {
        {"reflector", QBKReflectorCase(), 100, "RRR 1.5", 38.1f, 0.0f, true, 7},
        {"probe with a tip", QBKProbeWithTipCase(), 42, "Probe A - Ball 6", 6.0f, 120.5f, true, 7},
        {"probe without a tip", QBKProbeWithoutTipCase(), 0, "Probe B - T10254", 0.0f, 0.0f, true, 7},
        {"unknown kind", QBKUnknownKindCase(), 0, "", 0.0f, 0.0f, false, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new start for each case, so the sounds compared at the end of the loop body hold just
        // this case's one sound.
        Ready();
        AddTarget(c.target);
        ASSERT_TRUE(SelectAndChange(c.target.mIdentifier));
        EXPECT_EQ(changed, 1);
        const sCurrentProbe probe = Mover().Probe();
        EXPECT_EQ(probe.nProbeType, c.target.mProbeType);
        EXPECT_EQ(probe.qwProbeId, c.id);
        EXPECT_EQ(probe.strProbeName, c.name);
        EXPECT_FLOAT_EQ(probe.fDiameter, c.diameter);
        EXPECT_FLOAT_EQ(probe.fSecondValue, c.secondValue);
        EXPECT_EQ(probe.bScannerPresent, c.identified);
        // 0 even for the unknown kind, whose target is selected all the same; with no target
        // selected the index is -1.
        EXPECT_EQ(probe.nListIndex, 0);
        // Compared with the mover's own rule applied to the same probe, so this checks that the
        // flags were refreshed after the other fields, not a fixed value.
        EXPECT_EQ(probe.dwStatusFlags, UpdateProbeStatusFlags(probe, 0));
        EXPECT_EQ(Mover().sounds, std::vector<uint32_t>{c.sound});
    }
}

TEST_F(QBKProbeChangeTest, TheTargetTheTrackerFollowsAtConnectionIsTheFirstProbe)
{
    const struct {
        int32_t type;
        const char16_t* key;
    } cases[] = {
        {PROBE_TYPE_TRACKER_0, u"{r}"}, {PROBE_TYPE_TRACKER_1, u"{p1}"}, {PROBE_TYPE_TRACKER_3, u"{p3}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Clears the previous case's script; the same three targets are then added again, and just
        // the selected one differs.
        library.resetTracker();
        for (const sQBKTarget& target : {QBKTestTarget(PROBE_TYPE_TRACKER_0, u"{r}", u"Reflector"),
                                         QBKTestTarget(PROBE_TYPE_TRACKER_1, u"{p1}", u"First"),
                                         QBKTestTarget(PROBE_TYPE_TRACKER_3, u"{p3}", u"Second")})
            ScriptTarget(target);
        library.selectTarget(c.key);
        // Comes after the selection, so the mover connects to a tracker that already follows a
        // target. No selection event is sent; the first probe change has to find the target
        // itself.
        Ready();
        ASSERT_TRUE(RunProbeChange());
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(Mover().Probe().nProbeType, c.type);
    }
    // The targets of the last case are still scripted, so the selection alone makes the
    // difference. Going from no probe to no probe is not reported as a change.
    library.selectTarget(u"");
    Ready();
    ASSERT_TRUE(RunProbeChange());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(Mover().Probe().nProbeType, PROBE_TYPE_NONE);
}

TEST_F(QBKProbeChangeTest, NoSelectedTargetLeavesNoProbe)
{
    Ready();
    AddTarget(QBKReflectorCase());
    ASSERT_TRUE(SelectAndChange(u"{reflector}"));
    // Removes the 7 of the reflector's change, so that the 8 for losing the probe stands alone
    // below.
    Mover().sounds.clear();
    ASSERT_TRUE(SelectAndChange(u""));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Mover().Probe().nProbeType, PROBE_TYPE_NONE);
    EXPECT_EQ(Mover().Probe().qwProbeId, 0u);
    // -1 marks that there is no probe, unlike the 0 of a selected target of unknown kind.
    EXPECT_EQ(Mover().Probe().nListIndex, -1);
    EXPECT_EQ(Mover().sounds, std::vector<uint32_t>{8});
}

TEST_F(QBKProbeChangeTest, AnUnchangedSelectionChangesNothing)
{
    Ready();
    AddTarget(QBKReflectorCase());
    ASSERT_TRUE(SelectAndChange(u"{reflector}"));
    Mover().sounds.clear();
    // The selected key equals the applied one, so the change ends early, without a sound.
    ASSERT_TRUE(RunProbeChange());
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(Mover().sounds.empty());
}

TEST_F(QBKProbeChangeTest, AForgottenTargetIsAppliedAgain)
{
    Ready();
    AddTarget(QBKProbeWithTipCase());
    ASSERT_TRUE(SelectAndChange(u"{probe1}"));
    sQBKTarget newTip = QBKProbeWithTipCase();
    newTip.mTipName = u"Ball 3";
    newTip.mTipDiameter = 3.0;
    // Replaces the stored data under the same key, {probe1}. The selection looks unchanged, so the
    // new tip would go unnoticed without the ForgetApplied call that follows.
    StoreTarget(newTip);
    mover->Targets().ForgetApplied();
    ASSERT_TRUE(RunProbeChange());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Mover().Probe().strProbeName, "Probe A - Ball 3");
    EXPECT_FLOAT_EQ(Mover().Probe().fDiameter, 3.0f);
}

// Stable probing belongs to the probe it was switched on for: every probe change
// switches it off, and a tracker without the switch still changes its probe.
TEST_F(QBKProbeChangeTest, TheFactorysMoverHandsItsScannerToTheSettingsRequests)
{
    cVentrelTrackerMoverQBKFactory factory(KELT_QBK_LIBRARY);
    sMoverObjects objects = factory.Create(MOVER_TRACKER_QBK, *context);
    // Asserted because the operations object is used right below.
    ASSERT_NE(objects.pMover, nullptr);
    ASSERT_NE(objects.pOperations, nullptr);
    // No probe change has run on these new objects, so there is no scanner to hand out yet and the
    // answer is empty.
    EXPECT_FALSE(objects.pOperations->GetSettingsScanner());
}

TEST_F(QBKProbeChangeTest, AProbeChangeSwitchesStableProbingOff)
{
    // Must be scripted before Ready: without it the mover reports no stable probing trigger, as
    // the next test shows.
    library.addTrigger(QBK_TRIGGER_STABLE_PROBING);
    Ready();
    AddTarget(QBKReflectorCase());
    AddTarget(QBKProbeWithTipCase());
    ASSERT_TRUE(SelectAndChange(u"{reflector}"));
    ASSERT_EQ(Mover().EnableStableProbing(true), 0u);
    ASSERT_TRUE(SelectAndChange(u"{probe1}"));
    // Starts as true, so a false result proves that the mover wrote it. The log below has one =0
    // from the reflector's change, the =1 from the switch, and another =0 from the probe's change.
    bool on = true;
    ASSERT_EQ(Mover().IsStableProbingEnabled(on), 0u);
    EXPECT_FALSE(on);
    EXPECT_EQ(CallsStartingWith({"StableProbing.On"}),
              (std::vector<std::string>{"StableProbing.On=0", "StableProbing.On=1", "StableProbing.On=0"}));
}

TEST_F(QBKProbeChangeTest, AProbeChangeWithoutTheStableProbingSwitchStillChangesTheProbe)
{
    Ready();
    ASSERT_FALSE(mover->HasStableProbingTrigger());
    AddTarget(QBKReflectorCase());
    ASSERT_TRUE(SelectAndChange(u"{reflector}"));
    EXPECT_EQ(Mover().Probe().nProbeType, PROBE_TYPE_TRACKER_0);
    // The missing switch is no failure: the normal 7 is played, not the 11 of a failed change.
    EXPECT_EQ(Mover().sounds, std::vector<uint32_t>{7});
}

TEST_F(QBKProbeChangeTest, AProbeTargetGetsItsTipAndFaceSinksAndAReflectorNone)
{
    Ready();
    AddTarget(QBKReflectorCase());
    AddTarget(QBKProbeWithTipCase());
    ASSERT_TRUE(SelectAndChange(u"{probe1}"));
    EXPECT_TRUE(mover->Sink(QBK_SINK_TIP_COLLECTION).IsAdvised());
    EXPECT_TRUE(mover->Sink(QBK_SINK_PROBE_FACE_COLLECTION).IsAdvised());
    // Once for the face update, and once more as that update reads the targets again.
    EXPECT_EQ(CallsStartingWith({"Faces.Selected"}).size(), 2u);
    // The reflector comes second on purpose, so the test shows that the sinks set up for the probe
    // are released and not merely that a reflector adds none.
    ASSERT_TRUE(SelectAndChange(u"{reflector}"));
    EXPECT_FALSE(mover->Sink(QBK_SINK_TIP_COLLECTION).IsAdvised());
    EXPECT_FALSE(mover->Sink(QBK_SINK_PROBE_FACE_COLLECTION).IsAdvised());
}

TEST_F(QBKProbeChangeTest, AFailedTipSinkFailsTheChangeOnceWithItsBox)
{
    Ready();
    AddTarget(QBKProbeWithTipCase());
    // Makes that one tracker call fail; its text is what the user should see in the box.
    library.failCall("Probe.TipCollection", qbk::E_Fail, u"tips are gone");
    EXPECT_FALSE(SelectAndChange(u"{probe1}"));
    EXPECT_EQ(Mover().sounds, (std::vector<uint32_t>{11}));
    // The failed change left the box waiting, and this cycle shows it. The cycle itself still
    // succeeds.
    ASSERT_TRUE(mover->GetData(nullptr)) << mover->LastError();
    EXPECT_EQ(box.notices, std::vector<std::string>{"tips are gone"});
    // The applied key holds the failed target: the next cycle does not try again.
    ASSERT_TRUE(RunProbeChange());
    EXPECT_EQ(changed, 0);
}

TEST_F(QBKProbeChangeTest, FailureBoxesWaitForTheRecordLockAndNeverStopTheLoop)
{
    Ready();
    // The second argument is the index of the custom trigger profile; -1 means none, which makes
    // the scanner's change fail.
    library.setProfiles(1, -1);
    AddTarget(QBKTestTarget(PROBE_TYPE_TRACKER_SCANNER, u"{scanner}", u"WVN"));
    SelectTarget(u"{scanner}");
    // This cycle both makes the failing change and shows its notice, yet returns true, so a failed
    // change does not end the main loop.
    ASSERT_TRUE(mover->GetData(nullptr)) << mover->LastError();
    ASSERT_EQ(box.notices, std::vector<std::string>{"Measurement profile not found"});
    EXPECT_EQ(box.modal, 0);
    // One entry for each notice, telling whether the record lock was free while it was shown.
    EXPECT_EQ(box.recordLockFree, std::vector<bool>{true});
    EXPECT_EQ(box.captions, std::vector<std::string>{"KeltService"});
    EXPECT_EQ(box.flags, std::vector<uint32_t>{0x10030u});
    EXPECT_EQ(Mover().sounds.back(), 11u);
    // Shown once: the next cycle has nothing more to show.
    ASSERT_TRUE(mover->GetData(nullptr));
    EXPECT_EQ(box.notices.size(), 1u);
}

TEST_F(QBKProbeChangeTest, TheCycleAsksTheTrackerForTheNewProbeWithTheRecordLockFree)
{
    const struct {
        const char* held;
        sQBKTarget target;
    } cases[] = {
        {"Tracker.TargetCollection", QBKProbeWithTipCase()},
        {"Probe.TipCollection", QBKProbeWithTipCase()},
        {"Faces.Selected", QBKProbeWithTipCase()},
        {"Profiles.Count", QBKTestTarget(PROBE_TYPE_TRACKER_SCANNER, u"{scanner}", u"WVN")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        Ready();
        library.setProfiles(profiles, 1);
        AddTarget(c.target);
        SelectTarget(c.target.mIdentifier);
        // The main loop's cycle makes the change; the tracker does not answer until released.
        library.holdCall(c.held);
        bool ok = false;
        std::thread cycle([&] { ok = mover->GetData(nullptr); });
        const bool waiting = testsupport::WaitFor([&] { return library.callsWaiting() == 1; });
        // Read while the call is still held, as it would prove nothing afterwards; if the wait
        // timed out, the lock is not asked at all.
        const bool free = waiting && mover->RecordLockFree();
        // Must come before join, since the cycle cannot finish while its call is held. The checks
        // follow the join because a fatal assertion before it would destroy a running std::thread
        // and end the program.
        library.holdCall(nullptr);
        cycle.join();
        EXPECT_TRUE(waiting);
        EXPECT_TRUE(free);
        EXPECT_TRUE(ok) << mover->LastError();
        EXPECT_EQ(Mover().Probe().nProbeType, c.target.mProbeType);
        EXPECT_TRUE(box.notices.empty()) << ::testing::PrintToString(box.notices);
    }
}

TEST_F(QBKProbeChangeTest, AScannerThatCannotStartFailsTheChangeWithItsText)
{
    Ready();
    AddTarget(QBKTestTarget(PROBE_TYPE_TRACKER_SCANNER, u"{scanner}", u"WVN"));
    library.setProfiles(1, 0);
    // A null scanner from the factory: the scanner path raises.
    scanners.Register(PROBE_TYPE_TRACKER_SCANNER, [](int32_t, const sScannerServices&) { return nullptr; });
    EXPECT_FALSE(SelectAndChange(u"{scanner}"));
    ASSERT_TRUE(mover->GetData(nullptr));
    ASSERT_EQ(box.notices.size(), 1u);
    // Just the start of the text is matched, up to "0x", so the test does not depend on the error
    // code that follows.
    EXPECT_NE(box.notices[0].find("Scanning_Init -> 0x"), std::string::npos) << box.notices[0];
}

TEST_F(QBKProbeChangeTest, SpeakerSoundPlaysTheDefaultFileForEverySound)
{
    Ready();
    sounds.SetResult(true);
    const size_t before = sounds.Played().size();
    // The qualified name calls the base class directly, past any override in the test mover, so
    // the sound player is really reached.
    for (uint32_t id : {7u, 8u, 11u}) EXPECT_EQ(mover->cVentrelTrackerMoverQBK::SpeakerSound(id, 0), 0u);
    const auto played = sounds.Played();
    ASSERT_EQ(played.size(), before + 3);
    for (size_t i = before; i < played.size(); ++i) EXPECT_EQ(played[i], folder.Path() / "Default sound.wav");
    sounds.SetResult(false);
    EXPECT_NE(mover->cVentrelTrackerMoverQBK::SpeakerSound(7, 0), 0u);
    // Still 0 although the player has just been set to fail, so this call does not depend on the
    // player's result.
    EXPECT_EQ(mover->SpeakerCustomSound(440, 1, 1, 0), 0u);
}

TEST_F(QBKProbeChangeTest, TheProbeListIsTheScannersOnly)
{
    Ready();
    AddTarget(QBKReflectorCase());
    ASSERT_TRUE(SelectAndChange(u"{reflector}"));
    // Starts at a value of its own, so the later comparison with probes.size() shows that the call
    // wrote it.
    uint32_t count = 7;
    std::vector<sProbeInfo> probes;
    std::vector<sProbeInfoA> probesA;
    EXPECT_EQ(mover->GetAvailableProbesW(count, probes), ORX_ERROR_NOT_SUPPORTED_BY_PROBE);
    EXPECT_EQ(mover->GetAvailableProbesA(count, probesA), ORX_ERROR_NOT_SUPPORTED_BY_PROBE);
    ChangeToScanner();
    EXPECT_EQ(mover->GetAvailableProbesW(count, probes), 0u);
    EXPECT_EQ(count, probes.size());
    EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace qbktest
