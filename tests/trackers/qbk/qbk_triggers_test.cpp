// The QBK tracker's triggered measurements of the tracker-mounted scanner: the
// pose of each, their numbering and time checks, the frames the scanner loop is
// fed, and the start, stop and flush of a series.
#include <gmock/gmock.h>

#include <cmath>
#include <condition_variable>
#include <numbers>
#include <thread>

#include "tests/foundation/global_log_capture.h"
#include "tests/trackers/qbk/qbk_mover_fixture.h"
#include "tests/trackers/qbk/recording_owner.h"
#include "trackers/qbk/event_sinks.h"
#include "trackers/qbk/qbk_triggers.h"

namespace qbktest {
namespace {

// 2026-03-04 12:00:00.000 as an OLE date.
constexpr double kQBKNoon = 46085.5;
// An OLE date counts days, and a day has 86,400,000 ms. Near 46085 neighbouring doubles lie about
// 0.6 microseconds apart, so steps of one millisecond remain distinct.
constexpr double kQBKMillisecond = 1.0 / 86400000.0;

// Builds a scripted pose with the angles in radians and the distance in metres; the three travel
// in the xyz slots in that order.
QBKScriptedMeasurement TriggeredPose(double alpha, double beta, double distance, double date,
                                     bool first = false)
{
    QBKScriptedMeasurement m{};
    m.kind = QBK_MEASUREMENT_TRIGGERED;
    m.date = date;
    m.xyz[0] = alpha;
    m.xyz[1] = beta;
    m.xyz[2] = distance;
    // W comes first, so this is the identity rotation.
    m.quaternion[0] = 1;
    // Face, LED count and auxiliary value all differ, so a mix-up among them shows in the frame
    // test.
    m.probeFaceId = 3;
    m.ledsUsed = 4;
    m.auxiliary = 6;
    // Minus one is true in the manner of COM's VARIANT_TRUE.
    m.firstMeasurement = first ? -1 : 0;
    return m;
}

class QBKTriggersTest : public QBKMoverTest {
protected:
    QBKTriggersTest() { context->dwLoggingLevel = 20; }

    ResultCode Push(const QBKScriptedMeasurement& script)
    {
        // The temporary measurement lives until the end of the full expression, so the raw pointer
        // stays valid during the push.
        return mover->PushTriggeredMeasurement(library.Measurement(script).Get());
    }
    // The queued records, oldest first (the queue is emptied).
    std::vector<sQBKMeasurementRecord> Queued()
    {
        std::vector<sQBKMeasurementRecord> records;
        // One record is reused for each pop; the first nonzero result ends the loop.
        sQBKMeasurementRecord record;
        while (mover->Queue().PopMeasurement(record) == 0) records.push_back(record);
        return records;
    }
    // A triggered record with these flags and trigger number made current.
    void Current(uint32_t type, uint32_t trigger, uint32_t flags)
    {
        // This goes around the push and its checks, so a test can feed any mix of type, trigger
        // and flags.
        sQBKMeasurementRecord record;
        record.Type = type;
        record.dwTriggerIndex = trigger;
        record.dwFlags = flags;
        record.dtTimestamp = kQBKNoon;
        mover->SetCurrentRecord(record);
    }
    testsupport::GlobalLogCapture log;
};

// Angles in radians and a distance in metres, followed by the expected position in millimetres.
struct sQBKPoseCase {
    double alpha, beta, distance;
    double x, y, z;
};

class QBKTriggeredPose : public QBKTriggersTest, public testing::WithParamInterface<sQBKPoseCase> {};

TEST_P(QBKTriggeredPose, ComesFromTheAnglesAndTheDistanceInMillimetres)
{
    const sQBKPoseCase c = GetParam();
    NewMover();
    // The pose opens the series, so it must carry the first-measurement flag to be accepted.
    ASSERT_EQ(Push(TriggeredPose(c.alpha, c.beta, c.distance, kQBKNoon, true)), 0u);
    const auto records = Queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Type, 4u);
    // The tolerance absorbs the rounding of pi/2, whose cosine is about 6e-17 rather than zero: at
    // 2000 mm that is some 1e-13 mm.
    EXPECT_NEAR(records[0].X, c.x, 1e-9);
    EXPECT_NEAR(records[0].Y, c.y, 1e-9);
    EXPECT_NEAR(records[0].Z, c.z, 1e-9);
    EXPECT_EQ(records[0].dwTriggerIndex, 1u);
}

constexpr double kQBKRightAngle = std::numbers::pi / 2;

// The rows fit x = d sin(beta) sin(alpha), y = d sin(beta) cos(alpha) and z = d cos(beta), with d
// in millimetres. For alpha 0, beta pi/2 and 2 m, this gives (0, 2000, 0); beta 0 puts the whole
// distance on Z, which other tests use to tell poses apart.
INSTANTIATE_TEST_SUITE_P(Table, QBKTriggeredPose,
                         testing::Values(sQBKPoseCase{0, kQBKRightAngle, 2, 0, 2000, 0},
                                         sQBKPoseCase{kQBKRightAngle, kQBKRightAngle, 1, 1000, 0, 0},
                                         sQBKPoseCase{0, 0, 1.5, 0, 0, 1500}));

TEST_F(QBKTriggersTest, TimeStampsMustStrictlyIncrease)
{
    NewMover();
    ASSERT_EQ(Push(TriggeredPose(0, 0, 1, kQBKNoon, true)), 0u);
    // An equal time is refused just as an earlier one is, both with the same result code.
    EXPECT_EQ(Push(TriggeredPose(0, 0, 1, kQBKNoon)), 0x25145E4Du);
    EXPECT_EQ(Push(TriggeredPose(0, 0, 1, kQBKNoon - kQBKMillisecond)), 0x25145E4Du);
    EXPECT_EQ(Push(TriggeredPose(0, 0, 1, kQBKNoon + kQBKMillisecond)), 0u);
    const auto records = Queued();
    // Four pushes leave two records, numbered 1 and 4; the gap tells of the two refused poses.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].dwTriggerIndex, 1u);
    // The refused ones still took their numbers.
    EXPECT_EQ(records[1].dwTriggerIndex, 4u);
    EXPECT_NE(log.Text().find("Trigger 2 (04.03.2026 12:00:00.000) is not later than trigger 1 "
                              "(04.03.2026 12:00:00.000)"),
              std::string::npos)
        << log.Text();
}

TEST_F(QBKTriggersTest, AFailedPushFailsEverySynchronisedFeedOfTheSeries)
{
    Prepared();
    // This pose opens a series without its first-measurement flag. The refusal has the same code
    // as a time stamp error, so the log text tells the two apart.
    EXPECT_EQ(Push(TriggeredPose(0, 0, 1, kQBKNoon)), 0x25145E4Du);
    EXPECT_NE(log.Text().find("First measurement flag is not set as it should"), std::string::npos);
    // An unflagged triggered record with a trigger number would normally pass a synchronised feed,
    // as a row of the QBKFeedFlags table shows. The refusal below therefore comes from the failed
    // push alone.
    Current(4, 1, 0);
    sMoverFrame frame;
    EXPECT_EQ(mover->Scanning_FeedMoverFrame(1, frame), 0x25145E4Du);
    // A refused feed leaves the input type at zero.
    EXPECT_EQ(frame.MoverInputType, 0);
    // An unsynchronised feed is not barred by the failed push.
    EXPECT_EQ(mover->Scanning_FeedMoverFrame(0, frame), 0u);
    // Enabling triggering clears the failure of the series. The current record survives it, so the
    // same feed now succeeds.
    ASSERT_EQ(mover->Scanning_EnableTriggering(), 0u);
    EXPECT_EQ(mover->Scanning_FeedMoverFrame(1, frame), 0u);
}

TEST_F(QBKTriggersTest, AFrameCarriesThePoseWithItsTriggerAndTimeOfDay)
{
    NewMover();
    QBKScriptedMeasurement pose = TriggeredPose(0, kQBKRightAngle, 2, kQBKNoon + 250 * kQBKMillisecond, true);
    // W = 0 and Z = 1 give the rotation matrix diag(-1, -1, 1), whose diagonal is checked below at
    // the elements 0, 4 and 8.
    pose.quaternion[0] = 0;
    pose.quaternion[3] = 1;  // half a turn about Z
    ASSERT_EQ(Push(pose), 0u);
    bool dequeued = false;
    // The push only queues the record. Dequeuing makes it the current one, which is what the feed
    // reads.
    ASSERT_EQ(mover->DequeueMeasurement(dequeued), 0u);
    sMoverFrame frame;
    ASSERT_EQ(mover->Scanning_FeedMoverFrame(1, frame), 0u);
    EXPECT_EQ(frame.MoverInputType, 1);
    EXPECT_EQ(frame.PositionWord, 1u);
    EXPECT_NEAR(frame.PoseTranslation[1], 2000, 1e-9);
    EXPECT_NEAR(frame.PoseRotation[0], -1, 1e-12);
    EXPECT_NEAR(frame.PoseRotation[4], -1, 1e-12);
    EXPECT_NEAR(frame.PoseRotation[8], 1, 1e-12);
    EXPECT_EQ(frame.ArmPosition[0], 1);
    EXPECT_EQ(frame.TriggerIndex(), 1u);
    // Milliseconds since midnight, without the date: 12 * 3,600,000 + 250 = 43,200,250.
    EXPECT_EQ(frame.TimeStamp(), 12u * 3600000u + 250u);
    EXPECT_EQ(frame.ProbeFaceId, 3);
    EXPECT_EQ(frame.FaceData[0], 0u);
    EXPECT_EQ(frame.FaceData[1], 4u);
    uint32_t auxiliary = 0;
    // The value lies in a plain byte area, so it is copied out instead of being read through a
    // cast pointer.
    std::memcpy(&auxiliary, frame.btReserved1012, 4);
    EXPECT_EQ(auxiliary, 6u);
}

// One feed of a current record; an empty text means that the log is not checked.
struct sQBKFeedCase {
    uint32_t type;
    uint32_t trigger;
    uint32_t flags;
    uint32_t synchronised;
    ResultCode result;
    const char* text;
};

class QBKFeedFlags : public QBKTriggersTest, public testing::WithParamInterface<sQBKFeedCase> {};

TEST_P(QBKFeedFlags, RefuseAFlaggedSynchronisedPose)
{
    const sQBKFeedCase c = GetParam();
    NewMover();
    Current(c.type, c.trigger, c.flags);
    sMoverFrame frame;
    EXPECT_EQ(mover->Scanning_FeedMoverFrame(c.synchronised, frame), c.result);
    // The first arm position tells whether the frame was filled: 1 after a success, still 0 after
    // a refusal.
    EXPECT_EQ(frame.ArmPosition[0], c.result == 0 ? 1 : 0);
    if (c.text[0] != '\0') {
        EXPECT_NE(log.Text().find(c.text), std::string::npos) << log.Text();
    }
}

// For a synchronised feed, the flags 0x80 and 0x1000 count as hardware errors, while 0x4 means bad
// accuracy only on a triggered record with a trigger number. With trigger 0 or type 3, the same
// 0x4 gives the hardware error's code and another text. An unsynchronised feed accepts type 4 even
// with flag 0x80, and type 1 as well. Types 2 and 0xFFFFFFFF give a code of their own, and so does
// the unexpected type 5.
INSTANTIATE_TEST_SUITE_P(
    Table, QBKFeedFlags,
    testing::Values(sQBKFeedCase{4, 7, 0x80, 1, 0x25145E4D,
                                 "Trigger=7, Timestamp=46085.500000, Flags=128 -> HW error"},
                    sQBKFeedCase{4, 7, 0x1000, 1, 0x25145E4D, "Flags=4096 -> HW error"},
                    sQBKFeedCase{4, 7, 0x4, 1, 0x25145E4C, "Flags=4 -> Bad accuracy"},
                    sQBKFeedCase{4, 0, 0x4, 1, 0x25145E4D, "Flags=4 -> There is not trigger index"},
                    sQBKFeedCase{3, 7, 0x4, 1, 0x25145E4D, "Flags=4 -> We want a triggered measurement"},
                    sQBKFeedCase{4, 7, 0x80, 0, 0, ""}, sQBKFeedCase{4, 7, 0, 1, 0, ""},
                    sQBKFeedCase{1, 0, 0, 0, 0, ""}, sQBKFeedCase{2, 0, 0, 0, 0x25145E03, ""},
                    sQBKFeedCase{0xFFFFFFFF, 0, 0, 1, 0x25145E03, ""},
                    sQBKFeedCase{5, 0, 0, 0, 0x25145E0A, "Unexpected measurement type 5"}));

TEST_F(QBKTriggersTest, EnablingTriggeringFailsWhenTheTrackerNeverStartsMeasuring)
{
    library.setStatusOnStart(0);
    Prepared();
    const uint32_t before = clock.TickCount();
    library.resetTracker();
    // Set again after the reset, so that the enabling below meets a tracker whose status stays 0
    // once started.
    library.setStatusOnStart(0);
    EXPECT_EQ(mover->Scanning_EnableTriggering(), 0x25145E00u);
    // The fake clock moves by 500 ms over 11 status reads, which fits one read at the start and
    // one after each of ten waits of 50 ms.
    EXPECT_EQ(clock.TickCount() - before, 500u);
    EXPECT_EQ(CallsStartingWith({"Status.Value"}).size(), 11u);
    EXPECT_NE(log.Text().find("Tracker is not ready to handle incoming triggers, last status=0"),
              std::string::npos)
        << log.Text();
}

TEST_F(QBKTriggersTest, EnablingAndDisablingTriggeringStartAndStopTheMeasurement)
{
    Prepared();
    const uint32_t before = clock.TickCount();
    EXPECT_EQ(mover->Scanning_EnableTriggering(), 0u);
    // A tracker that is ready at once costs no waiting time.
    EXPECT_EQ(clock.TickCount(), before);
    EXPECT_EQ(mover->Scanning_DisableTriggering(), 0u);
    EXPECT_EQ(CallsStartingWith({"Measurement.Start", "Measurement.Stop"}),
              (std::vector<std::string>{"Measurement.Start", "Measurement.Stop"}));
}

TEST_F(QBKTriggersTest, FlushingEmptiesTheQueueAndTheCurrentPose)
{
    NewMover();
    ASSERT_EQ(Push(TriggeredPose(0, 0, 1, kQBKNoon, true)), 0u);
    ASSERT_EQ(Push(TriggeredPose(0, 0, 1, kQBKNoon + kQBKMillisecond)), 0u);
    bool dequeued = false;
    // One of the two poses becomes current and the other stays queued. The flush has to clear
    // both, and its log line counts just the queued one: 1/1.
    ASSERT_EQ(mover->DequeueMeasurement(dequeued), 0u);
    EXPECT_EQ(mover->Scanning_FlushMoverEvents(), 0u);
    EXPECT_EQ(mover->Queue().CountMeasurements(false), 0u);
    // Preset to 1, so that the 0 expected below must have been written by the call.
    uint8_t available = 1;
    EXPECT_EQ(mover->Scanning_IsTriggeredPosAvailable(available), 0u);
    EXPECT_EQ(available, 0);
    EXPECT_NE(log.Text().find("Mover measurements remaining - synced/total = 1/1"), std::string::npos);
}

TEST_F(QBKTriggersTest, DequeuingTellsWhetherATriggeredPoseCame)
{
    NewMover();
    ASSERT_EQ(Push(TriggeredPose(0, 0, 1, kQBKNoon, true)), 0u);
    // A live position is queued behind the triggered pose, to show what dequeuing reports for a
    // record of another kind.
    ASSERT_EQ(mover->PushMeasurement(library.Measurement(LivePosition(1, 2, 3)).Get(), false), 0u);
    uint8_t more = 0;
    EXPECT_EQ(mover->Scanning_DequeueNextSyncedMoverFrame(more), 0u);
    EXPECT_EQ(more, 1);
    // The live record is taken from the queue but reported as 0, the same answer as for the empty
    // queue in the next call. A 0 therefore does not tell that the queue is empty, and neither
    // case is an error.
    EXPECT_EQ(mover->Scanning_DequeueNextSyncedMoverFrame(more), 0u);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(mover->Scanning_DequeueNextSyncedMoverFrame(more), 0u);
    EXPECT_EQ(more, 0);
    uint8_t counts = 0;
    EXPECT_EQ(mover->Scanning_MoverProvidesTriggerCounter(counts), 0u);
    EXPECT_EQ(counts, 1);
}

TEST_F(QBKTriggersTest, TheSinkPushesABatchInOrder)
{
    NewMover();
    auto first = library.Measurement(TriggeredPose(0, 0, 1, kQBKNoon, true));
    // With beta at 0 the distance of 2 m appears as Z = 2000, which proves that the second record
    // is the second pose.
    auto second = library.Measurement(TriggeredPose(0, 0, 2, kQBKNoon + kQBKMillisecond));
    qbk::IUnknown* items[] = {first.Get(), second.Get()};
    cComPtr<qbk::IUnknown> collection;
    ASSERT_EQ(library.createTriggeredCollection(items, 2, collection.Put()), qbk::S_Ok);
    auto sink = MakeSink<cQBKEventSink_CustomTriggerProfile>(*mover);
    const qbk::EventArg args[] = {Object(nullptr), Object(collection.Get())};
    ASSERT_EQ(sink->Invoke(1, args, 2), qbk::S_Ok);
    const auto records = Queued();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].dwTriggerIndex, 1u);
    EXPECT_EQ(records[1].dwTriggerIndex, 2u);
    EXPECT_NEAR(records[1].Z, 2000, 1e-9);
}

// A triggered measurement whose time stamp is read only once `gate` allows it.
class GatedTriggeredMeasurement final : public qbk::ITriggeredMeasurement {
public:
    // The gate is any callable; an empty lambda lets the reading through at once.
    GatedTriggeredMeasurement(cComPtr<qbk::IUnknown> inner, std::function<void()> gate)
        : m_gate(std::move(gate))
    {
        qbk::HResult hr = qbk::S_Ok;
        m_inner = inner.Query<qbk::ITriggeredMeasurement>(qbk::IID_TriggeredMeasurement, hr);
    }
    qbk::HResult QueryInterface(const qbk::Guid& iid, void** object) override
    {
        // Both interfaces are answered with the same pointer, and any other is refused without
        // touching *object.
        if (iid != qbk::IID_TriggeredMeasurement && iid != qbk::IID_IUnknown) return qbk::E_NoInterface;
        *object = static_cast<qbk::ITriggeredMeasurement*>(this);
        return qbk::S_Ok;
    }
    // Lives on the test's stack: the counts do not matter.
    uint32_t AddRef() override { return 2; }
    // Deletes nothing and returns a nonzero count, as the object belongs to the test's stack
    // frame.
    uint32_t Release() override { return 1; }
    qbk::HResult get_TimeStamp(double* date) override
    {
        // The gate runs on the reading thread, so it can stop a batch in the middle of reading its
        // poses. The other getters pass straight through.
        m_gate();
        return m_inner->get_TimeStamp(date);
    }
    qbk::HResult get_Angle1(double* v) override { return m_inner->get_Angle1(v); }
    qbk::HResult get_Angle2(double* v) override { return m_inner->get_Angle2(v); }
    qbk::HResult get_Distance(double* v) override { return m_inner->get_Distance(v); }
    qbk::HResult get_QuaternionW(double* v) override { return m_inner->get_QuaternionW(v); }
    qbk::HResult get_QuaternionX(double* v) override { return m_inner->get_QuaternionX(v); }
    qbk::HResult get_QuaternionY(double* v) override { return m_inner->get_QuaternionY(v); }
    qbk::HResult get_QuaternionZ(double* v) override { return m_inner->get_QuaternionZ(v); }
    qbk::HResult get_Info(qbk::IMeasurementInfo** info) override { return m_inner->get_Info(info); }

private:
    cComPtr<qbk::ITriggeredMeasurement> m_inner;
    std::function<void()> m_gate;
};

// Reading the poses must not hold up other batches, and numbering starts only after a whole batch
// has been read. The pusher thread stops while reading its second pose, the main thread pushes
// another batch meanwhile, and that batch must come first in the queue with trigger 1.
TEST_F(QBKTriggersTest, ABatchIsNumberedWithNoOtherBatchInBetween)
{
    NewMover();
    std::mutex lock;
    std::condition_variable changed;
    bool secondBatchRead = false, otherBatchDone = false;
    // The first batch's second pose is read only once the other batch went through.
    GatedTriggeredMeasurement first(
        library.Measurement(TriggeredPose(0, 0, 1, kQBKNoon + 1 * kQBKMillisecond, true)), [] {});
    GatedTriggeredMeasurement second(
        library.Measurement(TriggeredPose(0, 0, 2, kQBKNoon + 2 * kQBKMillisecond)), [&] {
            std::unique_lock guard(lock);
            secondBatchRead = true;
            changed.notify_all();
            // The wait releases the mutex, so the main thread can take it. The time limit turns a
            // blocked push into a failed test instead of a hang.
            EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return otherBatchDone; }));
        });
    // Its time lies before both poses of the first batch, so it is accepted only if neither of
    // them has been numbered yet.
    GatedTriggeredMeasurement other(library.Measurement(TriggeredPose(0, 0, 3, kQBKNoon, true)), [] {});
    std::vector<ResultCode> firstResults;
    std::thread pusher([&] {
        qbk::IUnknown* batch[] = {&first, &second};
        // Written on the pusher thread and read only after the join, so it needs no lock.
        firstResults = mover->PushTriggeredMeasurements(batch);
    });
    {
        std::unique_lock guard(lock);
        // The predicate covers a notification sent before this wait began, as well as spurious
        // wake-ups.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return secondBatchRead; }));
    }
    qbk::IUnknown* otherBatch[] = {&other};
    // Runs while the pusher is held inside its second read; it would block here if reading were
    // done under the trigger lock.
    EXPECT_EQ(mover->PushTriggeredMeasurements(otherBatch), std::vector<ResultCode>{0});
    {
        // The flag changes under the mutex, so the waiting thread cannot miss it between testing
        // its predicate and going to sleep.
        std::lock_guard guard(lock);
        otherBatchDone = true;
    }
    changed.notify_all();
    pusher.join();
    EXPECT_EQ(firstResults, (std::vector<ResultCode>{0, 0}));
    const auto records = Queued();
    ASSERT_EQ(records.size(), 3u);
    // The 3 m pose of the other batch leads, followed by the first batch in its own order.
    EXPECT_NEAR(records[0].Z, 3000, 1e-9);
    EXPECT_NEAR(records[1].Z, 1000, 1e-9);
    EXPECT_NEAR(records[2].Z, 2000, 1e-9);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(records[i].dwTriggerIndex, i + 1);
}

TEST_F(QBKTriggersTest, ABatchHoldsTheTriggerLockFromItsFirstRecordToItsLast)
{
    NewMover();
    const auto first = library.Measurement(TriggeredPose(0, 0, 1, kQBKNoon + 1 * kQBKMillisecond, true));
    const auto second = library.Measurement(TriggeredPose(0, 0, 2, kQBKNoon + 2 * kQBKMillisecond));
    const auto other = library.Measurement(TriggeredPose(0, 0, 3, kQBKNoon + 3 * kQBKMillisecond));
    // Starts as true, so the check at the end fails unless the hook has run and found the lock
    // taken.
    bool lockFreeBetweenRecords = true;
    std::thread otherPusher;
    std::vector<ResultCode> otherResults;
    // Between the batch's two records the lock is held, and another batch pushed
    // from now on is numbered after this one.
    mover->TriggeredSeries().m_fnBeforeNumbering = [&](std::size_t place) {
        // Place 1 is the batch's second record. The other batch has one record and calls with
        // place 0 at most, so it returns before looking at otherPusher. The joinable test keeps a
        // running thread from being assigned over, which would end the program.
        if (place != 1 || otherPusher.joinable()) return;
        // Asked before the other thread exists, so a taken lock can only be this batch's.
        lockFreeBetweenRecords = mover->TriggerLockFree();
        // The thread is started but not joined here: it needs the trigger lock that this batch
        // still holds, so a join inside the hook would wait for ever.
        otherPusher = std::thread([&] {
            qbk::IUnknown* batch[] = {other.Get()};
            otherResults = mover->PushTriggeredMeasurements(batch);
        });
    };
    qbk::IUnknown* batch[] = {first.Get(), second.Get()};
    EXPECT_EQ(mover->PushTriggeredMeasurements(batch), (std::vector<ResultCode>{0, 0}));
    // Confirms that the hook ran; join() on a thread that was not started would throw.
    ASSERT_TRUE(otherPusher.joinable());
    // Joined before otherResults is read, which the other thread writes.
    otherPusher.join();
    EXPECT_FALSE(lockFreeBetweenRecords);
    EXPECT_EQ(otherResults, std::vector<ResultCode>{0});
    const auto records = Queued();
    ASSERT_EQ(records.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // Z follows the distances of 1, 2 and 3 m, so the other batch comes after both records of
        // this one.
        EXPECT_NEAR(records[i].Z, 1000.0 * (i + 1), 1e-9);
        EXPECT_EQ(records[i].dwTriggerIndex, i + 1);
    }
}

}  // namespace
}  // namespace qbktest
