// The data read of the current arm against the simulated arm: events, solvers,
// position flags, joint limits and the position record.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "sim/specs/arm_poses.h"
#include "tests/arm/mover/orx_fixture.h"
#include "tests/foundation/global_log_capture.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace orxtest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kDegree = std::numbers::pi / 180.0;

// A pose well inside every joint limit of the simulated arm.
std::vector<double> InsidePose()
{
    return {10 * kDegree, 20 * kDegree, 30 * kDegree, 40 * kDegree, 50 * kDegree, 60 * kDegree, 70 * kDegree};
}

class OrxDataTest : public OrxFixture {
protected:
    void SetUp() override
    {
        settings.m_Arm.dwNumberOfReadings = 2;  // position sets of synced events
        // The arm reports the probe the tests set up, so no probe change intervenes.
        arm.MountProbe(sim::specs::kBall6ProbeID, 2, {});
        ASSERT_EQ(Prepare(), 0u);
        arm.HoldPose(InsidePose());
        Mover().Probe().nProbeType = PROBE_TYPE_CONTACT;
        Mover().Probe().qwProbeId = 4401;
        Mover().Probe().bScannerPresent = true;
        Mover().Probe().dwStatusFlags =
            kProbeFlagKnown | kProbeFlagQualified | kProbeFlagQualificationAcceptable;
    }
    // Readings per position set from now on (1: unsynced events).
    void SetReadings(uint8_t readings)
    {
        ASSERT_TRUE(Mover().Motherboard().ForceProbeManagement(0, 32, readings, 0, 0, false, true));
    }
    // Reads one sample and returns its position flags.
    uint32_t Flags()
    {
        sMachineState state{};
        std::string reason;
        EXPECT_TRUE(ReadSample(state)) << Mover().GetLastErrorText(reason);
        return state.Position.dwPositionFlags;
    }
};

TEST_F(OrxDataTest, APowerOffEventLeavesTheRecordsAlone)
{
    sMachineState first;
    ASSERT_TRUE(ReadSample(first));
    sMachineState snapshot;
    Mover().GetDataSnapshot(&snapshot);

    auto caller = std::make_unique<sMachineState>();
    std::memset(static_cast<void*>(caller.get()), 0x5A, sizeof *caller);
    const auto marked = std::make_unique<sMachineState>(*caller);
    arm.PowerOff();
    testsupport::GlobalLogCapture log;
    EXPECT_FALSE(Mover().GetData(caller.get()));
    EXPECT_EQ(std::memcmp(caller.get(), marked.get(), sizeof *caller), 0);
    sMachineState after;
    Mover().GetDataSnapshot(&after);
    EXPECT_EQ(std::memcmp(&after, &snapshot, sizeof after), 0);
    EXPECT_THAT(log.Lines(),
                Contains("Warn|Power off event received, trying to close connection properly..."));
}

TEST_F(OrxDataTest, AGoodSampleGivesTheValidStatus)
{
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));  // the status text reads the snapshot of the cycle before
    ASSERT_TRUE(ReadSample(state));
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 1u);
    EXPECT_EQ(StatusText(state), T(10080));
    EXPECT_EQ(+state.Position.dwAcquisitionWord, 2u);
    EXPECT_EQ(+state.Position.stCurrentPose.dwSolved, 1u);
    EXPECT_TRUE(newData);
    sMachineState snapshot;
    Mover().GetDataSnapshot(&snapshot);
    EXPECT_EQ(std::memcmp(&snapshot, &state, sizeof state), 0);

    // A cycle without a new position clears the new-data flag and solves nothing.
    EXPECT_TRUE(Mover().GetData(&state));
    EXPECT_FALSE(newData);
}

TEST_F(OrxDataTest, AnErrorIsLoggedOnceWhileItLasts)
{
    sMachineState state{};
    arm.AddFault({.kind = simarm::eSimFault::ReturnCode, .letter = 'e', .returnCode = 2, .count = 9});
    testsupport::GlobalLogCapture log;
    EXPECT_FALSE(ReadSample(state));
    EXPECT_FALSE(ReadSample(state));
    EXPECT_FALSE(ReadSample(state));
    EXPECT_EQ(+state.ArmInfo.dwDataStatus, 0u);
    EXPECT_THAT(StatusText(state), HasSubstr("m_pMotherboard->GetEvents -> 0x25145E40"));
    int logged = 0;
    for (const std::string& line : log.Lines()) logged += line.find("COrx::GetData(") != std::string::npos;
    EXPECT_EQ(logged, 1);
    arm.ClearFaults();
    EXPECT_TRUE(ReadSample(state));
    std::string reason;
    EXPECT_EQ(Mover().GetLastErrorText(reason), "");
}

// What the arm buffered before the link was up (a fresh connection) comes in
// answers of 83 events (4 kB): each is handed out one set a sample, and the
// arm is asked again only once no whole set is left, so the queue holds at most
// one answer and never fills.
TEST_F(OrxDataTest, ABacklogIsHandedOutOneSetASampleWithoutFillingTheQueue)
{
    constexpr uint32_t kSets = 180;  // 360 events of two readings: five answers
    arm.QueuePositionSets(kSets);
    COrxMotherboard& board = Mover().Motherboard();
    const uint32_t asked = board.GetEventStatistics().NbGetEvents;
    sMachineState state{};
    std::string reason;
    for (uint32_t set = 0; set < kSets; ++set) {
        ASSERT_TRUE(Mover().GetData(&state)) << set << ": " << Mover().GetLastErrorText(reason);
        ASSERT_LE(board.GetNumberOfQueuedEvents(false), 83u) << set;
    }
    EXPECT_EQ(board.GetNumberOfQueuedEvents(false), 0u);
    EXPECT_EQ(arm.BufferedEvents(), 0u);
    EXPECT_EQ(board.GetEventStatistics().NbGetEvents - asked, 5u);
}

// A backlog drains without a wait between the arm's answers: after an answer that
// filled its frame the loop runs again at once, and waits only once the arm's
// last answer had room left and no whole set is queued.
TEST_F(OrxDataTest, ABacklogDrainsWithoutAWaitBetweenTheArmsAnswers)
{
    constexpr uint32_t kSets = 180;  // 360 events: four full answers and a last one
    arm.QueuePositionSets(kSets);
    sMachineState state{};
    for (uint32_t set = 1; set < kSets; ++set) {
        ASSERT_TRUE(Mover().GetData(&state)) << set;
        EXPECT_TRUE(Mover().BoostFrequency()) << set;
    }
    ASSERT_TRUE(Mover().GetData(&state));
    EXPECT_FALSE(Mover().BoostFrequency());
}

// The loop runs again at once while a whole set is queued, whatever its kind.
TEST_F(OrxDataTest, TheLoopIsBoostedWhileAWholeSetIsQueued)
{
    SetReadings(1);  // unsynced position events
    arm.QueuePositionSets(3);
    sMachineState state{};
    ASSERT_TRUE(Mover().GetData(&state));
    EXPECT_TRUE(Mover().BoostFrequency());
    ASSERT_TRUE(Mover().GetData(&state));
    EXPECT_TRUE(Mover().BoostFrequency());
    ASSERT_TRUE(Mover().GetData(&state));
    EXPECT_FALSE(Mover().BoostFrequency());
}

// The arm's sample period, from the time stamps of the sets handed out.
TEST_F(OrxDataTest, TheSamplePeriodIsTheArmsOwn)
{
    EXPECT_EQ(Mover().GetSamplePeriod().count(), 0);
    arm.QueuePositionSets(30);  // a set every millisecond
    sMachineState state{};
    for (int set = 0; set < 30; ++set) ASSERT_TRUE(Mover().GetData(&state));
    EXPECT_EQ(Mover().GetSamplePeriod().count(), 1000);
}

TEST_F(OrxDataTest, PositionsAreTheModelsSolutionOfThePose)
{
    arm.HoldPose({});  // the arm moves
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    uint32_t timeStamp = 0;
    std::memcpy(&timeStamp, reinterpret_cast<const std::byte*>(&state.Position) + kPositionTimeStampOffset,
                4);
    ASSERT_NE(timeStamp, 0u);

    // The same pose solved by a model of its own from the same specs. The arm takes
    // the second reading of a set one millisecond after the first.
    const auto anglesAt = [&](uint32_t time) {
        std::vector<double> degrees;
        for (std::size_t axis = 0; axis < 7; ++axis)
            degrees.push_back(arm.Motion().Angle(axis, time) / kDegree);
        return degrees;
    };
    const std::vector<double> angles = anglesAt(timeStamp);
    const kinematics::ArmGeometry geometry = LineEncoderGeometry();
    kinematics::ArmSample sample;
    for (uint32_t reading = 0; reading < 2; ++reading)
        sample.readings[reading] =
            sim::specs::SampleForAngles(geometry, anglesAt(timeStamp + reading)).readings[0];
    sim::specs::SimulatedArmIdentity identity;
    identity.securityID = arm.Config().mother.securityId;
    const sim::specs::SimulatedArmSpecs specs = TestArmSpecs(identity);
    kinematics::cKinetra model(clock);
    ASSERT_EQ(model.InitUsingSpecsBlob(specs.userSpecs), 0u);
    ASSERT_EQ(model.SelectAssemblyUsingIndex(0), 0u);
    ASSERT_EQ(model.SelectProbeUsingIndex(0), 0u);
    ASSERT_EQ(model.InitSubModels(), 0u);
    kinematics::SolvedPose expected;
    ASSERT_EQ(model.SolveV3(7, 2, sample, expected, nullptr), 0u);

    const sSolvedPose& pose = state.Position.stCurrentPose;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(+pose.dPosition[i], expected.armFrame.translation[i], 1e-6) << i;
        EXPECT_NEAR(+state.Position.dProbePosition[i], expected.probeFrame.translation[i], 1e-6) << i;
    }
    // And the flange is where the simulated joint angles put it (within a count).
    kinematics::Frame flange;
    ASSERT_EQ(kinematics::ForwardKinematics(geometry, angles, flange), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(+pose.dPosition[i], flange.translation[i], 0.2) << i;
    // The joint angles, in radians.
    for (std::size_t axis = 0; axis < 7; ++axis)
        EXPECT_NEAR(JointAngle(pose, axis), angles[axis] * kDegree, 0.05 * kDegree) << axis;
}

// The limit check reads the record's joint angles in radians (axis B within +-120 degrees).
TEST_F(OrxDataTest, TheLimitCheckReadsRadians)
{
    settings.m_Arm.bStops_Enabled = true;
    settings.m_Arm.bStops_AllowMeasurement = false;
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    const struct {
        double b;
        uint32_t flags;
    } cases[] = {
        {2.0, kPositionValid}, {2.2, 0x800}, {-2.2, 0x800}, {-2.0, kPositionValid}, {1.0, kPositionValid}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b);
        sPositionRecord& position = Mover().Live().Position;
        std::memcpy(position.stCurrentPose.btSolverOutput1 + 8, &c.b, sizeof c.b);
        position.dwPositionFlags = kPositionValid;
        ASSERT_TRUE(Mover().CheckIfEncodersAreOverLimit());
        EXPECT_EQ(+position.dwPositionFlags, c.flags);
    }
}

struct sFlagCase {
    const char* name;
    int32_t probeType;
    bool reset;
    bool synced;
    uint8_t source;
    uint8_t probeByte;
    uint32_t flags;
};

class OrxSolverFlagsTest : public OrxDataTest, public ::testing::WithParamInterface<sFlagCase> {};

TEST_P(OrxSolverFlagsTest, FlagsOfTheSample)
{
    const sFlagCase& c = GetParam();
    Mover().Probe().nProbeType = c.probeType;
    if (!c.synced) SetReadings(1);
    arm.SetEventSource(c.source);
    arm.SetProbeBoardStatus(c.probeByte);
    if (!c.reset) {
        arm.SetEncodersReset(false);
        ASSERT_TRUE(Mover().Motherboard().GetStatus());
        Mover().Live().Position.dwPositionFlags = 0xDEAD;
    }
    EXPECT_EQ(Flags(), c.flags);
    if (c.probeType == PROBE_TYPE_NON_CONTACT && c.reset) {
        EXPECT_EQ(+Mover().Live().Position.btButtons[1], c.probeByte >> 7);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OrxSolverFlagsTest,
    ::testing::Values(
        sFlagCase{"ContactSynced", PROBE_TYPE_CONTACT, true, true, 1, 0, 0x1},
        sFlagCase{"ContactAnySource", PROBE_TYPE_CONTACT, true, true, 3, 0, 0x1},
        sFlagCase{"ContactUnsynced", PROBE_TYPE_CONTACT, true, false, 1, 0, 0x0},
        sFlagCase{"NotReset", PROBE_TYPE_CONTACT, false, true, 1, 0, 0xDEAD},
        sFlagCase{"UnknownType", PROBE_TYPE_NONE, true, true, 1, 0, 0x0},
        sFlagCase{"ExternalTrigger", PROBE_TYPE_EXTERNAL_SCANNER, true, true, 1, 0, 0x2000001},
        sFlagCase{"ExternalTriggerOtherSource", PROBE_TYPE_EXTERNAL_SCANNER, true, true, 2, 0, 0x0},
        sFlagCase{"ExternalTriggerUnsynced", PROBE_TYPE_EXTERNAL_SCANNER, true, false, 1, 0, 0x0},
        sFlagCase{"EventBoard", PROBE_TYPE_CONTACT_2, true, true, 2, 0, 0x3},
        sFlagCase{"EventBoardOtherSource", PROBE_TYPE_CONTACT_2, true, true, 1, 0, 0x0},
        sFlagCase{"ProbeBoardChannel1Set", PROBE_TYPE_NON_CONTACT, true, true, 3, 0x08, 0x21},
        sFlagCase{"ProbeBoardChannel1Clear", PROBE_TYPE_NON_CONTACT, true, true, 3, 0x20, 0x41},
        sFlagCase{"ProbeBoardChannel2Set", PROBE_TYPE_NON_CONTACT, true, true, 3, 0x10, 0x201},
        sFlagCase{"ProbeBoardChannel2Clear", PROBE_TYPE_NON_CONTACT, true, true, 3, 0x40, 0x401},
        sFlagCase{"ProbeBoardButton", PROBE_TYPE_NON_CONTACT, true, true, 3, 0x80, 0x0},
        sFlagCase{"ProbeBoardNoTrigger", PROBE_TYPE_NON_CONTACT, true, true, 3, 0x00, 0x0},
        sFlagCase{"ProbeBoardOtherSource", PROBE_TYPE_NON_CONTACT, true, true, 1, 0x08, 0x0},
        sFlagCase{"ProbeBoardUnsynced", PROBE_TYPE_NON_CONTACT, true, false, 3, 0x08, 0x0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(OrxDataTest, AProbeWithoutItsScannerIsNeverValid)
{
    Mover().Probe().bScannerPresent = false;
    EXPECT_EQ(Flags(), 0u);
}

// An arm connected before its encoders were reset; the operator closes the reset
// dialog at once.
class OrxResetProgressTest : public OrxFixture {
protected:
    void SetUp() override
    {
        arm.SetEncodersReset(false);
        resetDialog = [](COrxMotherboard&, int32_t) { return kDialogOk; };
        ASSERT_EQ(Prepare(), 0u);
    }
};

TEST_F(OrxResetProgressTest, ASoundPerResetAxisAndOneWhenAllAre)
{
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    EXPECT_EQ(+state.ArmInfo.bAllAxesReset, 0);
    EXPECT_EQ(+state.Position.stCurrentPose.dwSolved, 0u) << "no positions before the reset";
    const std::size_t before = arm.Played().size();
    arm.SetEncoderReset(0, true);
    arm.SetEncoderReset(1, true);
    ASSERT_TRUE(ReadSample(state));
    EXPECT_EQ(+state.ArmInfo.btResetDone[0], 1);
    EXPECT_EQ(+state.ArmInfo.btResetDone[2], 0);
    std::vector<uint8_t> played = PlayedSounds(arm);
    played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(played, (std::vector<uint8_t>{KELT_DEFAULT_SOUND, KELT_DEFAULT_SOUND}));

    arm.SetEncodersReset(true);
    ASSERT_TRUE(ReadSample(state));
    played = PlayedSounds(arm);
    EXPECT_EQ(played.back(), KELT_SUCCESS_SOUND);
    EXPECT_EQ(std::count(played.begin(), played.end(), KELT_DEFAULT_SOUND), 7);
    EXPECT_EQ(+state.ArmInfo.bAllAxesReset, 1);
    ASSERT_TRUE(ReadSample(state));
    EXPECT_EQ(+state.Position.stCurrentPose.dwSolved, 1u);
}

// Joint limits of the simulated arm: B within +-120, D +-150, F +-115 degrees.
struct sLimitCase {
    const char* name;
    double b;
    double d;
    bool stops;
    bool allowMeasurement;
    uint32_t flags;
    std::string text;  // on the display; "-" none
    std::vector<uint32_t> indicatorAxes;
    bool sound;
    uint32_t homeState;
};

class OrxOverLimitTest : public OrxDataTest, public ::testing::WithParamInterface<sLimitCase> {};

TEST_P(OrxOverLimitTest, JointLimits)
{
    const sLimitCase& c = GetParam();
    settings.m_Arm.bStops_Enabled = c.stops;
    settings.m_Arm.bStops_AllowMeasurement = c.allowMeasurement;
    EXPECT_EQ(Flags(), kPositionValid);  // within the limits; the status sounds are on now
    const std::size_t soundsBefore = arm.Played().size();
    monitoring.indicators.clear();
    osd.texts.clear();
    std::vector<double> pose = InsidePose();
    pose[1] = c.b * kDegree;
    pose[3] = c.d * kDegree;
    arm.HoldPose(pose);
    EXPECT_EQ(Flags(), c.flags);
    EXPECT_EQ(Mover().HomePositionState(), c.homeState);
    if (c.text == "-") {
        EXPECT_TRUE(osd.texts.empty());
    } else {
        ASSERT_EQ(osd.texts.size(), 1u);
        EXPECT_EQ(osd.texts[0].first, c.text);
    }
    std::vector<uint32_t> axes;
    for (const sIndicator& indicator : monitoring.indicators)
        if (indicator.id == 10800) axes.push_back(indicator.parameter1);
    EXPECT_EQ(axes, c.indicatorAxes);
    const std::vector<uint8_t> played = PlayedSounds(arm);
    EXPECT_EQ(played.size() > soundsBefore && played.back() == KELT_OVER_LIMIT_SOUND, c.sound);

    // Back within the limits.
    arm.HoldPose(InsidePose());
    osd.texts.clear();
    EXPECT_EQ(Flags(), kPositionValid);
    if (c.stops && c.flags != kPositionValid) {
        EXPECT_EQ(PlayedSounds(arm).back(), KELT_WITHIN_LIMITS_SOUND);
        ASSERT_EQ(osd.texts.size(), 1u);
        EXPECT_EQ(osd.texts[0], (std::pair<std::string, ui::COLORREF>{"", 0x0AF00A}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OrxOverLimitTest,
    ::testing::Values(sLimitCase{"Within", 100, 100, true, false, 0x1, "-", {}, false, 2},
                      sLimitCase{"AxisB", 130, 100, true, false, 0x800, "T30043 axis B", {1}, true, 2},
                      sLimitCase{"AxisBBelow", -125, 100, true, false, 0x800, "T30043 axis B", {1}, true, 2},
                      sLimitCase{"AxisBAllowed", 130, 100, true, true, 0x1, "T30043 axis B", {1}, true, 2},
                      sLimitCase{"HomePosition", -125, 155, true, false, 0x800, "-", {}, false, 1},
                      sLimitCase{"StopsOff", 130, 100, false, false, 0x1, "-", {}, false, 2}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(OrxDataTest, SeveralAxesOverTheirLimitsShowTheGeneralText)
{
    std::vector<double> pose = InsidePose();
    pose[1] = 130 * kDegree;
    pose[5] = 120 * kDegree;
    arm.HoldPose(pose);
    EXPECT_EQ(Flags(), 0x800u);
    ASSERT_EQ(osd.texts.size(), 1u);
    EXPECT_EQ(osd.texts[0].first, T(30027));
}

TEST_F(OrxDataTest, AFailedLaserTrackingPoseLeavesNoPose)
{
    // Without laser tracking the pose is the identity.
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    EXPECT_EQ(+state.Position.bLaserTrackingPose, 1);
    EXPECT_EQ(+state.Position.dLaserTrackingRotation[0], 1.0);

    moverstest::FakeLaserTracker* tracker = nullptr;
    context.makeLaserTracker = [&tracker] {
        auto made = std::make_unique<moverstest::FakeLaserTracker>();
        tracker = made.get();
        return made;
    };
    mover.reset();
    ASSERT_EQ(Prepare(), 0u);
    arm.HoldPose(InsidePose());
    Mover().Probe().nProbeType = PROBE_TYPE_CONTACT;
    Mover().Probe().qwProbeId = 4401;
    Mover().Probe().bScannerPresent = true;
    ASSERT_EQ(Mover().EnableLaserTracking(true), 0u);
    // The tracker's last measurement is of a kind without a pose.
    probe_bytes::Write<int32_t>(tracker->record, 0, 2);
    ASSERT_TRUE(ReadSample(state));
    EXPECT_EQ(+state.Position.bLaserTrackingPose, 0);
    EXPECT_EQ(+state.Position.dwPositionFlags & kPositionValid, 0u);
}

TEST_F(OrxDataTest, AFailingConditionsCheckIsLoggedAndShownOncePerReason)
{
    settings.m_Arm.bProfileManagement_Enabled = true;
    sMachineState state{};
    ASSERT_TRUE(ReadSample(state));
    testsupport::GlobalLogCapture log;
    Mover().Live().Position.dwPositionFlags = 0x2;   // triggered by the event board
    Mover().Live().ArmInfo.dwEncoderBoardCount = 9;  // more axes than a conditions record holds
    for (int cycle = 0; cycle < 3; ++cycle) EXPECT_FALSE(Mover().CheckIfConditionsAreMet());
    Mover().Live().ArmInfo.dwEncoderBoardCount = 7;
    EXPECT_TRUE(Mover().CheckIfConditionsAreMet());
    Mover().Live().ArmInfo.dwEncoderBoardCount = 9;
    EXPECT_FALSE(Mover().CheckIfConditionsAreMet());
    int logged = 0;
    for (const std::string& line : log.Lines())
        logged += line.find("COrx::CheckIfConditionsAreMet(") != std::string::npos;
    EXPECT_EQ(logged, 2);
    EXPECT_EQ(messageBox.shown.size(), 2u);
}

TEST_F(OrxDataTest, UnmetConditionsInvalidateTheSample)
{
    settings.m_Arm.bProfileManagement_Enabled = true;
    Mover().Probe().nProbeType = PROBE_TYPE_CONTACT_2;  // measurements triggered by the event board
    arm.SetEventSource(2);
    EXPECT_EQ(Flags(), 0x3u);
    // The "Default" profile holds from 10 to 40 degrees Celsius; the arm reports 50.
    arm.SetTemperatures(60, 100);
    ASSERT_TRUE(Mover().Motherboard().GetStatus());
    osd.texts.clear();
    EXPECT_EQ(Flags(), 0x2u);
    ASSERT_EQ(osd.texts.size(), 1u);
    EXPECT_THAT(osd.texts[0].first, HasSubstr("emperature"));
    EXPECT_EQ(PlayedSounds(arm).back(), KELT_CONDITIONS_NOT_MET_SOUND);
}

}  // namespace
}  // namespace orxtest
