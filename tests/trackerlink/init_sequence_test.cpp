// The initialisation against the simulated tracker server on loopback: the
// commands in order with their parameters and packet sizes, the long wait of the
// tracker's initialisation and the retries while the laser warms up, all timed
// on the fake clock.
#include <gtest/gtest.h>

#include "tests/foundation/global_log_capture.h"
#include "tests/trackerlink/support/link_fixture.h"

namespace trackerlinktest {
namespace {

using simtracker::sSimCommand;
using simtracker::sSimTrackerConfig;

// Pairs a command id with its packet size and, where they are checked, its i32 parameters, so that
// the whole start-up dialogue can be held against what the simulated tracker recorded. The tests
// share the fixture's server, link and fake clock: a test configures the tracker first, then
// starts the link and moves the clock by hand, because the link runs on its own thread and reads
// its timeouts from that clock.
struct sExpected {
    int32_t id;
    uint32_t size;
    // An empty list skips the comparison of values, but the size still tells something: 12 bytes
    // leave no room for a parameter.
    std::vector<int32_t> parameters;  // i32 parameters, when they are checked
};

using InitSequenceTest = LiveLinkTest;

TEST_F(InitSequenceTest, CommandsInOrderWithTheirParametersAndSizes)
{
    StartServer();
    InitUntilStep(MX_STEP_READY);
    // Slots 0, 6, 7 and 8 of the tracker's own settings must come back unchanged in
    // SetSystemSettings; slots 1 to 5 are expected as the fixed values 0, 0, 1, 1, 0.
    const auto settings0 = sSimTrackerConfig{}.systemSettings;
    // The sizes follow from 12 bytes plus 4 for an i32 parameter: SetUnits has five, 12 + 5 * 4 =
    // 32, and SetSystemSettings nine, 12 + 9 * 4 = 48. Commands that occur twice are listed twice,
    // since the comparison goes by position.
    const std::vector<sExpected> expected = {
        // Clear
        {MX_C_StopMeasurement, 12, {}},
        {MX_C_RestoreStartupConditions, 12, {}},
        // System status (initialised, laser ready)
        {MX_C_GetSystemStatus, 12, {}},
        // Configure
        {MX_C_GetSystemStatus, 12, {}},
        {MX_C_GetTriggerBoardInfo, 12, {}},
        {MX_C_SetUnits, 32, {1, 1, 0, 0, 0}},
        {MX_C_SetCoordinateSystemType, 16, {0}},
        {MX_C_SetLongSystemParameter, 20, {50, 2}},
        {MX_C_SetLongSystemParameter, 20, {51, 1}},
        {MX_C_GetEnvironmentParams, 12, {}},
        {MX_C_GetSystemSettings, 12, {}},
        {MX_C_SetSystemSettings, 48, {settings0[0], 0, 0, 1, 1, 0, settings0[6], settings0[7], settings0[8]}},
        {MX_C_SetStationaryModeParams, 20, {1000, 0}},
        {MX_C_GetReflectors, 12, {}},
        {MX_C_GetTipAdapters, 12, {}},
        {MX_C_GetLongSystemParameter, 16, {60}},
        {MX_C_GetLongSystemParameter, 16, {410}},
        {MX_C_GetLongSystemParameter, 16, {411}},
        // Probe evaluation: a reflector, profile 1 (reflector stationary)
        {MX_C_GetMeasurementStatusInfo, 12, {}},
        {MX_C_GetReflector, 12, {}},
        {MX_C_SetTriggerSource, 16, {1}},
        {MX_C_SetMeasurementMode, 16, {0}},
    };
    const std::vector<sSimCommand> recorded = tracker.Commands();
    // This has to be an ASSERT: the loop below indexes the recorded commands with the positions of
    // the expected ones and would run past the end of a shorter recording.
    ASSERT_EQ(recorded.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorded[i].id, expected[i].id) << i;
        EXPECT_EQ(recorded[i].size, expected[i].size) << i;
        // I32 takes a byte offset counted from the first parameter, so parameter 2 is read at
        // offset 8.
        for (std::size_t p = 0; p < expected[i].parameters.size(); ++p)
            EXPECT_EQ(recorded[i].I32(4 * p), expected[i].parameters[p]) << i << " parameter " << p;
    }
    EXPECT_EQ(link->GetStepText(), "Step=2 (Ready), MeasProfile=1 (Reflector stationary)");
    EXPECT_EQ(link->GetProbeKind(), MX_PROBE_REFLECTOR);
    // Both counters stand at 1 because the probe evaluation at the end of the initialisation found
    // a probe and chose a profile exactly once.
    EXPECT_EQ(link->GetProfileChangeCounter(), 1);
    EXPECT_EQ(link->GetProbeChangeCounter(), 1);
    EXPECT_EQ(link->GetCurrentReflectorId(), 3);
    EXPECT_TRUE(link->IsRelatchAvailable());
    EXPECT_FALSE(link->IsRelatchActive());
    const auto state = tracker.State();
    EXPECT_EQ(state.measurementMode, MX_MM_Stationary);
    EXPECT_EQ(state.triggerSource, MX_TS_Internal_Application);
    EXPECT_EQ(state.longParameters.at(MX_SP_ProbeConfig_ButtonEvent), MX_PBE_EnableEvents);
    EXPECT_FALSE(state.environmentSet.has_value()) << "the tracker's own environment was good";

    // The lists, complete.
    const auto reflectors = link->GetReflectors();
    ASSERT_EQ(reflectors.size(), 2u);
    EXPECT_EQ(reflectors[0].lId, 3);
    EXPECT_EQ(reflectors[0].sName, "CCR 1.5in");
    EXPECT_EQ(reflectors[1].lType, 6);
    EXPECT_EQ(reflectors[1].dValue, 12.7);
    const auto tips = link->GetTipAdapters();
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[1].lTotal, 2);
    EXPECT_EQ(tips[1].values.size(), 356u);
    EXPECT_EQ(widget.Count(MX_WU_ReflectorListComplete), 1u);
    EXPECT_EQ(widget.Count(MX_WU_TipAdapterListComplete), 1u);
    // One completion is reported per command, so the count must equal the length of the list
    // above; the runs of the step machine are only bounded from below.
    EXPECT_EQ(widget.Count(MX_WU_CommandCompleted), expected.size());
    EXPECT_GE(widget.Count(MX_WU_StepMachineRan), 4u);
    EXPECT_EQ(widget.inits, 1);

    link->Close();
    EXPECT_EQ(widget.closes, 1);
    // The stop command travels over the socket, so its arrival is waited for instead of being
    // checked directly after Close.
    EXPECT_TRUE(WaitUntil([&] { return tracker.CommandIds().back() == MX_C_StopMeasurement; }))
        << "the thread's end stops the measurement";
}

TEST_F(InitSequenceTest, InitialisationWaitsFiftySecondsOnTheClock)
{
    testsupport::GlobalLogCapture log;
    sSimTrackerConfig cold;
    // With state 0 the link sends MX_C_Initialize, which is absent from the sequence of an already
    // initialised tracker in the test above.
    cold.initializationState = 0;
    StartServer(cold);
    // The fault must be in place before Init, or the tracker could answer the command and the wait
    // would end early.
    tracker.AddFault({.kind = simtracker::eSimTrackerFault::NoAnswer, .command = MX_C_Initialize});
    NewLink();
    ASSERT_EQ(link->Init(), 0u);
    ASSERT_TRUE(WaitForCommands(MX_C_Initialize));
    // The link has entered its wait once it read the clock twice.
    ASSERT_TRUE(clock.WaitForReads(2));
    clock.Advance(std::chrono::milliseconds(49990));
    // The link has to look at the advanced clock before its step is checked; otherwise WAITING
    // could merely mean that it had not yet noticed the new time.
    ASSERT_TRUE(clock.WaitForReads(2));
    EXPECT_EQ(link->GetStep(), MX_STEP_WAITING) << "still waiting after 49,990 ms";
    // 49,990 + 10 reaches exactly the 50,000 ms that the logged time-out names.
    clock.Advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(WaitForStep(MX_STEP_ERROR));
    EXPECT_NE(log.Text().find("Error|cMXAPI::WaitForAnswer - Command=7 -> Time-out 50000"),
              std::string::npos);
    EXPECT_NE(log.Text().find("WaitForAnswer(MX_C_Initialize, 50000) == ORX_ERROR_SUCCESS"),
              std::string::npos);
    EXPECT_TRUE(link->IsRunning()) << "the error step keeps the connection";

    // Answered in time, the initialisation goes on.
    tracker.ClearFaults();
    // The configuration is set to uninitialised again so that the second run needs MX_C_Initialize
    // too.
    tracker.SetConfig(cold);
    // Without clearing, the unanswered MX_C_Initialize of the first run would be counted along
    // with the second one.
    tracker.ClearCommands();
    InitUntilStep(MX_STEP_READY);
    const auto ids = tracker.CommandIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), MX_C_Initialize), 1);
}

TEST_F(InitSequenceTest, WarmingLaserIsAskedAgainEveryTwoSeconds)
{
    sSimTrackerConfig warming;
    warming.laserState = 2;
    StartServer(warming);
    NewLink();
    ASSERT_EQ(link->Init(), 0u);
    ASSERT_TRUE(WaitForCommands(MX_C_GetSystemStatus, 1));
    ASSERT_TRUE(WaitUntil([&] { return link->GetStatusText() == "Laser is heating up, please wait"; }));
    // The link's thread sets the text and then starts its pause: the clock moves
    // once the pause has begun.
    ASSERT_TRUE(clock.WaitForWaiter());
    // Stops 10 ms short of the two seconds, so the count below must still be 1; the next 10 ms
    // complete the pause and bring the second request.
    clock.Advance(std::chrono::milliseconds(1990));
    ASSERT_TRUE(clock.WaitForReads(2));
    EXPECT_EQ(CommandCount(MX_C_GetSystemStatus), 1u);
    clock.Advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(WaitForCommands(MX_C_GetSystemStatus, 2));
    EXPECT_EQ(link->GetStep(), MX_STEP_WAITING);

    tracker.SetConfig({});
    // The second answer is still "heating up"; its pause begins after the command.
    ASSERT_TRUE(clock.WaitForWaiter());
    // The third request meets the default configuration, whose laser is ready, and the
    // initialisation runs through.
    clock.Advance(std::chrono::milliseconds(2000));
    ASSERT_TRUE(WaitForStep(MX_STEP_READY));
}

TEST_F(InitSequenceTest, FailedChecksStopInTheErrorStep)
{
    const struct {
        const char* text;
        // Changes one field of an otherwise good configuration, so the error text can only come
        // from that field.
        std::function<void(sSimTrackerConfig&)> spoil;
    } cases[] = {
        {"There is no trigger board available", [](sSimTrackerConfig& c) { c.triggerBoard = 0; }},
        {"Quick release is open, please close it", [](sSimTrackerConfig& c) { c.longParameters[60] = 1; }},
    };
    StartServer();
    for (const auto& c : cases) {
        // A fresh configuration per case keeps the missing trigger board of the first case out of
        // the second.
        sSimTrackerConfig config;
        c.spoil(config);
        tracker.SetConfig(config);
        NewLink();
        InitUntilStep(MX_STEP_ERROR);
        EXPECT_EQ(link->GetStatusText(), c.text);
        EXPECT_EQ(link->GetStepText(), "Step=1 (Error)");
        // The error step does not retry: ten seconds later nothing more was asked.
        const std::size_t commands = tracker.Commands().size();
        ASSERT_TRUE(clock.WaitForReads(2));
        // Ten seconds would hold five of the two-second retries used for a warming laser, so an
        // unchanged command count shows that this step does not use them.
        clock.Advance(std::chrono::milliseconds(10000));
        ASSERT_TRUE(clock.WaitForReads(2));
        EXPECT_EQ(tracker.Commands().size(), commands);
        EXPECT_TRUE(link->IsRunning());
    }
}

}  // namespace
}  // namespace trackerlinktest
