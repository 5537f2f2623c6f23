// Idle tracking, movement speed, the rate meter and the laser-tracking transform,
// all on a fake clock.
#include <gmock/gmock.h>

#include "movers/pointer/idle_tracking.h"
#include "movers/pointer/movement_speed.h"
#include "movers/rate_meter.h"
#include "tests/movers/mover_fixture.h"

namespace moverstest {
namespace {

using std::chrono::milliseconds;

class IdleTrackingTest : public MoverFixture {
protected:
    // Puts a pose into the live record and runs one idle update on it. The second and third
    // coordinates never change, so the distance between two samples is just the difference in x.
    void Sample(double x, bool solved = true)
    {
        sSolvedPose& pose = mover->Live().Position.stCurrentPose;
        pose.dwSolved = solved ? 1 : 0;
        pose.dPosition[0] = x;
        pose.dPosition[1] = 10;
        pose.dPosition[2] = 20;
        EXPECT_TRUE(mover->UpdateIdleTime());
    }
};

// Traces the idle clock: the step from 0 to 0.5 is small enough to keep it running, so 400 ms have
// built up; the step from 0.5 to 2.5 restarts it at 0, and 250 ms without movement then give 250.
TEST_F(IdleTrackingTest, SmallMovesKeepTheClockLargeOnesRestartIt)
{
    Sample(0);
    EXPECT_FALSE(mover->IdleTracking().IdleSinceOK) << "the first solved sample only arms the clock";
    Sample(0);
    // The clock has not advanced since the second sample, so this is the tick at which idling
    // began.
    const uint32_t start = clock.TickCount();
    EXPECT_TRUE(mover->IdleTracking().IdleSinceOK);
    clock.Advance(milliseconds(400));
    Sample(0.5);
    EXPECT_EQ(mover->IdleTracking().IdleTime, 400u);
    EXPECT_EQ(mover->IdleTracking().IdleSince, start);
    clock.Advance(milliseconds(100));
    Sample(2.5);
    EXPECT_EQ(mover->IdleTracking().IdleTime, 0u);
    clock.Advance(milliseconds(250));
    Sample(2.5);
    EXPECT_EQ(mover->IdleTracking().IdleTime, 250u);
}

TEST_F(IdleTrackingTest, UnsolvedSamplesStopMovingTheClockStart)
{
    Sample(0);
    Sample(0);
    clock.Advance(milliseconds(100));
    // An unsolved pose has no usable position: the jump to 50 is ignored, the idle time runs on to
    // 100, and XYZOK drops so that the next sample has nothing to be compared with.
    Sample(50, false);
    EXPECT_EQ(mover->IdleTracking().IdleTime, 100u);
    EXPECT_FALSE(mover->IdleTracking().XYZOK);
    clock.Advance(milliseconds(100));
    Sample(100);  // the previous sample was not solved: no restart
    EXPECT_EQ(mover->IdleTracking().IdleTime, 200u);
}

TEST_F(IdleTrackingTest, WrappedTicksStillCount)
{
    // The tick counter is 32 bits wide. Starting at 0xFFFFFF00, an advance of 0x200 wraps it to
    // 0x100, and only the unsigned difference 0x100 - 0xFFFFFF00 gives the 0x200 that really
    // passed.
    clock.SetTickCount(0xFFFFFF00u);
    Sample(0);
    Sample(0);
    clock.Advance(milliseconds(0x200));
    Sample(0);
    EXPECT_EQ(mover->IdleTracking().IdleTime, 0x200u);
}

// The clock stands still after the second sample, so the current tick is also the IdleSince value
// in the text.
TEST_F(IdleTrackingTest, Text)
{
    Sample(0);
    Sample(0);
    std::string text;
    EXPECT_EQ(mover->GetIdleTrackingText(text), 0u);
    EXPECT_EQ(text,
              "XYZOK=1, IdleSinceOK=1, IdleSince=" + std::to_string(clock.TickCount()) + ", IdleTime=0");
}

TEST(MovementSpeed, HighestSpeedOverTheLast500Ms)
{
    cMovementSpeed speed;
    const double origin[3] = {0, 0, 0};
    // No samples at all give 0, not an error.
    EXPECT_EQ(speed.Speed(), 0);
    speed.Add(origin, 0);
    // 100 ms apart at 10, 50 and 20 per second.
    const double p1[3] = {1, 0, 0};
    const double p2[3] = {6, 0, 0};
    const double p3[3] = {8, 0, 0};
    speed.Add(p1, 100);
    speed.Add(p2, 200);
    speed.Add(p3, 300);
    EXPECT_DOUBLE_EQ(speed.Speed(), 50);
    // 700 ms later a slow sample: the window reaches back to and including the
    // sample at 300 (the first at least 500 ms older), so 20 counts and 50 not.
    const double p4[3] = {8.7, 0, 0};
    // The new sample moves 0.7 in 0.7 s, a speed of 1, so the 20 held by the sample at 300 wins.
    // The sample at 200 with its 50 lies behind that one and is no longer reached.
    speed.Add(p4, 1000);
    EXPECT_DOUBLE_EQ(speed.Speed(), 20);
}

TEST(MovementSpeed, KeepsAtMostAHundredSamplesAndSameTimeIsNoSpeed)
{
    cMovementSpeed speed;
    const double p[3] = {0, 0, 0};
    const double q[3] = {5, 0, 0};
    // The last of the 150 samples has i = 149 and so the time 149000, which the next Add reuses on
    // purpose. Since p never moves, each of these samples has speed 0 and only q could raise the
    // result.
    for (uint32_t i = 0; i < 150; ++i) speed.Add(p, i * 1000);
    EXPECT_EQ(speed.Count(), cMovementSpeed::kMaxSamples);
    speed.Add(q, 149000);
    EXPECT_EQ(speed.Speed(), 0) << "dt 0 gives speed 0, not infinity";
}

class MovementSpeedTest : public MoverFixture {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<FakeKinematics>();
        // The mover takes ownership below; the raw pointer lets a test script the model while the
        // mover still holds it.
        model = owned.get();
        mover->SetKinematics(std::move(owned));
    }
    // The time stamp is given by the caller, so the time between two poses comes from the poses
    // themselves and the fake clock need not move.
    sSolvedPose Pose(double x, uint32_t time)
    {
        sSolvedPose pose{};
        pose.dwSolved = 1;
        pose.dPosition[0] = x;
        pose.dwTimeStamp = time;
        return pose;
    }
    FakeKinematics* model = nullptr;
};

TEST_F(MovementSpeedTest, WritesTheSpeedIntoThePositionRecord)
{
    const sSolvedPose first = Pose(0, 1000);
    // A single sample has no predecessor to measure from, so the call reports that there is no
    // further element and the record keeps speed 0.
    EXPECT_EQ(mover->UpdateMovementSpeed(&first), ORX_ERROR_NO_MORE_ELEMENT);
    EXPECT_EQ(mover->Live().Position.dMovementSpeed, 0);
    // 30 units in 100 ms make 300 per second.
    const sSolvedPose second = Pose(30, 1100);
    EXPECT_EQ(mover->UpdateMovementSpeed(&second), 0u);
    EXPECT_DOUBLE_EQ(mover->Live().Position.dMovementSpeed, 300);
}

TEST_F(MovementSpeedTest, AFailedSolveIsAFailure)
{
    // The code given by the model is not passed on: callers see ORX_ERROR_UNKNOWN whatever the
    // solver reported here.
    model->solveResult = ORX_ERROR_BAD_INPUT_DATA;
    const sSolvedPose pose = Pose(0, 1000);
    EXPECT_EQ(mover->UpdateMovementSpeed(&pose), ORX_ERROR_UNKNOWN);
}

TEST(RateMeter, RateEveryTenthCallAfterOneSecond)
{
    platform::FakeClock clock;
    cRateMeter meter(clock);
    // Ten calls 50 ms apart cover only 500 ms. The next twenty add 2000 ms, so the thirtieth call
    // finds 30 calls in 2.5 s, a rate of 12.
    for (int i = 0; i < 10; ++i) {
        clock.Advance(milliseconds(50));
        meter.Update();
    }
    EXPECT_EQ(meter.GetRate(), 0) << "less than a second in the window";
    for (int i = 0; i < 20; ++i) {
        clock.Advance(milliseconds(100));
        meter.Update();
    }
    EXPECT_NEAR(meter.GetRate(), 30 / 2.5, 1e-9);
    // A gap of 1001 ms drops the earlier calls, and the Update after it is the first of the new
    // window.
    clock.Advance(milliseconds(1001));
    meter.Update();
    EXPECT_EQ(meter.GetCount(), 1u) << "a pause restarts the window";
}

class LaserTrackingTest : public MoverFixture {
protected:
    // Lays out a measurement by byte offset: the kind at 0, three doubles from positionAt, then a
    // quaternion with w first. The fourth component sits 24 bytes in, after three doubles. The
    // second and third are not written, so the record must be zeroed beforehand for the quaternion
    // to have length 1.
    void SetRecord(int32_t kind, std::size_t positionAt, std::size_t quaternionAt)
    {
        auto& r = laserTracker->record;
        probe_bytes::Write<int32_t>(r, 0, kind);
        const double values[] = {1.5, 2.5, 3.5};
        for (int i = 0; i < 3; ++i) probe_bytes::Write<double>(r, positionAt + 8 * i, values[i]);
        // 90 degrees about z: w = x3 = sqrt(1/2).
        probe_bytes::Write<double>(r, quaternionAt, std::sqrt(0.5));
        probe_bytes::Write<double>(r, quaternionAt + 24, std::sqrt(0.5));
    }
};

TEST_F(LaserTrackingTest, OffLeavesTheOutputAlone)
{
    std::array<double, 12> out;
    // The value 9 shows whether anything was written: with tracking off the call succeeds but
    // leaves the array as it was.
    out.fill(9);
    EXPECT_EQ(mover->GetLaserTrackingTransform(out), 0u);
    EXPECT_EQ(out[0], 9);
}

TEST_F(LaserTrackingTest, KindsOfMeasurement)
{
    ASSERT_EQ(mover->EnableLaserTracking(true), 0u);
    EXPECT_EQ(laserTracker->initCalls, 1);
    EXPECT_EQ(mover->EnableLaserTracking(true), 0u);
    EXPECT_EQ(laserTracker->initCalls, 1) << "a running client is not started again";

    struct Case {
        int32_t kind;
        std::size_t positionAt;
        std::size_t quaternionAt;
    };
    // Both kinds carry the same pose at different offsets, so they must lead to the same matrix.
    for (const Case& c : {Case{4, 52, 188}, Case{5, 24, 104}}) {
        // Clears the fields of the previous kind, which would otherwise remain at offsets that the
        // next kind may read.
        laserTracker->record.fill(std::byte{0});
        SetRecord(c.kind, c.positionAt, c.quaternionAt);
        std::array<double, 12> out{};
        ASSERT_EQ(mover->GetLaserTrackingTransform(out), 0u) << c.kind;
        // Matrix rows (0,1,0), (-1,0,0), (0,0,1): out = -R6..-R8, -R3..-R5, -R0..-R2, x, y, z.
        const std::array<double, 12> expected{0, 0, -1, 1, 0, 0, 0, -1, 0, 1.5, 2.5, 3.5};
        // The square of sqrt(0.5) is not exactly 0.5 in floating point, hence the tolerance.
        for (std::size_t i = 0; i < 12; ++i)
            EXPECT_NEAR(out[i], expected[i], 1e-12) << c.kind << " [" << i << "]";
    }
    laserTracker->record.fill(std::byte{0});
    // Kind 2 stands for a measurement that yields no transform, and it is refused even though the
    // client is running.
    probe_bytes::Write<int32_t>(laserTracker->record, 0, 2);
    std::array<double, 12> out{};
    EXPECT_EQ(mover->GetLaserTrackingTransform(out), ORX_ERROR_BAD_INPUT_DATA);
}

// A failed start is not the same as tracking being off: the request stays in force, so asking for
// the transform reports ORX_ERROR_NOT_INITIALIZED. Only after switching it off does the call
// succeed again without doing anything.
TEST_F(LaserTrackingTest, NotRunningAndFailedStart)
{
    laserTracker->initResult = ORX_ERROR_NOT_CONNECTED;
    EXPECT_EQ(mover->EnableLaserTracking(true), ORX_ERROR_NOT_CONNECTED);
    std::array<double, 12> out{};
    EXPECT_EQ(mover->GetLaserTrackingTransform(out), ORX_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(mover->EnableLaserTracking(false), 0u);
    EXPECT_EQ(mover->GetLaserTrackingTransform(out), 0u);
}

}  // namespace
}  // namespace moverstest
