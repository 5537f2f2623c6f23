// One measurement record per kind into the position record, and the frame of a
// continuous measurement handed to the scanner: without a tracker server.
#include <gtest/gtest.h>

#include "tests/foundation/global_log_capture.h"
#include "tests/trackers/mx_mover_fixture.h"

namespace trackerstest {
namespace {

using MXRecordsTest = MXMoverTest;

// One row per record kind. positionAt is the offset handed to Put for the first of three
// consecutive doubles, so the axes lie at positionAt, +8 and +16; the other two fields are what
// the mover must report afterwards.
struct sKindCase {
    int32_t kind;
    std::size_t positionAt;  // 0: no position
    uint32_t flags;
    bool newData;
};

// One mover handles all eight records in turn, so values left by one kind could show up in the
// next. Kinds 7 and 11 carry a position yet report flags 0, so new data cannot be judged from the
// flags.
TEST_F(MXRecordsTest, EachKindGivesItsPositionAndFlags)
{
    NewMover();
    const sKindCase cases[] = {
        {2, 24, 0x210001, true}, {3, 16, 0x210001, true}, {4, 52, 0x210001, true}, {5, 24, 0x210001, true},
        {7, 16, 0, true},        {11, 32, 0, true},       {1, 0, 0, false},        {6, 0, 0, false},
    };
    for (const sKindCase& c : cases) {
        sMXMeasurementRecord record = Record(c.kind);
        if (c.positionAt != 0) {
            Put(record, c.positionAt, 10.5);
            Put(record, c.positionAt + 8, -20.25);
            Put(record, c.positionAt + 16, 30.0);
        }
        // A pushed record only waits in the queue; DequeueMeasurement makes it the current one,
        // and LoopMeasurement then works on that current record. The three calls must keep this
        // order.
        ASSERT_EQ(mover->PushMeasurement(record), 0u);
        ASSERT_EQ(mover->DequeueMeasurement(), 0u);
        // Starts the flag at the opposite of the expected value, so the later check holds only if
        // LoopMeasurement writes it. For kind 1 it goes in as true and must come out false.
        newData = !c.newData;
        ASSERT_EQ(mover->LoopMeasurement(), 0u) << c.kind;
        const auto live = Live();
        const sPositionRecord& position = live->Position;
        EXPECT_EQ(position.dwPositionFlags, c.flags) << "kind " << c.kind;
        // Expected to be 1 in every round although the same mover has already handled earlier
        // records, so this word is not a running total.
        EXPECT_EQ(position.dwAcquisitionWord, 1u) << c.kind;
        EXPECT_EQ(newData.load(), c.newData) << c.kind;
        // Kinds without a position must read zero on each axis. Kind 1 runs straight after kind
        // 11, which left 10.5, -20.25 and 30, so an old position that was carried over would be
        // noticed.
        const double expected[3] = {c.positionAt ? 10.5 : 0, c.positionAt ? -20.25 : 0,
                                    c.positionAt ? 30.0 : 0};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(position.dProbePosition[i], expected[i]) << c.kind << " axis " << i;
    }
}

// Both results come from one dequeued record: LoopMeasurement fills the position and
// Scanning_FeedMoverFrame builds the frame from it without another dequeue.
TEST_F(MXRecordsTest, QuaternionOfOneIsTheIdentityInThePositionAndTurnedInTheFrame)
{
    NewMover();
    sMXMeasurementRecord record = Record(5);
    Put(record, 104, 1.0);  // q0; q1..q3 zero
    // The two integers make up the frame's time stamp: 3000 * 1000 + 500000 / 1000 = 3000500.
    Put(record, 16, int32_t{3000});
    Put(record, 20, int32_t{500000});
    Put(record, 24, 1.0);
    ASSERT_EQ(mover->PushMeasurement(record), 0u);
    mover->DequeueMeasurement();
    ASSERT_EQ(mover->LoopMeasurement(), 0u);
    const auto live = Live();
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(live->Position.dProbeOrientation[i], identity[i]) << i;

    sMoverFrame frame;
    ASSERT_EQ(mover->Scanning_FeedMoverFrame(0, frame), 0u);
    // The identity after a quarter turn about the first axis: the second row is the identity's
    // third row, and the third row is its second one negated. The translation's first value stays
    // 1.0.
    const double rows[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(frame.PoseRotation[i], rows[i]) << i;
    EXPECT_EQ(frame.PoseTranslation[0], 1.0);
    EXPECT_EQ(frame.MoverInputType, MOVER_INPUT_POSE);
    EXPECT_EQ(frame.PositionWord, 1u);
    EXPECT_EQ(frame.TimeStamp(), 3000500u);
}

// A kind 2 record has a position but no pose for the scanner, so the frame call returns an error
// code. With no current record the same call succeeds, so a result of 0 alone does not prove that
// the frame holds a pose: its matrix may be all zeros.
TEST_F(MXRecordsTest, TheFrameOfAnyOtherKindFails)
{
    NewMover();
    ASSERT_EQ(mover->PushMeasurement(Record(2)), 0u);
    mover->DequeueMeasurement();
    sMoverFrame frame;
    EXPECT_EQ(mover->Scanning_FeedMoverFrame(0, frame), 0x25145E00u);
    // No record: an empty pose frame.
    mover->DequeueMeasurement();
    EXPECT_EQ(mover->Scanning_FeedMoverFrame(0, frame), 0u);
    EXPECT_EQ(frame.PoseRotation[0], 0.0);
}

TEST_F(MXRecordsTest, ButtonsTriggersAndBadContinuousAnswers)
{
    NewMover();
    sMXMeasurementRecord click = Record(0);
    // 256 is 0x100, stored little-endian as the bytes 0, 1, 0, 0 from offset 4. The bytes at 4, 5
    // and 6 are left, middle and right, so only middle reads 1.
    Put(click, 4, int32_t{256});  // the middle button byte
    ASSERT_EQ(mover->PushMeasurement(click), 0u);
    mover->DequeueMeasurement();
    // 9 is neither of the valid answers, so a state the call left unwritten would fail its check.
    uint8_t left = 9, middle = 9, right = 9, unused = 0;
    ASSERT_EQ(mover->Scanning_GetButtonStates(left, middle, right, unused), 0u);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(middle, 1);
    EXPECT_EQ(right, 0);

    uint8_t available = 9;
    ASSERT_EQ(mover->PushMeasurement(Record(5)), 0u);
    mover->DequeueMeasurement();
    ASSERT_EQ(mover->Scanning_IsTriggeredPosAvailable(available), 0u);
    EXPECT_EQ(available, 1);
    mover->DequeueMeasurement();  // nothing queued
    ASSERT_EQ(mover->Scanning_IsTriggeredPosAvailable(available), 0u);
    EXPECT_EQ(available, 0);

    // A kind 1 record carrying a number at offset 16 is reported by an exception with that number
    // in its text, not by a return code as elsewhere in this test.
    sMXMeasurementRecord bad = Record(1);
    Put(bad, 16, int32_t{7});
    ASSERT_EQ(mover->PushMeasurement(bad), 0u);
    mover->DequeueMeasurement();
    try {
        mover->Scanning_IsTriggeredPosAvailable(available);
        FAIL() << "no error raised";
    } catch (const cRaisedError& e) {
        EXPECT_STREQ(e.what(), "An error occurred 7");
    }
    uint8_t provides = 0;
    // Answered normally while the bad record is still the current one.
    EXPECT_EQ(mover->Scanning_MoverProvidesTriggerCounter(provides), 0u);
    EXPECT_EQ(provides, 1);
}

// The text reads continuous items, then all items. Pushing kinds 5, 2 and 5 gives 2/3: kind 2
// counts only in the total, and nothing has to be dequeued for the counts to move.
TEST_F(MXRecordsTest, StatisticsCountContinuousItemsFirst)
{
    NewMover();
    std::string text;
    ASSERT_EQ(mover->GetMoverStatistics(text), 0u);
    EXPECT_EQ(text, "Mover events=0/0");
    for (int32_t kind : {5, 2, 5}) ASSERT_EQ(mover->PushMeasurement(Record(kind)), 0u);
    ASSERT_EQ(mover->GetMoverStatistics(text), 0u);
    EXPECT_EQ(text, "Mover events=2/3");
}

// Leaves the mover to each test, so it is destroyed before the clock and settings its context was
// built from. The clock's sleep hook lets a test add records in the middle of a flush without a
// second thread.
class MXFlushTest : public ::testing::Test {
protected:
    cHookClock clock;
    CKeltSettings settings;
    sMoverContext context{.clock = clock, .settings = settings};
};

// The hook queues a new kind 5 record at each sleep, so the flush never finds the queue free of
// continuous items. It must give up after ten sleeps with an error code and a log line instead of
// looping forever.
TEST_F(MXFlushTest, FailsAfterTenPassesWhileContinuousItemsKeepComing)
{
    testsupport::GlobalLogCapture log;
    cVentrelTrackerMoverMX mover(context);
    int sleeps = 0;
    clock.onSleep = [&] {
        ++sleeps;
        mover.PushMeasurement(Record(5));
    };
    ASSERT_EQ(mover.PushMeasurement(Record(5)), 0u);
    EXPECT_EQ(mover.Scanning_FlushMoverEvents(), 0x25145E00u);
    EXPECT_EQ(sleeps, 10);
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged |= line.find("Unable to clear arm events buffer") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(MXFlushTest, SucceedsOnceNoContinuousItemIsLeft)
{
    cVentrelTrackerMoverMX mover(context);
    int sleeps = 0;
    clock.onSleep = [&] {
        // Sleeps 1 and 2 each add an item and sleep 3 adds none, so the flush ends with success
        // after the third. The kind 2 record queued at the start must be gone as well.
        if (++sleeps < 3) mover.PushMeasurement(Record(5));
    };
    ASSERT_EQ(mover.PushMeasurement(Record(5)), 0u);
    ASSERT_EQ(mover.PushMeasurement(Record(2)), 0u);
    EXPECT_EQ(mover.Scanning_FlushMoverEvents(), 0u);
    EXPECT_EQ(sleeps, 3);
    EXPECT_EQ(mover.GetMeasurementCount(), 0u);
}

}  // namespace
}  // namespace trackerstest
