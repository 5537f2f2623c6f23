/*
 * Feeds prepared arm reports through the data cycle and checks the machine state record that comes
 * out: probe identity, latch events and directions, positions, battery, tones and status texts. A
 * test queues a report on the fixture's arm, runs a cycle and reads the record, or compares call
 * and tone counts taken before and after it. A probe has to become current in one cycle before
 * later cycles can show its latches and its position. Time comes from the fixture's clock, which
 * allows exact waits to be checked.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/legacyarms/tavero_fixture.h"

namespace taverotest {
namespace {

// Two bits that have to be set together, so tests compare the masked value with the whole
// constant. The low bit alone means a valid position.
constexpr uint32_t kLatchEvent = 0x200001;
// The eight direction bits; masked with this, a latch must show exactly the one expected for it.
constexpr uint32_t kDirectionFlags = 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400;

// The sample has four bytes in front and then twelve bytes for each axis, so axis 2 starts at 4 +
// 24 = 28. The copy avoids reading an integer through a byte pointer.
int32_t EncoderCount(const sMachineState& state, std::size_t axis)
{
    int32_t count = 0;
    std::memcpy(&count, state.Position.btArmSample + 4 + 12 * axis, sizeof count);
    return count;
}

sTaveroArmReport ReportWithProbe(int16_t probe)
{
    sTaveroArmReport report;
    report.nProbeNumber = probe;
    return report;
}

// Both latches of a tube probe in one report; first latch counts 11, second 22.
sTaveroArmReport DoubleLatch(int16_t probe, uint8_t status2 = 0)
{
    sTaveroArmReport report = ReportWithProbe(probe);
    report.btFlags = kVelcxFirstLatch | kVelcxSecondLatch;
    report.btStatus2 = status2;
    for (sVelcxAxis& axis : report.Axes) {
        axis.Latch1.lCount = 11;
        axis.Latch2.lCount = 22;
    }
    return report;
}

class TaveroDataTest : public TaveroTest {
protected:
    // A connected mover that has made probe `probe` current.
    std::unique_ptr<CTavero> WithProbe(int16_t probe)
    {
        // Queued before connecting; the GetData below is what makes the probe current.
        arm->QueueReport(ReportWithProbe(probe));
        auto mover = Connected();
        sMachineState state{};
        EXPECT_TRUE(mover->GetData(&state));
        // The unary plus passes a copy of the value, so the check needs no reference to a member
        // of the record.
        EXPECT_EQ(+state.ProbeInfo.qwProbeId, static_cast<uint64_t>(probe));
        return mover;
    }
};

TEST_F(TaveroDataTest, ProbeNumberWithoutOneWireBecomesTheProbeId)
{
    auto mover = WithProbe(12);
    EXPECT_EQ(mover->ProbeIdText(), "12");
    // Taken once the probe is current, so a later difference would mean that the same number
    // started another probe change.
    const int changes = arm->CallCount("GetOneWireProbeID");
    sMachineState state = Cycle(*mover);
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 12u);
    EXPECT_EQ(+state.ProbeInfo.nProbeType, 1);
    EXPECT_EQ(std::u16string(state.ProbeInfo.wszProbeName), u"Tube 12");
    EXPECT_EQ(std::u16string(state.ProbeInfo.wszProbeTypeName), u"Tube probe");
    EXPECT_DOUBLE_EQ(+state.ProbeInfo.dSecondValue, 150);
    EXPECT_DOUBLE_EQ(+state.ProbeInfo.dModelValue7, 1.5);
    EXPECT_EQ(+state.ProbeInfo.dwModelValues[2], 1u);
    // The same id in the next cycle starts no further change.
    EXPECT_EQ(arm->CallCount("GetOneWireProbeID"), changes);
}

TEST_F(TaveroDataTest, NoProbeIsNamedSo)
{
    auto mover = Connected();
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 0u);
    EXPECT_EQ(std::u16string(state.ProbeInfo.wszProbeName), u"No Probe");
    EXPECT_EQ(+state.ProbeInfo.nProbeWord2, -1);
    EXPECT_EQ(+state.ProbeInfo.nScannerModel, -1);
    // Without a probe type the position is not valid.
    EXPECT_EQ(state.Position.dwPositionFlags & 0x1, 0u);
    EXPECT_EQ(+state.Position.dwAcquisitionWord, 1u);
    EXPECT_EQ(+state.ArmInfo.dwEncoderBoardCount, 6u);
}

TEST_F(TaveroDataTest, AnUnnamedProbeTakesItsTypesNameInTheRecord)
{
    struct sCase {
        int16_t probe;
        const char* text;
        const char16_t* name;
    };
    // Neither text has a NAME line. The BEAM entry leads to the non-contact type and the BALL
    // entry to the ball type, whose names then fill the record.
    for (const sCase& c :
         {sCase{13, "BEAM 16\nPCOD 0 13\nPLTH 1 150\nBMDR 1 12\n", u"Non Contact Tube Probe"},
          sCase{14, "BALL 6\nPCOD 0 14\nPLTH 1 100\nPDIA 1 6\n", u"Ball Probe"}}) {
        // The file has to exist before the mover connects, so each case writes it first and then
        // makes its own mover.
        WriteProbe("probe." + std::to_string(c.probe), c.text);
        auto mover = WithProbe(c.probe);
        const sMachineState state = Cycle(*mover);
        EXPECT_EQ(std::u16string(state.ProbeInfo.wszProbeName), c.name) << c.probe;
    }
}

TEST_F(TaveroDataTest, TubeProbeDoubleLatchIsDeliveredOverTwoCycles)
{
    auto mover = WithProbe(12);
    arm->QueueReport(DoubleLatch(12));
    const sMachineState first = Cycle(*mover);
    EXPECT_EQ(first.Position.dwPositionFlags & kLatchEvent, kLatchEvent);
    EXPECT_NE(first.Position.dwPositionFlags & kDirectionFlags, 0u);
    // The first cycle carries the counts of the first latch; the second latch is held back.
    EXPECT_EQ(EncoderCount(first, 0), 11);

    // These counts show below that the second cycle is served from the held latch without asking
    // the arm.
    const int asked = arm->CallCount("SoundAndEnableToggleRecord");
    const int reports = arm->CallCount("RequestSystemReport");
    const sMachineState second = Cycle(*mover);
    EXPECT_EQ(second.Position.dwPositionFlags & kLatchEvent, kLatchEvent);
    // The second latch reports its direction in the upper four of the eight bits.
    EXPECT_NE(second.Position.dwPositionFlags & (0x80 | 0x100 | 0x200 | 0x400), 0u);
    EXPECT_EQ(EncoderCount(second, 0), 22);
    EXPECT_EQ(arm->CallCount("SoundAndEnableToggleRecord"), asked);
    EXPECT_EQ(arm->CallCount("RequestSystemReport"), reports);

    // The third cycle reads the arm again and has no latch.
    const sMachineState third = Cycle(*mover);
    EXPECT_EQ(third.Position.dwPositionFlags & kLatchEvent, 0u);
    EXPECT_EQ(arm->CallCount("SoundAndEnableToggleRecord"), asked + 1);
}

// Compares the positions in the record with those the library computes for the same angles. All
// axes are turned, so that a mixed-up axis or sign cannot go unnoticed.
class TaveroModelPositionTest : public TaveroDataTest {
protected:
    // The second cycle with probe `probe` mounted, over turned axes.
    sMachineState MountedCycle(int16_t probe)
    {
        sTaveroArmReport report = ReportWithProbe(probe);
        // A different count for each axis, from 150 to 900.
        for (std::size_t axis = 0; axis < 6; ++axis)
            report.Axes[axis].lCount = 150 * static_cast<int32_t>(axis + 1);
        arm->QueueReport(report);
        m_mover = Connected();
        Cycle(*m_mover);  // mounts the probe
        // Queued again, so that the cycle under test sees the same axes as the one that mounted
        // the probe.
        arm->QueueReport(report);
        return Cycle(*m_mover);
    }
    // The reference's flange and tip for the angles of a cycle.
    static void ReferenceFrames(const sMachineState& state, ZydeFrame& flange, ZydeFrame& tip)
    {
        std::array<sZydeAngle, 8> angles{};
        // Takes the angles out of the record itself, eight doubles one after the other, so both
        // sides start from identical values.
        for (std::size_t axis = 0; axis < angles.size(); ++axis)
            std::memcpy(&angles[axis].dAngle, state.Position.stCurrentPose.btSolverOutput1 + 8 * axis,
                        sizeof(double));
        std::array<uint8_t, 16> selector{};
        std::array<uint8_t, 464> work{};
        ZydeFrame extra{};
        ASSERT_EQ(
            ZydeMakeProbeReference(angles.data(), selector.data(), 0, &flange, &tip, work.data(), &extra), 1);
        // An unturned flange would be the unit matrix and would make the comparisons pass too
        // easily.
        ASSERT_NE(flange[0], 1.0);  // the angles turn the flange
    }
    std::unique_ptr<CTavero> m_mover;
};

TEST_F(TaveroModelPositionTest, TheModelPlacesTheBallProbeTipOnTheFlange)
{
    const sMachineState state = MountedCycle(1);
    ZydeFrame flange{}, tip{};
    ReferenceFrames(state, flange, tip);

    // The model's flange: the first two axes turned half a turn about the third.
    for (std::size_t i = 0; i < 9; ++i) {
        // A half turn about the third axis reverses the first two: 1 0 0 and 0 1 0 become -1 0 0
        // and 0 -1 0, while 0 0 1 stays.
        const double expected = i < 6 ? -flange[i] : flange[i];
        EXPECT_NEAR(state.Position.stCurrentPose.dMatrix[i], expected, 1e-12) << i;
        EXPECT_NEAR(state.Position.dProbeOrientation[i], expected, 1e-12) << i;
    }
    // Probe 1's 100 mm length along the flange's third axis (elements 6 to 8).
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(state.Position.stCurrentPose.dPosition[k], flange[9 + k], 1e-9) << k;
        // With a flange at height 500 and its third axis pointing straight up, the tip would be at
        // 600.
        EXPECT_NEAR(state.Position.dProbePosition[k], flange[9 + k] + 100 * flange[6 + k], 1e-9) << k;
    }
}

TEST_F(TaveroModelPositionTest, ATubeProbeKeepsTheReferencePositions)
{
    const sMachineState state = MountedCycle(12);
    ASSERT_EQ(+state.ProbeInfo.nProbeType, 1);
    ZydeFrame flange{}, tip{};
    ReferenceFrames(state, flange, tip);
    for (std::size_t i = 0; i < 9; ++i) {
        // No sign is changed here and the comparison is tight, because a tube probe takes the
        // library's frames as they are.
        EXPECT_DOUBLE_EQ(state.Position.stCurrentPose.dMatrix[i], flange[i]) << i;
        EXPECT_DOUBLE_EQ(state.Position.dProbeOrientation[i], tip[i]) << i;
    }
    for (std::size_t k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(state.Position.dProbePosition[k], tip[9 + k]) << k;
}

TEST_F(TaveroDataTest, OverLimitClearsTheLatchEventAndSounds)
{
    settings.m_Tavero.bOverlimitSound = true;
    auto mover = WithProbe(12);
    sTaveroArmReport report = DoubleLatch(12);
    // Leaves a single latch in the report, so no second one waits for the next cycle.
    report.btFlags = kVelcxFirstLatch;
    // One axis over its limit is enough to suppress the latch event.
    report.Axes[2].dwStatus = kZydeOverLimit;
    arm->QueueReport(report);
    const std::size_t tones = arm->Tones().size();
    const auto before = clock.TickCount();
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(state.Position.dwPositionFlags & 0x800, 0x800u);
    EXPECT_EQ(state.Position.dwPositionFlags & kLatchEvent, 0u);
    const std::vector<sTaveroTone> played = arm->Tones();
    ASSERT_GT(played.size(), tones);
    // The over-limit tone has to come first, ahead of any latch tone.
    EXPECT_EQ(played[tones], (sTaveroTone{300, 200}));
    // The tone's half length, then the cycle's 100 ms pause, and the latch tone.
    EXPECT_GE(clock.TickCount() - before, 200u);
}

TEST_F(TaveroDataTest, BatteryAndTemperature)
{
    auto mover = Connected();
    struct sCase {
        int16_t reading;
        uint8_t percent;
    };
    // 3100 gives 61 percent and 3300 the full 100; the low reading of 2000 is reported as 100 as
    // well, not as 0.
    for (const sCase c : {sCase{3100, 61}, sCase{3300, 100}, sCase{2000, 100}}) {
        sTaveroArmReport report;
        report.nBattery = c.reading;
        arm->QueueReport(report);
        const sMachineState state = Cycle(*mover);
        EXPECT_EQ(+state.ArmInfo.btPowerCode, c.percent) << c.reading;
        EXPECT_EQ(+state.ArmInfo.btMotherBoardTemperature, 255);
        std::string text;
        EXPECT_EQ(mover->GetPowerStatusText(text), 0u);
        EXPECT_EQ(text, std::to_string(c.percent));
    }
}

TEST_F(TaveroDataTest, ArmInformationOfACycle)
{
    auto mover = Connected();
    sTaveroArmReport report;
    report.btStatus = 0x5A;
    arm->QueueReport(report);
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(+state.ArmInfo.btMotherBoardVersion[0], 3);  // arm kind
    EXPECT_EQ(+state.ArmInfo.btMotherBoardVersion[1], 0x5A);
    EXPECT_EQ(+state.ArmInfo.dwVolume, 5000u);  // "5150": 50 x 100
    EXPECT_EQ(std::u16string(state.ArmInfo.wszSerialNumber), u"5150-0001");
    EXPECT_EQ(+state.ArmInfo.qwComponentIds[1], 1u);
    EXPECT_EQ(+state.ArmInfo.qwComponentIds[6], 6u);
    EXPECT_EQ(+state.PrivArmInfo.stArmCalculationDate.wYear, 2009);
}

// Latch events: the flag and the tone by direction status and movement sign.
TEST_F(TaveroDataTest, LatchEventFlagsAndTones)
{
    auto mover = WithProbe(12);
    struct sCase {
        uint8_t status2;
        uint32_t flag;
        uint32_t tone;
    };
    // Sends one first latch in which only the second axis has a count, so that this count alone
    // decides the direction of movement.
    auto latch = [&](const sCase& c, int32_t count) {
        sTaveroArmReport report = DoubleLatch(12, c.status2);
        report.btFlags = kVelcxFirstLatch;
        for (sVelcxAxis& axis : report.Axes) axis.Latch1.lCount = 0;
        report.Axes[1].Latch1.lCount = count;
        arm->QueueReport(report);
        const std::size_t tones = arm->Tones().size();
        const sMachineState state = Cycle(*mover);
        EXPECT_EQ(state.Position.dwPositionFlags & kDirectionFlags, c.flag);
        ASSERT_GT(arm->Tones().size(), tones);
        // Compares the first tone added by this cycle, whatever may follow it.
        EXPECT_EQ(arm->Tones()[tones], (sTaveroTone{c.tone, 20}));
    };
    // At rest the arm's point moved up from the origin: sign -1.
    latch({0, 0x20, 700}, 0);
    // With the same sign, direction status 1 gives the next higher flag and a higher tone than
    // status 0.
    latch({1, 0x40, 900}, 0);
    // Axis 2 bent by a quarter turn: sign +1.
    latch({0, 0x8, 300}, 1000);
    latch({1, 0x10, 500}, 1000);
}

TEST_F(TaveroDataTest, OneWireIsPolledEveryHundredCycles)
{
    // The last two bytes, 0x12 and 0x34, form the id 0x1234; the probe file is named after all
    // eight bytes as sixteen hex digits.
    arm->SetOneWireProbe(std::array<uint8_t, 8>{0, 0, 0, 0, 0, 0, 0x12, 0x34});
    WriteProbe("probe.0000000000001234", "NAME One wire\nBALL 6\nPCOD 0 1\nPLTH 1 80\nPDIA 1 4\n");
    auto mover = Connected();
    ASSERT_TRUE(mover->OneWire());
    // Two full intervals of a hundred cycles and one more. The call count below is a total and so
    // includes any poll made while connecting.
    for (int cycle = 0; cycle < 201; ++cycle) Cycle(*mover);
    EXPECT_EQ(arm->CallCount("UpdateProbeID"), 3);
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(+state.ProbeInfo.qwProbeId, 0x1234u);
    EXPECT_EQ(mover->ProbeIdText(), "0000000000001234");
    EXPECT_EQ(std::u16string(state.ProbeInfo.wszProbeName), u"One wire");
}

TEST_F(TaveroDataTest, AnArmThatDoesNotAnswerKeepsTheLastRecord)
{
    auto mover = Connected();
    sMachineState good = Cycle(*mover);
    arm->FailCall("GetSystemReport");
    const auto before = clock.TickCount();
    sMachineState failed = good;
    // A value that no cycle here produces, to show that a failed call leaves the caller's record
    // untouched.
    failed.Position.dwAcquisitionWord = 77;
    EXPECT_FALSE(mover->GetData(&failed));
    EXPECT_EQ(+failed.Position.dwAcquisitionWord, 77u);
    // The clock is the fixture's, so the time spent waiting for an answer can be compared exactly.
    EXPECT_EQ(clock.TickCount() - before, 500u);
    sMachineState snapshot{};
    mover->GetDataSnapshot(&snapshot);
    // The snapshot still comes from the good cycle, whose acquisition word was 1.
    EXPECT_EQ(+snapshot.Position.dwAcquisitionWord, 1u);
}

// Every id the arm's sound table holds plays its tone; the ids beside it play nothing.
TEST_F(TaveroDataTest, SpeakerSounds)
{
    struct sCase {
        uint32_t id;
        // Empty for an id that has no tone and is refused.
        std::optional<sTaveroTone> tone;
    };
    const sCase cases[] = {
        {0, std::nullopt},           {1, sTaveroTone{420, 100}}, {2, sTaveroTone{1000, 250}},
        {3, sTaveroTone{1500, 100}}, {4, sTaveroTone{620, 100}}, {5, sTaveroTone{800, 50}},
        {6, sTaveroTone{420, 800}},  {7, sTaveroTone{800, 100}}, {8, std::nullopt},
    };
    auto mover = Connected();
    for (const sCase& c : cases) {
        const std::size_t tones = arm->Tones().size();
        EXPECT_EQ(mover->SpeakerSound(c.id, 0), c.tone ? 0u : ORX_ERROR_UNSUPPORTED_VALUE) << c.id;
        // Checks the count for refused ids too, so an error together with a tone would be noticed.
        ASSERT_EQ(arm->Tones().size(), tones + (c.tone ? 1 : 0)) << c.id;
        if (c.tone) EXPECT_EQ(arm->Tones().back(), *c.tone) << c.id;
    }
}

TEST_F(TaveroDataTest, StatusTexts)
{
    // Made but not connected, the state in which the status text is refused with an error code.
    auto mover = MakeMover();
    bool show = false;
    std::string text;
    uint32_t code = 0;
    EXPECT_EQ(mover->GetStatusText(show, text, code), 0x25145E14u);
    mover = Connected();
    Cycle(*mover);
    EXPECT_EQ(mover->GetStatusText(show, text, code), 0u);
    EXPECT_TRUE(show);
    EXPECT_EQ(text, "T30023");
    // The record of a cycle carries the same text as the direct request, as a wide string.
    const sMachineState state = Cycle(*mover);
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 2u);
    EXPECT_EQ(std::u16string(state.ArmInfo.wszStatusText), u"T30023");
}

}  // namespace
}  // namespace taverotest
