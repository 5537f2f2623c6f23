// The QBK mover's data cycle: queued measurements become positions, the flags
// follow the probe, a button press asks for a stationary measurement, and the
// status and arm information read the tracker.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "foundation/translation/trans_engine.h"
#include "platform/text.h"
#include "scanners/scanner.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/scanner/scripted_scanner.h"
#include "tests/support/wait_for.h"
#include "tests/trackers/qbk/qbk_mover_fixture.h"
#include "tests/trackers/qbk/recording_owner.h"
#include "trackers/qbk/measurement_status.h"

namespace qbktest {
namespace {

// Follows one measurement along its whole path: the library raises the event, the mover queues it,
// and GetData takes it into the live state. Every expected number comes from LivePosition.
TEST_F(QBKMoverTest, AMeasurementEventBecomesAValidPosition)
{
    Prepared();
    EmitMeasurements({LivePosition(1000, 2000, 300)});
    ASSERT_TRUE(mover->GetData(nullptr)) << mover->LastError();
    const auto state = mover->Live();
    EXPECT_EQ(state->Position.dwPositionFlags, 3u);
    EXPECT_EQ(state->Position.dProbePosition[0], 1000.0);
    EXPECT_EQ(state->Position.dProbePosition[1], 2000.0);
    EXPECT_EQ(state->Position.dProbePosition[2], 300.0);
    EXPECT_EQ(state->Position.dwAcquisitionWord, 1u);
    int32_t face = 0;
    uint32_t leds = 0, auxiliary = 0;
    // Reads by byte offset rather than by field name, which pins the layout: three adjacent
    // four-byte values at 22532, 22536 and 22540. Moving or resizing anything before them in the
    // position breaks this test. memcpy avoids an aliased read through a pointer of another type.
    const auto* bytes = reinterpret_cast<const std::byte*>(&state->Position);
    std::memcpy(&face, bytes + 22532, 4);
    std::memcpy(&leds, bytes + 22536, 4);
    std::memcpy(&auxiliary, bytes + 22540, 4);
    EXPECT_EQ(face, 3);
    EXPECT_EQ(leds, 5u);
    EXPECT_EQ(auxiliary, 7u);
    EXPECT_TRUE(newData.load());
}

// No data cycle runs, so nothing drains the queue. The count staying at 300 after the refusal
// shows that the new measurement is turned away and no older one is dropped to make room.
TEST_F(QBKMoverTest, TheQueueRefusesThe301stMeasurement)
{
    Prepared();
    auto measurement = library.Measurement(LivePosition(1, 2, 3));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(mover->PushMeasurement(measurement.Get(), false), 0u);
    EXPECT_EQ(mover->PushMeasurement(measurement.Get(), false), 0x25145E12u);
    EXPECT_EQ(mover->Queue().CountMeasurements(false), 300u);
}

struct sQBKFlagCase {
    int32_t probeType;
    uint32_t recordType;
    uint8_t dro;
    uint32_t flags;
};

// The fixture is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class QBKLoopFlags : public QBKMoverTest, public testing::WithParamInterface<sQBKFlagCase> {};

TEST_P(QBKLoopFlags, FollowTheProbeAndTheKindOfRecord)
{
    const sQBKFlagCase c = GetParam();
    // Needs no connected tracker: the record is set by hand and LoopMeasurement works on it
    // directly.
    NewMover();
    mover->SetProbeType(c.probeType);
    sQBKMeasurementRecord record;
    record.Type = c.recordType;
    record.bDRO = c.dro;
    mover->SetCurrentRecord(record);
    ASSERT_EQ(mover->LoopMeasurement(), 0u);
    EXPECT_EQ(mover->PositionFlags(), c.flags);
}

// Validity depends on probe type and record type together. Type 20 accepts records 0 and 2, type
// 21 accepts 1 and 3, and the row for 22 gets no flags with the same record 3 that 21 and 23
// accept. Setting bDRO takes the flags from a pair that is otherwise valid (20 with 2), and a
// mover without a record has none.
INSTANTIATE_TEST_SUITE_P(Table, QBKLoopFlags,
                         testing::Values(sQBKFlagCase{20, 0, 0, 3}, sQBKFlagCase{20, 2, 0, 3},
                                         sQBKFlagCase{20, 1, 0, 0}, sQBKFlagCase{20, 3, 0, 0},
                                         sQBKFlagCase{20, 2, 1, 0}, sQBKFlagCase{21, 1, 0, 3},
                                         sQBKFlagCase{21, 3, 0, 3}, sQBKFlagCase{21, 0, 0, 0},
                                         sQBKFlagCase{23, 3, 0, 3}, sQBKFlagCase{22, 3, 0, 0},
                                         sQBKFlagCase{20, sQBKMeasurementRecord::kNoRecord, 0, 0}));

// The library's event thread pushes measurements while the data cycle takes
// them: each becomes a position once, in the order of the pushes.
TEST_F(QBKMoverTest, PushesOfTheEventThreadReachTheDataCycleOnceAndInOrder)
{
    Prepared();
    // Fewer than the queue holds: none is dropped, however far the pushes run ahead.
    constexpr int kCount = 250;
    std::atomic<bool> pushing{true};
    std::thread events([&] {
        // The x coordinate carries the push number, so the values collected below reveal a lost,
        // doubled or reordered measurement.
        for (int i = 1; i <= kCount; ++i) EmitMeasurements({LivePosition(i, 0, 0)});
        pushing = false;
    });
    std::vector<double> seen;
    // GetData fills this state because it is passed in; the tests that pass nullptr read the
    // result from Live() instead.
    auto state = std::make_unique<sMachineState>();
    for (;;) {
        // Has to be read before the cycle. Read afterwards, a last push landing between an empty
        // GetData and the check would end the loop with that measurement still queued.
        const bool lastPass = !pushing;
        // Cleared before each cycle so that it tells whether this cycle, not an earlier one, took
        // a measurement.
        newData = false;
        ASSERT_TRUE(mover->GetData(state.get())) << mover->LastError();
        if (newData) {
            seen.push_back(state->Position.dProbePosition[0]);
            continue;
        }
        // The queue was empty: once the pushes had ended before this cycle, all came.
        if (lastPass) break;
    }
    events.join();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i + 1) << i;
}

TEST_F(QBKMoverTest, OtherProbeTypesLoseTheValidBit)
{
    Prepared();
    // Set after Prepared, whose probe change makes the reflector the current probe.
    mover->SetProbeType(PROBE_TYPE_TRACKER_2);
    EmitMeasurements({LivePosition(1, 2, 3)});
    ASSERT_TRUE(mover->GetData(nullptr));
    EXPECT_EQ(mover->PositionFlags() & kPositionValid, 0u);
}

// A measurement of this kind is queued as a record of type 1, which the button tests use to
// recognise it.
QBKScriptedMeasurement StationaryPose()
{
    QBKScriptedMeasurement m = LivePosition(5, 6, 7);
    m.kind = QBK_MEASUREMENT_STATIONARY_POSE;
    return m;
}

QBKScriptedMeasurement LivePose()
{
    QBKScriptedMeasurement m = LivePosition(1, 2, 3);
    m.kind = QBK_MEASUREMENT_POSE;
    return m;
}

// The first cycle takes one live pose, sees the new press and queues the stationary pose: 2 - 1 +
// 1 = 2. The second takes the other live pose while the button is still down and adds nothing,
// leaving 1. Equal first and last positions of the call's name in the log mean it is not there
// twice.
TEST_F(QBKMoverTest, AButtonPressOfASixDegreeProbeAsksOnceForAStationaryMeasurement)
{
    const QBKScriptedMeasurement stationary = StationaryPose();
    library.setStationary(&stationary, 0);
    Prepared();
    mover->SetProbeType(PROBE_TYPE_TRACKER_1);
    mover->SetButtons({1, 0, 0, 0});
    EmitMeasurements({LivePose(), LivePose()});
    ASSERT_TRUE(mover->GetData(nullptr));
    // The stationary measurement is queued behind the second live one.
    EXPECT_EQ(mover->Queue().CountMeasurements(false), 2u);
    EXPECT_EQ(mover->Queue().LastPushed().Type, 1u);
    // Held over the next cycle: no second one.
    ASSERT_TRUE(mover->GetData(nullptr));
    EXPECT_EQ(mover->Queue().CountMeasurements(false), 1u);
    const std::string calls = library.Calls();
    EXPECT_EQ(calls.find("Measurement.MeasureStationary"), calls.rfind("Measurement.MeasureStationary"));
}

TEST_F(QBKMoverTest, AStationaryMeasurementIsTakenWithoutTheRecordLock)
{
    const QBKScriptedMeasurement stationary = StationaryPose();
    // With 1 as its second argument the stationary call blocks until releaseStationary; the other
    // tests pass 0 and get the measurement straight away.
    library.setStationary(&stationary, 1);
    Prepared();
    mover->SetProbeType(PROBE_TYPE_TRACKER_1);
    mover->SetButtons({0, 1, 0, 0});
    EmitMeasurements({LivePose()});
    std::thread cycle([&] { mover->GetData(nullptr); });
    const bool waiting = testsupport::WaitFor([&] { return library.stationaryWaiting() == 1; });
    // The lock is probed only if the cycle is known to be inside the tracker call; otherwise a
    // free lock would prove nothing. Both findings are kept and checked after the release and the
    // join, so a failed expectation cannot leave the thread blocked.
    const bool free = waiting && mover->RecordLockFree();
    library.releaseStationary();
    cycle.join();
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(free);
    EXPECT_EQ(mover->Queue().CountMeasurements(false), 1u);
}

// On this error the three outputs keep what the caller put in, so callers must look at the result
// before using them.
TEST_F(QBKMoverTest, StatusTextBeforeTheFirstCycleIsNotInitialized)
{
    NewMover();
    bool show = true;
    std::string text = "kept";
    uint32_t icon = 9;
    EXPECT_EQ(mover->GetStatusText(show, text, icon), 0x25145E14u);
    EXPECT_TRUE(show);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(icon, 9u);
}

// The text displayed is the last argument of addPrecondition. The data cycle has to run first,
// since without one GetStatusText returns the not-initialized error.
TEST_F(QBKMoverTest, StatusTextShowsTheFirstPreconditionWhileTheTrackerCannotMeasure)
{
    library.addPrecondition(u"first", 1, u"second", u"Tracker warming up");
    library.setMeasurementStatus(2);
    Prepared();
    ASSERT_TRUE(mover->GetData(nullptr));
    bool show = false;
    std::string text;
    uint32_t icon = 0;
    ASSERT_EQ(mover->GetStatusText(show, text, icon), 0u);
    EXPECT_TRUE(show);
    EXPECT_EQ(text, "Tracker warming up");
    EXPECT_EQ(icon, kStatusIconTracker);
}

TEST_F(QBKMoverTest, StatusTextWithoutPreconditionsShowsItsTranslation)
{
    library.setMeasurementStatus(2);
    Prepared();
    ASSERT_TRUE(mover->GetData(nullptr));
    bool show = false;
    std::string text = "x";
    uint32_t icon = 0;
    ASSERT_EQ(mover->GetStatusText(show, text, icon), 0u);
    EXPECT_TRUE(show);
    EXPECT_EQ(text, GlobalTransEngine().GetString(kStatusTextNoPrecondition));
}

TEST_F(QBKMoverTest, StatusTextOfAnUnreadableTrackerShowsNothingAndSucceeds)
{
    Prepared();
    ASSERT_TRUE(mover->GetData(nullptr));
    // Made to fail only after a good cycle, so the error hits the status request alone. It is
    // swallowed: the result is 0, and the preset true and "x" are overwritten with nothing to
    // show.
    library.failCall("Status.Value", qbk::E_Fail, u"gone");
    bool show = true;
    std::string text = "x";
    uint32_t icon = 0;
    EXPECT_EQ(mover->GetStatusText(show, text, icon), 0u);
    EXPECT_FALSE(show);
    EXPECT_EQ(text, "");
}

TEST_F(QBKMoverTest, StatusTextReadsTheTrackerWithNoLockOfTheMoverHeld)
{
    Prepared();
    ASSERT_TRUE(mover->GetData(nullptr));
    library.holdCall("Status.Value");
    bool show = true;
    // Starts as an error so that the 0 checked after the join must come from the request itself.
    ResultCode result = ORX_ERROR_UNKNOWN;
    // A request's thread: the tracker does not answer until released.
    std::thread request([&] {
        std::string text;
        uint32_t icon = 0;
        result = mover->GetStatusText(show, text, icon);
    });
    const bool waiting = testsupport::WaitFor([&] { return library.callsWaiting() == 1; });
    const bool free = waiting && mover->RecordLockFree();
    // Passing nullptr lets the held call go on. This must precede the join, or the join would wait
    // for a request that cannot finish.
    library.holdCall(nullptr);
    request.join();
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(free);
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(show);
}

// Ready means the tracker's status permits measuring; then the scanner's mode decides whether a
// text is shown. The last part makes the tracker unready with an idle scanner, where both have
// something to say, and the tracker's text wins.
TEST_F(QBKMoverTest, StatusTextOfAReadyTrackerShowsAnIdleOrFailedScannersText)
{
    Prepared();
    ASSERT_TRUE(mover->GetData(nullptr));
    mover->SetProbeType(PROBE_TYPE_TRACKER_SCANNER);
    cScanningSettings scanningSettings;
    cLoggingLevel serviceLevel;
    auto made = std::make_unique<cScriptedScanner>(
        sScannerServices{.clock = clock, .settings = scanningSettings, .serviceLevel = serviceLevel});
    cScriptedScanner& scanner = *made;
    mover->AttachScanner(std::move(made));
    const struct {
        uint32_t mode;
        bool shown;
    } cases[] = {
        {SCANNER_MODE_LIVE, false},
        {SCANNER_MODE_CAPTURE, false},
        {SCANNER_MODE_IDLE, true},
        {SCANNER_MODE_SENSOR_SWITCHED, false},
        {SCANNER_MODE_FAILURE, true},
        {SCANNER_MODE_LIVE_FAILURE, true},
        {SCANNER_MODE_OVER_TEMPERATURE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        scanner.SetScannerMode(c.mode);
        // Starts as the opposite of the expected value, so a call that leaves it alone fails in
        // every row.
        bool show = !c.shown;
        std::string text = "x";
        uint32_t icon = 0;
        ASSERT_EQ(mover->GetStatusText(show, text, icon), 0u);
        EXPECT_EQ(show, c.shown);
        EXPECT_EQ(text, c.shown ? scanner.GetStatusText() : "");
        EXPECT_EQ(icon, kStatusIconTracker);
    }
    // A tracker that cannot measure tells its reason before the scanner's.
    scanner.SetScannerMode(SCANNER_MODE_IDLE);
    library.setMeasurementStatus(2);
    bool show = false;
    std::string text;
    uint32_t icon = 0;
    ASSERT_EQ(mover->GetStatusText(show, text, icon), 0u);
    EXPECT_EQ(text, GlobalTransEngine().GetString(kStatusTextNoPrecondition));
}

// The serial number is given once as text and expected twice, as the number 12345 and as wide
// text.
TEST_F(QBKMoverTest, MoverDataCarriesTheSerialAndTheRecordsBinaryForms)
{
    library.setTrackerInfo(u"T1", u"Product", u"12345", u"", u"");
    Prepared();
    ASSERT_TRUE(mover->GetData(nullptr));
    const auto state = mover->Live();
    EXPECT_EQ(state->ArmInfo.dwSerialNumber, 12345u);
    EXPECT_EQ(platform::Utf16ToUtf8(state->ArmInfo.wszSerialNumber), "12345");
    EXPECT_EQ(state->ArmInfo.nMoverType, MOVER_TRACKER_QBK);
    EXPECT_EQ(state->ArmInfo.dwEncoderBoardCount, 2u);
    EXPECT_EQ(state->ArmInfo.bAllAxesReset, 1u);
    // Each binary form starts with its archive header's count byte.
    EXPECT_EQ(static_cast<uint8_t>(state->PrivArmInfo.szTrackerText1[0]), 0x16u);
    EXPECT_EQ(static_cast<uint8_t>(state->PrivArmInfo.szTrackerText2[0]), 0x16u);
    EXPECT_EQ(static_cast<uint8_t>(state->PrivArmInfo.szTrackerText3[0]), 0x16u);
}

// Status 1 maps to data status 1 and status 5 to data status 2. GetMoverData runs again after the
// change because it is what carries the status into the live arm information.
TEST_F(QBKMoverTest, MoverDataStatusFollowsTheMeasurementStatus)
{
    library.setMeasurementStatus(1);
    Prepared();
    ASSERT_TRUE(mover->GetMoverData());
    EXPECT_EQ(mover->Live()->ArmInfo.dwDataStatus, 1u);
    mover->UpdateMeasurementStatus(5);
    ASSERT_TRUE(mover->GetMoverData());
    EXPECT_EQ(mover->Live()->ArmInfo.dwDataStatus, 2u);
}

// No cycle runs between the event and the request, so both measurements still count; the maximum
// is the 300 at which the queue starts refusing.
TEST_F(QBKMoverTest, StatisticsCountTheQueue)
{
    Prepared();
    EmitMeasurements({LivePosition(1, 2, 3), LivePosition(1, 2, 3)});
    std::string text;
    ASSERT_EQ(mover->GetMoverStatistics(text), 0u);
    EXPECT_EQ(text, "synced=0, total=2, max=300");
}

}  // namespace
}  // namespace qbktest

namespace qbktest {
namespace {

// Drives the press through the tracker's own trigger event instead of SetButtons. The first cycle
// takes the live pose, reports button 0 down and queues the stationary pose. After the release
// event the second cycle reports it up.
TEST_F(QBKMoverTest, AProbeButtonOfTheTrackerAsksForAStationaryMeasurement)
{
    const QBKScriptedMeasurement stationary = StationaryPose();
    library.setStationary(&stationary, 0);
    Prepared();
    mover->SetProbeType(PROBE_TYPE_TRACKER_1);
    auto trigger = library.Trigger(QBK_TRIGGER_PROBE_BUTTON);
    auto down = library.ButtonEvent(0, 2);
    // The arguments hold plain pointers; `trigger` and `down` own the objects and have to outlive
    // the raise.
    const qbk::EventArg args[] = {Object(trigger.Get()), Object(down.Get())};
    ASSERT_EQ(library.raiseTrackerEvent("Triggers", 1, args, 2, nullptr), qbk::S_Ok);
    EmitMeasurements({LivePose()});
    ASSERT_TRUE(mover->GetData(nullptr));
    EXPECT_EQ(mover->Live()->Position.btButtons[0], 1u);
    EXPECT_EQ(mover->Queue().CountMeasurements(false), 1u);
    EXPECT_EQ(mover->Queue().LastPushed().Type, 1u);

    auto up = library.ButtonEvent(0, 1);
    const qbk::EventArg released[] = {Object(trigger.Get()), Object(up.Get())};
    ASSERT_EQ(library.raiseTrackerEvent("Triggers", 1, released, 2, nullptr), qbk::S_Ok);
    ASSERT_TRUE(mover->GetData(nullptr));
    EXPECT_EQ(mover->Live()->Position.btButtons[0], 0u);
}

}  // namespace
}  // namespace qbktest
