// The Quolla arm's cycle: probe changes, the step machine of each probe kind, the
// event point's record layout, encoder over-limit and video-probe points.
#include <future>

#include "tests/legacyarms/quolla_fixture.h"

namespace quollatest {
namespace {

using testing::ElementsAre;
using testing::Pair;

TEST(QuollaProbeTypes, LibraryTypesMapToRecordTypes)
{
    // Library type 8 has no record type and gives 0, which moves 9 and 10 down by one. Values
    // outside 1 to 10 give 0 as well.
    const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {2, 2}, {3, 3},  {4, 4}, {5, 5},  {6, 6}, {7, 7},
                                                 {8, 0}, {9, 8}, {10, 9}, {0, 0}, {11, 0}, {-1, 0}};
    for (const auto& [library, record] : cases) EXPECT_EQ(CQuolla::MapProbeType(library), record) << library;
}

TEST_F(QuollaTest, AProbeChangeFillsTheProbeRecord)
{
    auto mover = Connected();
    // Mounted after the connection, so that the first cycle meets a probe other than the one the
    // mover connected with.
    Mount(2, 10, 4.5);
    const sMachineState state = Cycle(*mover);
    // The unary plus hands over a copy of the field. The EXPECT macros take their arguments by
    // reference, which a member of a packed struct may refuse; it also makes byte-sized fields
    // print as numbers.
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 2u);
    EXPECT_EQ(+state.ProbeInfo.nProbeType, 9);
    EXPECT_EQ(+state.ProbeInfo.dDiameter, 4.5);
    EXPECT_EQ(platform::Utf16ToUtf8(state.ProbeInfo.wszProbeName), "T10052 2");
    EXPECT_EQ(+state.ProbeInfo.nProbeWord2, 2);
    EXPECT_EQ(+state.ArmInfo.dwSerialNumber, 4242u);
    EXPECT_EQ(platform::Utf16ToUtf8(state.ArmInfo.wszSerialNumber), "4242");
    EXPECT_EQ(+state.ArmInfo.nMoverType, MOVER_QUOLLA_LINKED_TCP);
}

// One cycle of a step machine: the buttons the arm shows, then what the record and
// the mover show after the cycle.
struct sQuollaCycle {
    uint32_t dwButtons;
    // The steps seen in these tests: 0 waits to be armed, 2 is armed, 17 waits for the release of
    // a button, 18 is held by an encoder over limit, and 19 has delivered an event point.
    int32_t nStepAfter;
    uint32_t dwFlags;
};

TEST_F(QuollaTest, AContactProbeIsArmedOnceReleasedAndReportsTheEventPoint)
{
    auto mover = Connected();
    // The rows depend on each other, as each cycle starts from the step the row before left. The
    // last row still holds the button down: one press gives one event point, and the probe needs a
    // release before it is armed again.
    const sQuollaCycle cycles[] = {
        {0x2, 0, 0},     // held down at connection: not armed
        {0x0, 2, 0},     // released: armed
        {0x0, 2, 0},     // live points while armed
        {0x2, 19, 0x1},  // button 1 pressed: the event point
        {0x2, 0, 0},     // acknowledged
    };
    for (std::size_t i = 0; i < std::size(cycles); ++i) {
        SCOPED_TRACE(i);
        Buttons(cycles[i].dwButtons);
        const sMachineState state = Cycle(*mover);
        EXPECT_EQ(mover->Step(), cycles[i].nStepAfter);
        EXPECT_EQ(+state.Position.dwPositionFlags, cycles[i].dwFlags);
    }
}

TEST_F(QuollaTest, WithFourReadingsAnEventPointFillsFourReadingsPerAxis)
{
    settings.m_Arm.dwNumberOfReadings = 4;
    arm->Change([](sScriptedQuollaState& s) {
        s.Sample.dTemperature = 30.5;
        s.Sample.dPoint[0] = 1.5;
        s.Sample.dPoint[9] = 9;
        s.Sample.dPoint[3] = 3;
        for (std::size_t axis = 0; axis < kVeskMaxAxes; ++axis)
            for (std::size_t reading = 0; reading < kVeskMaxReadings; ++reading)
                s.Sample.lCounts[axis][reading] = static_cast<int32_t>(1000 * axis + reading + 1);
    });
    auto mover = Connected();
    // This cycle runs with no button down and arms the probe; without it the press below would
    // give no event point.
    Cycle(*mover);
    Buttons(0x1);
    const sMachineState state = Cycle(*mover);
    ASSERT_EQ(+state.Position.dwPositionFlags, 0x1u);
    EXPECT_EQ(+state.Position.dwAcquisitionWord, 4u);
    for (std::size_t axis = 0; axis < 6; ++axis)
        for (std::size_t reading = 0; reading < 4; ++reading)
            EXPECT_EQ(SlotCount(state, axis, reading), static_cast<int32_t>(1000 * axis + reading + 1))
                << axis << " " << reading;
    // The arm has six counters and four readings are configured, so the slots just past either
    // limit stay zero.
    EXPECT_EQ(SlotCount(state, 6, 0), 0);
    EXPECT_EQ(SlotCount(state, 0, 4), 0);
    // 30.5 is expected as 60, not as the 61 that plain doubling would give.
    EXPECT_EQ(+state.ArmInfo.btMotherBoardTemperature, 60);
    EXPECT_EQ(+state.Position.dProbePosition[0], 1.5);
    // The library's order is not kept: its value 9 comes first in the orientation and its value 3
    // comes seventh.
    EXPECT_EQ(+state.Position.dProbeOrientation[0], 9);
    EXPECT_EQ(+state.Position.dProbeOrientation[6], 3);
    EXPECT_EQ(+state.Position.btButtons[1], 1);
}

TEST_F(QuollaTest, AnEventPointReadsNoFurtherThanTheCountersHold)
{
    // Eight axes of eight readings would need 65 counter values; the library gives
    // 51, the temperature and six whole axes.
    settings.m_Arm.dwNumberOfReadings = 8;
    // After the temperature, 50 of the 51 values are left for counts. Six axes of eight take 48,
    // and the last two are dropped rather than delivered as part of a seventh axis.
    arm->Change([](sScriptedQuollaState& s) {
        s.Info.dwCounters = 8;
        for (auto& axis : s.Sample.lCounts) axis.fill(7);
    });
    auto mover = Connected();
    Cycle(*mover);
    Buttons(0x1);
    const sMachineState state = Cycle(*mover);
    ASSERT_EQ(+state.Position.dwPositionFlags, 0x1u);
    // Axes 6 and 7 must be zero even though the scripted arm has 7 in every count.
    for (std::size_t axis = 0; axis < 8; ++axis)
        for (std::size_t reading = 0; reading < 8; ++reading)
            EXPECT_EQ(SlotCount(state, axis, reading), axis < 6 ? 7 : 0) << axis << " " << reading;
}

TEST_F(QuollaTest, TheQualityProbeBeepsUntilItsValuesPassThenTakesTheEvent)
{
    Mount(1, 3);
    auto mover = Connected();
    // Sets the three quality values the probe is judged by. They start at index 1 of the extra
    // values.
    auto quality = [this](double a, double b, double c) {
        arm->Change([=](sScriptedQuollaState& s) {
            s.Sample.dExtra[1] = a;
            s.Sample.dExtra[2] = b;
            s.Sample.dExtra[3] = c;
        });
    };
    quality(20, 200, 200);  // too low
    Cycle(*mover);
    EXPECT_EQ(mover->Step(), 0);
    // The rejected cycle makes one sound and leaves the step at 0, so the probe tries again in the
    // next cycle.
    EXPECT_THAT(arm->Copy().Sounds, ElementsAre(Pair(400, 2)));
    quality(100, 200, 150);
    Cycle(*mover);
    EXPECT_EQ(mover->Step(), 2);
    Buttons(0x2);
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(mover->Step(), 19);
    EXPECT_EQ(+state.Position.dwPositionFlags, 0x1u);
    // The record holds the values in another order than the library: second, third, then first.
    // With 100, 200, 150 set above, that reads 200, 150, 100.
    EXPECT_EQ(PositionInt(state, 22480), 200);
    EXPECT_EQ(PositionInt(state, 22484), 150);
    EXPECT_EQ(PositionInt(state, 22488), 100);
    // Still the one sound from the rejected cycle: neither arming nor the event point adds
    // another.
    EXPECT_EQ(arm->Copy().Sounds.size(), 1u);
}

TEST_F(QuollaTest, TheTubeProbeTakesTwoPointsThenWaitsForTheRaise)
{
    // The diameter of 10 sets the limit for the moves below: half of it, 5, has to be exceeded.
    Mount(1, 1, 10);
    auto mover = Connected();
    auto tip = [this](double z, uint32_t buttons) {
        arm->Change([=](sScriptedQuollaState& s) {
            s.Sample.dwButtons = buttons;
            // Cleared first, so that only the two beams' values are set. The beams are parallel, 1
            // apart in x, and moving z shifts both along their own direction.
            s.Sample.dPoint = {};
            s.Sample.dPoint[2] = z;
            s.Sample.dPoint[5] = 1;  // beam 1 along z
            s.Sample.dPoint[15] = 1;
            s.Sample.dPoint[17] = z;
            s.Sample.dPoint[20] = 1;  // beam 2 along z
        });
    };
    struct sTubeCycle {
        double z;
        uint32_t buttons;
        int32_t nStepAfter;
        // The flags tell the two points apart: 0x89 for the first and 0x221 for the second, with
        // bit 0x1 set in both.
        uint32_t dwFlags;
    } cycles[] = {
        {0, 0, 2, 0},                       // no point yet: armed
        {0, 0x5, 19, 0x89},                 // the first point
        {0, 0, 0, 0},                       // acknowledged
        {4, 0, 0, 0},                       // within half the diameter: not armed
        {6, 0, 2, 0},                       // raised beyond it: armed
        {6, 0x5, 19, 0x221},                // the second point
        {6, 0, 0, 0},        {3, 0, 0, 0},  // lowered but not enough
        {0, 0, 2, 0},                       // lowered beyond half the diameter: points forgotten, armed
        {0, 0x5, 19, 0x89},                 // a first point again
    };
    // With the limit at 5, a raise to 4 is ignored and one to 6 arms. From the second point at 6,
    // lowering to 3 is only 3, while lowering to 0 is 6 and starts the tube afresh.
    for (std::size_t i = 0; i < std::size(cycles); ++i) {
        SCOPED_TRACE(i);
        tip(cycles[i].z, cycles[i].buttons);
        const sMachineState state = Cycle(*mover);
        EXPECT_EQ(mover->Step(), cycles[i].nStepAfter);
        EXPECT_EQ(+state.Position.dwPositionFlags, cycles[i].dwFlags);
    }
}

TEST_F(QuollaTest, ProbeTypes4And5WaitForAPressAndReleaseThenTakeButton2)
{
    Mount(1, 4);
    auto mover = Connected();
    // The first press only leads to step 17 and its release arms the probe. The event point then
    // comes from another button, bit 0x4.
    const sQuollaCycle cycles[] = {
        {0x0, 0, 0}, {0x2, 17, 0}, {0x0, 2, 0}, {0x4, 19, 0x1}, {0x0, 0, 0},
    };
    for (std::size_t i = 0; i < std::size(cycles); ++i) {
        SCOPED_TRACE(i);
        Buttons(cycles[i].dwButtons);
        // The cycle runs inside this expectation, so the step has to be read after it.
        EXPECT_EQ(+Cycle(*mover).Position.dwPositionFlags, cycles[i].dwFlags);
        EXPECT_EQ(mover->Step(), cycles[i].nStepAfter);
    }
    // All sounds of the five cycles in order; the list is not emptied between them.
    EXPECT_THAT(arm->Copy().Sounds,
                ElementsAre(Pair(200, 50), Pair(250, 50), Pair(200, 50), Pair(250, 50), Pair(250, 50)));
}

TEST_F(QuollaTest, EncoderOverLimitIsShownOnlyWhenItChanges)
{
    // The quality probe reads its live point while it waits to be armed.
    Mount(1, 3);
    auto mover = Connected();
    // The quality values are good enough to arm, so the over limit alone keeps the probe at step
    // 18.
    arm->Change([](sScriptedQuollaState& s) {
        s.Sample.bOverLimit = true;
        s.Sample.dExtra[1] = 100;
        s.Sample.dExtra[2] = 200;
        s.Sample.dExtra[3] = 200;
    });
    for (int cycle = 0; cycle < 3; ++cycle) {
        const sMachineState state = Cycle(*mover);
        EXPECT_EQ(mover->Step(), 18);
        EXPECT_EQ(+state.Position.dwPositionFlags, 0x800u);
        EXPECT_EQ(+state.ArmInfo.dwDataStatus, 2u);
        EXPECT_EQ(StatusText(state), "T30027");
    }
    // Three cycles put the message on the display once, whereas the status text is filled into the
    // record of every cycle.
    EXPECT_THAT(osd.shown, ElementsAre(Pair("T30027", context.dwOSD_WarningColor)));
    arm->Change([](sScriptedQuollaState& s) { s.Sample.bOverLimit = false; });
    // The result of the first cycle after the change is not looked at; the probe is expected to be
    // armed once the second has run.
    Cycle(*mover);
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(mover->Step(), 2);
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 1u);
    EXPECT_EQ(StatusText(state), "T10080");
    // Recovery adds a single entry with an empty text, which takes the warning off the display.
    EXPECT_THAT(osd.shown, ElementsAre(Pair("T30027", context.dwOSD_WarningColor), Pair("", 0x0AF00Au)));
}

TEST_F(QuollaTest, AnOverLimitCodeFromAFailedCallStillCountsAsData)
{
    auto mover = Connected();
    Cycle(*mover);
    // The first cycle has armed the probe. This code makes the cycle succeed with data status 2,
    // but the step falls back to 0, so the probe has to be armed again.
    failCall("veskPoint", kVeskEncoderOverLimit, 1);
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 2u);
    EXPECT_EQ(StatusText(state), "T30027");
    EXPECT_EQ(mover->Step(), 0);
}

// A latch counter that cannot be read fails the cycle with the library's error:
// its zero counts are never delivered as a position.
TEST_F(QuollaTest, AFailedLatchCounterReadFailsTheCycle)
{
    auto mover = Connected();
    Cycle(*mover);
    // Any code other than over limit is a real failure here: GetData returns false and the data
    // status is 0.
    failCall("veskLatchCounter", 0x25145803, 1);
    testsupport::GlobalLogCapture log;
    const sMachineState state = Cycle(*mover, false);
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 0u);
    EXPECT_EQ(CountLines(log, ") - pveskLatchCounter -> 0x25145803"), 1);
    std::string text;
    // The returned string names the library call that failed; the argument is a separate output
    // and is not checked.
    EXPECT_EQ(mover->GetLastErrorText(text), "pveskLatchCounter");
}

TEST_F(QuollaTest, AFailedCycleShowsItsMessageAsStatus)
{
    auto mover = Connected();
    // Mounted after connecting, so the failure arises in the cycle and not in the preparation.
    // Type 8 maps to 0, the number shown in the message.
    Mount(1, 8);  // a library type without a record type
    testsupport::GlobalLogCapture log;
    const sMachineState state = Cycle(*mover, false);
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 0u);
    EXPECT_EQ(StatusText(state), "Probe type unknown 0");
    Cycle(*mover, false);
    // Two cycles fail in the same way, but the error is logged only once; otherwise a lasting
    // fault would add a line in every cycle.
    EXPECT_EQ(CountLines(log, "Error|CQuolla::GetData("), 1);
}

TEST_F(QuollaTest, EveryCallOfACycleHoldsTheLibraryLock)
{
    auto mover = Connected();
    EXPECT_FALSE(mover->LibraryInUse());
    // Asked from another thread each time the library reads the arm: buttons,
    // arming, the point and the counters.
    std::vector<bool> inUse;
    CQuolla* watched = mover.get();
    // The handler refers to locals of this test while the arm belongs to the fixture and outlives
    // them, which is why it is removed again after the cycles.
    arm->Change([&inUse, watched](sScriptedQuollaState& s) {
        s.makeSample = [&inUse, watched, sample = s.Sample](uint32_t) {
            // The cycle's own thread may hold the lock and could take a recursive one again, so it
            // cannot judge. Waiting for the answer keeps the question inside the library call.
            inUse.push_back(
                std::async(std::launch::async, [watched] { return watched->LibraryInUse(); }).get());
            return sample;
        };
    });
    for (int cycle = 0; cycle < 3; ++cycle) Cycle(*mover);
    arm->Change([](sScriptedQuollaState& s) { s.makeSample = nullptr; });
    // Each(true) also passes on an empty list, so a minimum number of reads is demanded first.
    EXPECT_GE(inUse.size(), 4u);
    EXPECT_THAT(inUse, testing::Each(true));
}

TEST_F(QuollaTest, TheVideoProbeFetchesItsPoints)
{
    Mount(1, 9);
    arm->Change([](sScriptedQuollaState& s) {
        s.dCameraInfo = {4, 2};
        s.VideoPoints = {{1, 2, 3}, {4, 5, 6}};
    });
    auto mover = Connected();
    testsupport::GlobalLogCapture log;
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(+state.ProbeInfo.nProbeType, 8);
    EXPECT_EQ(+state.Position.dwPositionFlags, 0u);
    EXPECT_EQ(CountLines(log, "Info|Allocating a 248 bytes buffer"), 1);
    // The points are set anew for the second cycle. The log spans both cycles, so a count of 1
    // means that only one of them fetched two points.
    arm->Change([](sScriptedQuollaState& s) { s.VideoPoints = {{1, 2, 3}, {4, 5, 6}}; });
    Cycle(*mover);
    EXPECT_EQ(CountLines(log, "Info|pveskGetVideoProbePoints -> 2 points"), 1);
}

TEST_F(QuollaTest, TheVideoProbeStartsAgainAfterAReconnection)
{
    Mount(1, 9);
    auto mover = Connected();
    Cycle(*mover);
    EXPECT_TRUE(mover->CloseDownArm());
    // The same mover is prepared again, so state kept from before the close could still be in it.
    // Without a connection the rest would prove nothing, hence the ASSERT.
    ASSERT_EQ(mover->PreparePCMM(settings), 0u);
    // The same probe: no probe change starts it, the first cycle does.
    Cycle(*mover);
    // Set only after the first cycle, which has to start the probe; the new log then covers just
    // the cycle that fetches.
    arm->Change([](sScriptedQuollaState& s) { s.VideoPoints = {{1, 2, 3}}; });
    testsupport::GlobalLogCapture log;
    Cycle(*mover);
    EXPECT_EQ(CountLines(log, "Info|pveskGetVideoProbePoints -> 1 points"), 1);
}

}  // namespace
}  // namespace quollatest
