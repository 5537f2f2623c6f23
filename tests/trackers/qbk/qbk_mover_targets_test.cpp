// The QBK mover's targets over the stand-in library: the map from the tracker's
// target collection, the selection events, the face of the scanner and what
// clients read.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/specs/simulated_arm_specs.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/test_translations.h"
#include "tests/trackers/qbk/archive_reader.h"
#include "tests/trackers/qbk/qbk_mover_fixture.h"
#include "tests/trackers/qbk/recording_owner.h"

namespace qbktest {
namespace {

QBKScriptedTarget ScriptedTarget(uint32_t kind, const char16_t* guid, const char16_t* name)
{
    // The braces zero each field, so a target has no face, no tip and no failing read unless the
    // test sets them.
    QBKScriptedTarget t{};
    t.kind = kind;
    t.guid = guid;
    t.name = name;
    return t;
}

class QBKMoverTargets : public QBKMoverTest {
protected:
    // Raises the target collection's selection event with `target`.
    void RaiseSelected(qbk::IUnknown* target)
    {
        const qbk::EventArg args[] = {Object(nullptr), Object(target)};
        uint32_t delivered = 0;
        ASSERT_EQ(library.raiseTrackerEvent("Targets", 1, args, 2, &delivered), qbk::S_Ok);
        ASSERT_EQ(delivered, 1u);
    }
    // Makes an object separate from the one in the tracker's collection but with the same GUID,
    // which is what the mover knows a target by. Used as Target(x).Get(), the temporary lives
    // until the whole call has ended, so the raw pointer stays valid during it.
    cComPtr<qbk::IUnknown> Target(const QBKScriptedTarget& script)
    {
        cComPtr<qbk::IUnknown> target;
        EXPECT_EQ(library.createTarget(&script, target.Put()), qbk::S_Ok);
        return target;
    }
};

TEST_F(QBKMoverTargets, MapFilledAtConnectionWithEveryKind)
{
    QBKScriptedTarget reflector = ScriptedTarget(QBK_TARGET_REFLECTOR, u"{R}", u"Ball 1.5");
    // Slots and fields are numbered crosswise: the first scripted value, 19.05, ends up in
    // mReflectorValue2 and the second, 0.5, in mReflectorValue1.
    reflector.reflectorValues[0] = 19.05;
    reflector.reflectorValues[1] = 0.5;
    library.addTarget(&reflector);
    QBKScriptedTarget scanner = ScriptedTarget(QBK_TARGET_SCANNER, u"{S}", u"WVN");
    scanner.probeNumberText = u"42";
    scanner.probeKind = 9;
    scanner.hasFace = 1;
    scanner.faceId = 2;
    scanner.faceText = u"Top";
    scanner.faceValue = 1.5;
    library.addTarget(&scanner);
    QBKScriptedTarget probe = ScriptedTarget(QBK_TARGET_PROBE_FIRST, u"{P}", u"Probe");
    probe.hasTip = 1;
    probe.tipIdentifier = u"T-1";
    probe.tipName = u"Tip 6";
    probe.tipDiameter = 6;
    probe.tipValue2 = 100;
    probe.tipKind = 3;
    library.addTarget(&probe);
    QBKScriptedTarget second = ScriptedTarget(QBK_TARGET_PROBE_SECOND, u"{Q}", u"Probe 2");
    library.addTarget(&second);
    QBKScriptedTarget unknown = ScriptedTarget(QBK_TARGET_UNKNOWN, u"{U}", u"Other");
    library.addTarget(&unknown);
    Prepared();

    const sQBKTarget r = mover->Targets().Record(u"{R}");
    EXPECT_EQ(r.mProbeType, 20);
    EXPECT_EQ(r.mName, u"Ball 1.5");
    EXPECT_DOUBLE_EQ(r.mReflectorValue1, 0.5);
    EXPECT_DOUBLE_EQ(r.mReflectorValue2, 19.05);
    const sQBKTarget s = mover->Targets().Record(u"{S}");
    EXPECT_EQ(s.mProbeType, 24);
    EXPECT_EQ(s.mProbeNumberText, u"42");
    EXPECT_EQ(s.mProbeKind, 9);
    EXPECT_EQ(s.mFaceText, u"Top");
    EXPECT_EQ(s.mFaceId, 2);
    EXPECT_DOUBLE_EQ(s.mFaceValue, 1.5);
    const sQBKTarget p = mover->Targets().Record(u"{P}");
    EXPECT_EQ(p.mProbeType, 21);
    EXPECT_EQ(p.mTipIdentifier, u"T-1");
    EXPECT_EQ(p.mTipName, u"Tip 6");
    EXPECT_DOUBLE_EQ(p.mTipDiameter, 6);
    EXPECT_DOUBLE_EQ(p.mTipValue2, 100);
    EXPECT_EQ(p.mTipKind, 3);
    EXPECT_EQ(mover->Targets().Record(u"{Q}").mProbeType, 23);
    // A target of unknown kind is not dropped: it gets type 0 and keeps its name. The other kinds
    // map to 20 for a reflector, 24 for the scanner, and 21 and 23 for the two probes.
    EXPECT_EQ(mover->Targets().Record(u"{U}").mProbeType, 0);
    EXPECT_EQ(mover->Targets().Record(u"{U}").mName, u"Other");
}

// The binary form clients receive: the reflector's slot 14 value, then its slot 13
// value (the radius, of which the probe's diameter is twice).
TEST_F(QBKMoverTargets, ReflectorBinaryFormSendsItsSlot14ValueFirst)
{
    QBKScriptedTarget reflector = ScriptedTarget(QBK_TARGET_REFLECTOR, u"{R}", u"Ball 1.5");
    reflector.reflectorValues[0] = 19.05;  // slot 13
    reflector.reflectorValues[1] = 0.5;    // slot 14
    library.addTarget(&reflector);
    Prepared();

    sQBKTarget r = mover->Targets().Record(u"{R}");
    const std::string bytes = r.GetSerialised(true);
    // The reader has no field names, so each value must be taken in order and with its exact
    // width. The results ignored below are read only to reach the two reflector values at the end.
    ArchiveReader reader(bytes);
    EXPECT_EQ(reader.Text(), u"{R}");
    EXPECT_EQ(reader.Text(), u"Ball 1.5");
    reader.Text();
    reader.F64();
    EXPECT_EQ(reader.I32(), 20);
    reader.U8();
    reader.Text();
    reader.Text();
    reader.I32();
    EXPECT_EQ(reader.F64(), 0.5);
    EXPECT_EQ(reader.F64(), 19.05);
}

TEST_F(QBKMoverTargets, ChangedEventRebuildsTheMap)
{
    // A target collection of the scripted tracker, taken from a tracker of the
    // test's own (connected before the mover's, whose events are raised).
    cComPtr<qbk::IUnknown> connection;
    ASSERT_EQ(library.createConnection(connection.Put()), qbk::S_Ok);
    cComPtr<qbk::IConnection> connectionIf;
    ASSERT_EQ(connection->QueryInterface(qbk::IID_Connection, reinterpret_cast<void**>(connectionIf.Put())),
              qbk::S_Ok);
    cComPtr<qbk::IUnknown> tracker;
    ASSERT_EQ(connectionIf->Connect(u"127.0.0.1", tracker.Put()), qbk::S_Ok);
    cComPtr<qbk::ITracker> trackerIf;
    ASSERT_EQ(tracker->QueryInterface(qbk::IID_Tracker, reinterpret_cast<void**>(trackerIf.Put())),
              qbk::S_Ok);
    cComPtr<qbk::IUnknown> collection;
    ASSERT_EQ(trackerIf->get_TargetCollection(collection.Put()), qbk::S_Ok);
    Prepared();
    QBKScriptedTarget reflector = ScriptedTarget(QBK_TARGET_REFLECTOR, u"{R}", u"Ball");
    // The reflector is added only after the preparation, so the map filled at the connection
    // cannot hold it. Finding it afterwards proves that the event read the collection again.
    library.addTarget(&reflector);
    const qbk::EventArg args[] = {Object(collection.Get())};
    uint32_t delivered = 0;
    ASSERT_EQ(library.raiseTrackerEvent("Targets", 4, args, 1, &delivered), qbk::S_Ok);
    ASSERT_EQ(delivered, 1u);
    EXPECT_EQ(mover->Targets().Record(u"{R}").mProbeType, 20);
}

TEST_F(QBKMoverTargets, SameGuidKeepsTheLaterTarget)
{
    QBKScriptedTarget first = ScriptedTarget(QBK_TARGET_REFLECTOR, u"{R}", u"First");
    QBKScriptedTarget later = ScriptedTarget(QBK_TARGET_PROBE_FIRST, u"{R}", u"Later");
    library.addTarget(&first);
    library.addTarget(&later);
    Prepared();
    const sQBKTarget r = mover->Targets().Record(u"{R}");
    // Name and type are both checked because the later target must replace the whole record, not
    // be merged into it: "Later" goes with type 21, not with the reflector's 20.
    EXPECT_EQ(r.mName, u"Later");
    EXPECT_EQ(r.mProbeType, 21);
}

TEST_F(QBKMoverTargets, FailingTargetReadKeepsEarlierTargets)
{
    QBKScriptedTarget good = ScriptedTarget(QBK_TARGET_REFLECTOR, u"{A}", u"Good");
    QBKScriptedTarget bad = ScriptedTarget(QBK_TARGET_REFLECTOR, u"{B}", u"Bad");
    // Makes a value read of this target fail. It is added after the good one, and Prepared() must
    // still succeed, so one unreadable target does not cost the connection.
    bad.failValue = 1;
    library.addTarget(&good);
    library.addTarget(&bad);
    Prepared();
    EXPECT_EQ(mover->Targets().Record(u"{A}").mName, u"Good");
    sQBKTarget record;
    // Calling the update directly shows what the preparation hides: the failure code and the
    // partly filled record.
    EXPECT_EQ(mover->UpdateTarget(Target(bad).Get(), record), 0x25145E00u);
    // The values read before the failure stay.
    EXPECT_EQ(record.mName, u"Bad");
}

TEST_F(QBKMoverTargets, SelectionEventsFollowTheRule)
{
    QBKScriptedTarget scanner = ScriptedTarget(QBK_TARGET_SCANNER, u"{S}", u"WVN");
    QBKScriptedTarget reflector = ScriptedTarget(QBK_TARGET_REFLECTOR, u"{R}", u"Ball");
    library.addTarget(&scanner);
    library.addTarget(&reflector);
    Prepared();
    // The rule compares a new selection with the current probe, so the mover must be on the
    // scanner, type 24, before the first event.
    mover->SetProbeType(24);
    testsupport::GlobalLogCapture log;
    // Losing the target while on the scanner only marks a change as pending. When the same scanner
    // is selected again the request is cancelled, so a short loss does not rebuild the probe.
    RaiseSelected(nullptr);
    EXPECT_TRUE(mover->Targets().IsPending());
    RaiseSelected(Target(scanner).Get());
    EXPECT_FALSE(mover->Targets().IsPending());
    const auto lines = log.Lines();
    // The message is searched for inside each line because a log line carries more than the
    // message, such as its level.
    EXPECT_NE(
        std::find_if(lines.begin(), lines.end(),
                     [](const std::string& line) {
                         return line.find("New target is once again WVN -> Cancel target change request") !=
                                std::string::npos;
                     }),
        lines.end());
    // A really different target is not cancelled: its GUID becomes the selected key.
    RaiseSelected(Target(reflector).Get());
    EXPECT_EQ(mover->Targets().SelectedKey(), u"{R}");
}

TEST_F(QBKMoverTargets, ProbeDataCarriesTheSelectedTarget)
{
    QBKScriptedTarget reflector = ScriptedTarget(QBK_TARGET_REFLECTOR, u"{R}", u"Ball");
    library.addTarget(&reflector);
    Prepared();
    RaiseSelected(Target(reflector).Get());
    ASSERT_TRUE(mover->GetProbeData());
    const std::string form = mover->Targets().SelectedRecord().GetSerialised();
    // An empty form would make the comparison below pass without checking a byte.
    ASSERT_FALSE(form.empty());
    const auto live = mover->Live();
    // The length is given explicitly, so exactly the form's bytes are compared and a zero byte
    // among them would not end the comparison early.
    EXPECT_EQ(std::string(live->PrivProbeInfo.szTrackerText, form.size()), form);
}

TEST_F(QBKMoverTargets, TargetStatusWithTranslations)
{
    // The two texts are templates: the target's name fills the first and the face the second, and
    // the results are joined by a space.
    testsupport::LoadTestTranslations({30118, 30119}, "qbk-targets.txt",
                                      {{30118, "Target %s"}, {30119, "Face %s"}});
    QBKScriptedTarget scanner = ScriptedTarget(QBK_TARGET_SCANNER, u"{S}", u"WVN");
    scanner.hasFace = 1;
    scanner.faceId = 7;
    scanner.faceText = u"Odd";
    library.addTarget(&scanner);
    Prepared();
    RaiseSelected(nullptr);
    // Starts filled, so the empty result shows that the call clears the text when nothing is
    // selected instead of leaving it alone.
    std::string text = "old";
    EXPECT_EQ(mover->GetTargetStatus(text), 0u);
    EXPECT_EQ(text, "");
    RaiseSelected(Target(scanner).Get());
    EXPECT_EQ(mover->GetTargetStatus(text), 0u);
    // Face id 7 is shown as "?", although the face has the text "Odd": the status does not take
    // over the tracker's own text for it.
    EXPECT_EQ(text, "Target WVN Face ?");
}

TEST_F(QBKMoverTargets, TipSelectionRequestsARebuild)
{
    QBKScriptedTarget probe = ScriptedTarget(QBK_TARGET_PROBE_FIRST, u"{P}", u"Probe");
    library.addTarget(&probe);
    Prepared();
    RaiseSelected(Target(probe).Get());
    // Marks the selected target as already applied, so no change is outstanding and the request
    // seen below can only come from the tip. The key is the same before and after, so comparing
    // keys would not find this change.
    mover->Targets().SetApplied(u"{P}");
    ASSERT_FALSE(mover->Targets().ChangeRequested());
    EXPECT_EQ(mover->UpdateSelectedTip(nullptr), 0u);
    EXPECT_TRUE(mover->Targets().ChangeRequested());
}

TEST_F(QBKMoverTargets, FaceOnAReflectorOnlyRebuildsTheMap)
{
    Prepared();
    mover->SetProbeType(20);
    QBKScriptedTarget later = ScriptedTarget(QBK_TARGET_REFLECTOR, u"{L}", u"Later");
    library.addTarget(&later);
    // A null face is accepted here because the current probe is a reflector; on the scanner the
    // same call fails, as the next test shows. The target added after the preparation proves the
    // rebuild.
    EXPECT_EQ(mover->UpdateSelectedProbeFace(nullptr), 0u);
    EXPECT_EQ(mover->Targets().Record(u"{L}").mName, u"Later");
}

TEST_F(QBKMoverTargets, FaceChangedSelectsTheFaceInTheModel)
{
    Prepared();
    mover->SetProbeType(24);
    // Without specs the face is kept but the model cannot follow.
    EXPECT_EQ(mover->FaceChanged(2), 0x25145E14u);
    // The face id is stored before the model is asked, so it survives the failure.
    EXPECT_EQ(mover->Probe().nLastWord, 2);
    mover->SetSensorSpecs(sim::specs::MakeSimulatedTrackerSpecs());
    ASSERT_EQ(mover->Kinetra_InitUsingGivenSpecs(5), 0u);
    cComPtr<qbk::IUnknown> face;
    // The face is created with the probe id that the scanner has in the simulated specs. That
    // match lets the model find the probe, and its name and list index then come from the specs,
    // not from the text "Top".
    ASSERT_EQ(
        library.createFace(static_cast<int32_t>(sim::specs::kTrackerScannerProbeID), u"Top", 0, face.Put()),
        qbk::S_Ok);
    EXPECT_EQ(mover->UpdateSelectedProbeFace(face.Get()), 0u);
    const sCurrentProbe probe = mover->Probe();
    EXPECT_EQ(probe.nLastWord, 2);
    EXPECT_EQ(probe.strProbeName, "BRX 33");
    EXPECT_EQ(probe.nListIndex, 1);
    // With the scanner as current probe a face is required, so null is an error here.
    EXPECT_EQ(mover->UpdateSelectedProbeFace(nullptr), 0x25145E00u);
}

}  // namespace
}  // namespace qbktest
