// The sinks of the targets, faces, tips, triggers and triggered measurements.
#include <gtest/gtest.h>

#include "tests/foundation/global_log_capture.h"
#include "tests/trackers/qbk/recording_owner.h"
#include "tests/trackers/qbk/standin_library.h"
#include "trackers/qbk/event_sinks.h"

namespace {

using namespace qbktest;

// Sinks are made inside the tests, so their pointers are released before the owner and library
// they work with. The owner records each call and answers pushes from its refusals list, in order.
class QBKMoreEventSinks : public ::testing::Test {
protected:
    StandinLibrary library;
    RecordingOwner owner;
    testsupport::GlobalLogCapture log;
};

// Four accepted events leave only three owner calls: one of events 2 and 4 returns S_Ok without
// passing anything on. S_Ok therefore does not mean that the owner was told.
TEST_F(QBKMoreEventSinks, TargetEventsReachTheirOwnerMethods)
{
    auto sink = MakeSink<cQBKEventSink_TargetCollection>(owner);
    auto target = library.Information(u"", u"", 0);
    const qbk::EventArg selected[] = {Object(nullptr), Object(target.Get())};
    // A null target is a valid selection and still reaches the owner, which records it as a call
    // of its own.
    const qbk::EventArg none[] = {Object(nullptr), Object(nullptr)};
    const qbk::EventArg changed[] = {Object(target.Get())};
    EXPECT_EQ(sink->Invoke(1, selected, 2), qbk::S_Ok);
    EXPECT_EQ(sink->Invoke(1, none, 2), qbk::S_Ok);
    EXPECT_EQ(sink->Invoke(2, selected, 2), qbk::S_Ok);
    EXPECT_EQ(sink->Invoke(4, changed, 1), qbk::S_Ok);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"UpdateSelectedTarget", "UpdateSelectedTarget(null)",
                                                     "UpdateTargetCollection"}));
}

// The object passed is a measurement but not the kind this event expects. The sink does not fail
// the event: it pushes a null measurement marked as DRO and still returns S_Ok.
TEST_F(QBKMoreEventSinks, ATargetPositionThatIsNoSingleMeasurementIsPushedAsNone)
{
    auto sink = MakeSink<cQBKEventSink_TargetCollection>(owner);
    auto position = library.Measurement(ScriptedPosition());
    // One refusal for the one push, so that the log line with the returned code can be checked.
    owner.refusals = {0x25145E12};
    const qbk::EventArg args[] = {Object(nullptr), Object(position.Get())};
    EXPECT_EQ(sink->Invoke(3, args, 2), qbk::S_Ok);
    EXPECT_EQ(owner.pushed, (std::vector<qbk::IUnknown*>{nullptr}));
    EXPECT_EQ(owner.dros, (std::vector<bool>{true}));
    EXPECT_NE(log.Text().find("OnTargetPositionChanged - DRO measurement throw away -> 0x25145e12"),
              std::string::npos)
        << log.Text();
}

// Each sink gets two events and must accept both, yet only one per sink leads to an owner call.
TEST_F(QBKMoreEventSinks, FaceAndTipSelectionsReachTheOwner)
{
    auto faces = MakeSink<cQBKEventSink_ProbeFaceCollection>(owner);
    auto tips = MakeSink<cQBKEventSink_TipCollection>(owner);
    auto item = library.Information(u"", u"", 0);
    const qbk::EventArg args[] = {Object(nullptr), Object(item.Get())};
    const qbk::EventArg changed[] = {Object(nullptr)};
    EXPECT_EQ(faces->Invoke(1, args, 2), qbk::S_Ok);
    EXPECT_EQ(faces->Invoke(2, changed, 1), qbk::S_Ok);
    EXPECT_EQ(tips->Invoke(1, args, 2), qbk::S_Ok);
    EXPECT_EQ(tips->Invoke(2, changed, 1), qbk::S_Ok);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"UpdateSelectedProbeFace", "UpdateSelectedTip"}));
}

TEST_F(QBKMoreEventSinks, RefusedTriggeredMeasurementsAreCountedAndTheEventTimed)
{
    auto sink = MakeSink<cQBKEventSink_CustomTriggerProfile>(owner);
    // Kept in local pointers because the owner's records are compared by address: the sink must
    // pass on these very objects, in this order.
    auto a = library.Measurement(ScriptedPosition()), b = library.Measurement(ScriptedPosition());
    cComPtr<qbk::IUnknown> collection;
    // The triggered series comes in a collection of its own kind: a measurement
    // collection does not answer for it.
    qbk::IUnknown* items[] = {a.Get(), b.Get()};
    ASSERT_EQ(library.createCollection(items, 2, collection.Put()), qbk::S_Ok);
    const qbk::EventArg args[] = {Object(nullptr), Object(collection.Get())};
    // The wrong kind of collection is refused as a whole, before any measurement reaches the
    // owner.
    EXPECT_EQ(sink->Invoke(1, args, 2), qbk::E_NoInterface);
    EXPECT_TRUE(owner.triggered.empty());

    ASSERT_EQ(library.createTriggeredCollection(items, 2, collection.Put()), qbk::S_Ok);
    // A new argument array is needed because the first one still holds the pointer of the plain
    // collection, which has since been replaced.
    const qbk::EventArg series[] = {Object(nullptr), Object(collection.Get())};
    // Refuses the first measurement and accepts the second. Both must still reach the owner, as a
    // refusal does not stop the series, and the log counts 1 thrown away with the refusal's code.
    owner.refusals = {0x25145E12, 0};
    EXPECT_EQ(sink->Invoke(1, series, 2), qbk::S_Ok);
    EXPECT_EQ(owner.triggered, (std::vector<qbk::IUnknown*>{a.Get(), b.Get()}));
    EXPECT_NE(
        log.Text().find("OnTriggeredMeasurementsArrived - 1 triggered measurements throw away -> 0x25145e12"),
        std::string::npos)
        << log.Text();
    sink->LogStatistics();
    // Invoke ran twice but only one cycle is counted: the call with the wrong collection is not
    // part of the timing.
    EXPECT_NE(log.Text().find("cQBKEventSink_CustomTriggerProfile::LogStatistics: NbCycles=1,"),
              std::string::npos)
        << log.Text();
}

// One event id serves all triggers; the kind of the trigger in the first argument decides which
// owner method is called. The second argument carries the button event.
TEST_F(QBKMoreEventSinks, AProbeButtonTriggerPassesTheEventOn)
{
    auto sink = MakeSink<cQBKEventSink_TriggerCollection>(owner);
    auto trigger = library.Trigger(QBK_TRIGGER_PROBE_BUTTON);
    auto event = library.ButtonEvent(4, 2);
    const qbk::EventArg args[] = {Object(trigger.Get()), Object(event.Get())};
    EXPECT_EQ(sink->Invoke(1, args, 2), qbk::S_Ok);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"ProbeButtonTriggerEventReceived"}));
}

TEST_F(QBKMoreEventSinks, AStableProbingTriggerReachesTheOwner)
{
    auto sink = MakeSink<cQBKEventSink_TriggerCollection>(owner);
    auto trigger = library.Trigger(QBK_TRIGGER_STABLE_PROBING);
    // The second argument is null here, so a stable probing trigger must be handled without an
    // event object.
    const qbk::EventArg args[] = {Object(trigger.Get()), Object(nullptr)};
    EXPECT_EQ(sink->Invoke(1, args, 2), qbk::S_Ok);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"StableProbingTriggerEventReceived"}));
}

// A trigger kind without an owner method is no error for the library: the sink returns S_Ok,
// writes a warning and leaves the owner alone.
TEST_F(QBKMoreEventSinks, AnUnexpectedTriggerIsLoggedAndCallsNothing)
{
    auto sink = MakeSink<cQBKEventSink_TriggerCollection>(owner);
    auto trigger = library.Trigger(QBK_TRIGGER_OTHER);
    const qbk::EventArg args[] = {Object(trigger.Get()), Object(nullptr)};
    EXPECT_EQ(sink->Invoke(1, args, 2), qbk::S_Ok);
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(log.HasLine("Warn|Unexpected trigger event")) << log.Text();
}

}  // namespace
