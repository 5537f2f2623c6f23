// The scanner loop on the fake clock with the scripted scanner: capture life
// cycle, capture modes, end of capture, trigger reconstruction, depth sound,
// idle and error modes.
#include "movers/scanning/scanner_loop.h"

#include <gmock/gmock.h>

#include "movers/scanning/scanner_loop_rules.h"
#include "platform/named/named_objects.h"
#include "platform/packed_field.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/movers/scanning_mover.h"

namespace moverstest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// Runs the loop one Cycle at a time on a scripted arm and scanner. A test sets buttons, triggers,
// failures or the clock, runs a cycle, then looks at the mode, the published position, the calls
// and sounds of the arm, and the log. Waiting times pass only when the fake clock is advanced, so
// limits can be tested to the millisecond.
class ScannerLoopTest : public ScanningFixture {
protected:
    void SetUp() override
    {
        Attach();
        arm().EnableMonitoring();
    }
    // Presses the capture button on a cycle of its own (from released).
    void PressCycle()
    {
        // The loop reacts to the change from released to pressed. The release needs a cycle of its
        // own, or a button that was already down would give no new press.
        Press(false);
        Cycle();
        Press(true);
        Cycle();
    }
    // Starts preview, then capture.
    void StartCapture()
    {
        Cycle();
        // A fatal failure in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(mode(), SCANNER_MODE_PREVIEW);
        PressCycle();
        ASSERT_EQ(mode(), SCANNER_MODE_CAPTURE);
    }
    // Counts how often a text occurs in the log so far, which tells a message logged once from one
    // repeated in each cycle.
    std::size_t Count(const std::string& line) const
    {
        const std::string text = log.Text();
        std::size_t count = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }
    // The trigger number and its time stamp advance together, by 1 and by 10 ms, which matches 100
    // Hz. Tests with gaps or another frequency call Trigger directly.
    uint32_t nextTrigger = 1;
    uint32_t nextTime = 1000;
    // One stripe's worth of frames, one trigger period after the last.
    void NextTrigger(double depth = 150)
    {
        Trigger(nextTime, static_cast<int32_t>(nextTrigger), depth);
        ++nextTrigger;
        nextTime += 10;
    }

    // Captures from the construction of the fixture, so lines logged during SetUp are included.
    testsupport::GlobalLogCapture log;
};

TEST_F(ScannerLoopTest, CaptureLifeCycle)
{
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_PREVIEW);
    EXPECT_EQ(position().dwPositionFlags, kPreviewFlag);
    EXPECT_EQ(position().dwScannerMode, SCANNER_MODE_PREVIEW);
    // A stopped scanner: triggering off, the arm's events flushed, the trigger
    // generator at the scanner's 100 Hz, the camera first, then triggering on.
    EXPECT_THAT(arm().calls, ElementsAre("DisableTriggering", "DisableTriggering", "FlushMoverEvents",
                                         "SetTriggerGenerator 10", "EnableTriggering"));
    EXPECT_TRUE(scanner->m_bCameraStarted);

    // The button has been up since the start, so this press needs no release cycle before it.
    Press(true);
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_CAPTURE);
    // The started flag belongs to the first capture cycle alone; the next position carries only
    // the running flag beside its validity.
    EXPECT_EQ(position().dwPositionFlags, kCaptureStartedFlag | kCaptureRunningFlag);
    NextTrigger();
    Cycle();
    // The stripe's position is valid.
    EXPECT_EQ(position().dwPositionFlags, kCaptureRunningFlag | kPositionValid);
    EXPECT_EQ(arm().Live().ScannerHeader.dwLineCount, 1u);
    EXPECT_EQ(scanner->m_dwNbFramesCaptured, 1u);

    PressCycle();  // capture mode 0: a second press ends the capture
    EXPECT_EQ(mode(), SCANNER_MODE_END_OF_CAPTURE);
    // While the last frames are awaited, the capture still counts as running for whoever reads the
    // position.
    EXPECT_EQ(position().dwPositionFlags, kCaptureRunningFlag);
    int cycles = 0;
    // The bound of 10 turns a loop that never ends the capture into a failed check instead of a
    // hang.
    while (mode() == SCANNER_MODE_END_OF_CAPTURE && cycles < 10) {
        Cycle();
        ++cycles;
    }
    EXPECT_EQ(cycles, 4);  // three more waits, then the end
    EXPECT_EQ(mode(), SCANNER_MODE_NONE);
    EXPECT_EQ(position().dwPositionFlags, kCaptureFinishedFlag);
    // The cycle of the second press logs wait 0 and the next three log 1 to 3, so each line
    // appears once; the fourth cycle then finishes.
    for (int wait = 0; wait < 4; ++wait)
        EXPECT_EQ(Count("Waiting for remaining scanner frames (" + std::to_string(wait) + "/3)..."), 1u);

    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_PREVIEW);
    std::vector<uint32_t> indicators;
    for (const auto& [id, value] : smart.indicators) indicators.push_back(id);
    // Compares the ids in the order they were set and leaves their values out.
    EXPECT_THAT(indicators, ElementsAre(70300, 70200, 70100, 70500));
}

TEST_F(ScannerLoopTest, CaptureModeTwoEndsAfterItsFramesWithTheButtonHeld)
{
    options().lCaptureMode = 2;
    options().lCaptureModeParameter = 50;
    StartCapture();
    // The bound of 60 lies above the 50 frames asked for, so a capture that runs on shows up as a
    // wrong count.
    for (int i = 0; i < 60 && mode() == SCANNER_MODE_CAPTURE; ++i) {
        NextTrigger();
        Cycle();
    }
    EXPECT_EQ(scanner->m_dwNbFramesCaptured, 50u);
    EXPECT_EQ(mode(), SCANNER_MODE_END_OF_CAPTURE);
    // The button is still down, so the frame count ended the capture, not a release.
    EXPECT_EQ(arm().buttons[1], 1);
}

TEST_F(ScannerLoopTest, CaptureModeTwoEndsEarlierOnASecondPress)
{
    options().lCaptureMode = 2;
    options().lCaptureModeParameter = 50;
    StartCapture();
    NextTrigger();
    Cycle();
    PressCycle();
    EXPECT_EQ(mode(), SCANNER_MODE_END_OF_CAPTURE);
    // One frame of the 50 was taken, so the press ended the capture and not the count.
    EXPECT_EQ(scanner->m_dwNbFramesCaptured, 1u);
}

TEST_F(ScannerLoopTest, CaptureModeOneCapturesWhileTheButtonIsHeld)
{
    options().lCaptureMode = 1;
    Cycle();
    Press(true);
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_CAPTURE);
    // A further cycle with the button held changes nothing; in this mode only the release ends the
    // capture.
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_CAPTURE);
    Press(false);
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_END_OF_CAPTURE);
}

TEST_F(ScannerLoopTest, FlushingThatTakesTooLongIsAborted)
{
    StartCapture();
    PressCycle();
    ASSERT_EQ(mode(), SCANNER_MODE_END_OF_CAPTURE);
    // A scanner frame whose arm frame never comes, and every cycle one more.
    for (int i = 0; i < 10 && mode() == SCANNER_MODE_END_OF_CAPTURE; ++i) {
        // Triggers from 100 on have no arm frame to pair with, and a new one each cycle keeps the
        // queue from emptying.
        scanner->AddScannerFrames({{.lTriggerNumber = 100 + i, .points = {}, .fExposureTime = 400}});
        scanner->GetScannerStripes(false);
        Cycle();
    }
    EXPECT_EQ(Count("Flushing is too long (>5 loops) -> aborting sequence"), 1u);
    EXPECT_EQ(mode(), SCANNER_MODE_NONE);
    // The frames left waiting are counted as dropped, so none vanishes from the statistics.
    EXPECT_EQ(scanner->m_dwNbFramesDropped, scanner->GetNbScannerFrames());
    EXPECT_GT(scanner->m_dwNbFramesDropped, 0u);
}

TEST_F(ScannerLoopTest, MissedTriggersAreCountedFromTheArmsTimeStamps)
{
    StartCapture();
    Trigger(1000, 1);
    Cycle();
    // 30 ms later at 100 Hz: two triggers were missed.
    Trigger(1030, 4);
    Cycle();
    // The index comes from the time stamps: 30 ms at 100 Hz are 3 triggers, and 1 + 3 = 4.
    // Triggers 2 and 3 are the missing ones.
    EXPECT_EQ(scanner->m_dwLastMoverTriggerIndex, 4u);
    EXPECT_EQ(Count("2 mover frames missing (1 -> 4)"), 1u);
    EXPECT_EQ(scanner->m_dwNbFramesCaptured, 2u);
}

TEST_F(ScannerLoopTest, MissedTriggersAtTwoKilohertz)
{
    scanner->dTriggerFrequency = 2000;
    StartCapture();
    Trigger(1000, 1);
    Cycle();
    // At 2000 Hz the period is half a millisecond, so 1 ms covers 2 triggers and the index goes
    // from 1 to 3. A period kept in whole milliseconds would be 0 here.
    Trigger(1001, 3);
    Cycle();
    EXPECT_EQ(scanner->m_dwLastMoverTriggerIndex, 3u);
    EXPECT_EQ(mode(), SCANNER_MODE_CAPTURE);
}

TEST_F(ScannerLoopTest, DepthSoundFollowsTheStripesDepth)
{
    options().bDepthSoundEnabled = true;
    StartCapture();
    NextTrigger(150);
    Cycle();
    NextTrigger(200);
    Cycle();  // too soon after the first sound
    clock.Advance(std::chrono::milliseconds(351));
    NextTrigger(175);
    Cycle();
    // The depths 150 and 175 give 250 and 325, which fits limits of 100 and 200. The depth of 200
    // would have given 400 but fell into the pause after the first sound.
    EXPECT_THAT(arm().tones, ElementsAre(250u, 325u));
}

TEST_F(ScannerLoopTest, ControlPanelStopsTheCaptureThenIdles)
{
    StartCapture();
    // The loop takes the control panel as open while this mutex exists, so the local has to live
    // to the end of the test.
    const auto panel = platform::NamedMutex::Create("Global\\KeltControlPanelMutex", false,
                                                    platform::ObjectAccess::KeltGroup);
    ASSERT_NE(panel, nullptr);
    Cycle();
    // The running capture is ended in the regular way first; the idle mode follows only after
    // that.
    EXPECT_EQ(mode(), SCANNER_MODE_END_OF_CAPTURE);
    for (int i = 0; i < 10 && mode() != SCANNER_MODE_IDLE; ++i) Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_IDLE);
    EXPECT_EQ(scanner->GetIdleReason(), SCIR_CONTROL_PANEL_OPENED);
    EXPECT_EQ(Count("Idle reason is SCIR_CONTROL_PANEL_OPENED"), 1u);
}

TEST_F(ScannerLoopTest, NoClientMakesTheScannerIdle)
{
    clients = 0;
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_IDLE);
    EXPECT_EQ(scanner->GetIdleReason(), SCIR_NO_CLIENT_CONNECTED);
    clients = 1;
    // When a client is back, one cycle is enough to return to the preview, with no press.
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_PREVIEW);
}

TEST_F(ScannerLoopTest, ErrorInPreviewRestartsAfterTwoSeconds)
{
    Cycle();
    ASSERT_EQ(mode(), SCANNER_MODE_PREVIEW);
    // A value other than 0, so that the reset by the error can be seen below.
    arm().Idle().IdleTime = 500;
    arm().failAvailable = true;
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_LIVE_FAILURE);
    EXPECT_THAT(scanner->m_sStatusText, HasSubstr("Scanning_IsTriggeredPosAvailable -> 0x25145e00"));
    EXPECT_EQ(arm().Idle().IdleTime, 0u);
    // With the cause gone, the mode can stay in failure only because of the waiting time.
    arm().failAvailable = false;
    Cycle();
    EXPECT_FALSE(scanner->m_bCameraStarted);
    EXPECT_THAT(arm().sounds, ElementsAre(3u));
    // One millisecond short of two seconds nothing restarts; the next millisecond does it.
    clock.Advance(std::chrono::milliseconds(1999));
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_LIVE_FAILURE);
    clock.Advance(std::chrono::milliseconds(1));
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_PREVIEW);
    EXPECT_TRUE(scanner->m_bCameraStarted);
}

TEST_F(ScannerLoopTest, ErrorInCaptureWaitsForAPressAfterFourSeconds)
{
    StartCapture();
    arm().failAvailable = true;
    Cycle();
    arm().failAvailable = false;
    // An error during a capture leads to a different mode from one in the preview: time alone
    // doesn't end it.
    EXPECT_EQ(mode(), SCANNER_MODE_FAILURE);
    EXPECT_THAT(scanner->m_sStatusText, HasSubstr(". T30087"));
    clock.Advance(std::chrono::milliseconds(4000));
    Cycle();
    // Four seconds are over and two cycles pass, yet the loop stays in the error until the button
    // is pressed anew.
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_FAILURE);  // no press yet
    PressCycle();
    EXPECT_EQ(mode(), SCANNER_MODE_PREVIEW);
    // The error was logged once, not once per cycle.
    EXPECT_EQ(Count("Scanning_IsTriggeredPosAvailable -> 0x25145e00"), 1u);
}

TEST_F(ScannerLoopTest, OverTemperatureStopsTheLoop)
{
    Cycle();
    // The text is set before the mode, as the loop has to report it and not replace it with one of
    // its own.
    scanner->m_sStatusText = "Too hot";
    scanner->SetScannerMode(SCANNER_MODE_OVER_TEMPERATURE);
    Cycle();
    EXPECT_THAT(arm().sounds, ElementsAre(11u));
    EXPECT_EQ(scanner->m_sStatusText, "Too hot");
    clock.Advance(std::chrono::milliseconds(4000));
    Cycle();
    Cycle();
    // Unlike the preview error, this mode is still in force after the waiting time, and its text
    // was logged only once.
    EXPECT_EQ(mode(), SCANNER_MODE_OVER_TEMPERATURE);
    EXPECT_EQ(Count("Too hot"), 1u);
}

TEST_F(ScannerLoopTest, ScannerNotReadyStoresOnlyUnlatchedData)
{
    scanner->SetScannerStatus(SCS_SETTING_CAMERA);
    // The frame is made with position 7 and time stamp 1234, the two values looked for in the
    // published pose.
    arm().unlatched = cScriptedScanner::MoverFrame(7, 1234);
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_INITIALISING);
    EXPECT_EQ(position().stCurrentPose.dwSolved, 1u);
    EXPECT_EQ(position().stCurrentPose.dwTimeStamp, 1234u);
    // The field is copied out of the packed pose before it is indexed.
    const double x = KELT_FIELD_COPY(position().stCurrentPose, dPosition)[0];
    EXPECT_EQ(x, 7.0);
}

TEST_F(ScannerLoopTest, ModeSwitchPausesBetweenCyclesWithoutWaiting)
{
    options().dwDelayBeforeModeSwitch = 100;
    Cycle();
    // The new mode is visible at once, while the camera start is put off until the delay has
    // passed.
    EXPECT_EQ(mode(), SCANNER_MODE_PREVIEW);
    EXPECT_FALSE(scanner->m_bCameraStarted);
    // So far only the stopping half of the switch has run; flushing, the generator and the
    // enabling come after the pause.
    EXPECT_THAT(arm().calls, ElementsAre("DisableTriggering", "DisableTriggering"));
    clock.Advance(std::chrono::milliseconds(99));
    Cycle();
    EXPECT_FALSE(scanner->m_bCameraStarted);
    clock.Advance(std::chrono::milliseconds(1));
    Cycle();
    EXPECT_TRUE(scanner->m_bCameraStarted);
}

// Settings applied during the pause before a mode starts (a client selecting a
// profile) leave the scanner in mode 0: the waiting start is dropped and the mode
// chosen again, rather than the camera started in mode 0 (which a QZ camera refuses,
// leaving the loop in error until the capture button is pressed).
TEST_F(ScannerLoopTest, SettingsAppliedDuringTheModeSwitchPauseChooseTheModeAgain)
{
    options().dwDelayBeforeModeSwitch = 100;
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_PREVIEW);
    scanner->SetScannerMode(SCANNER_MODE_NONE);  // as the applied settings leave it
    clock.Advance(std::chrono::milliseconds(100));
    // The first 100 ms are over, but this cycle drops the old start, picks the preview again and
    // begins a new pause, so the camera stays off.
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_PREVIEW);
    EXPECT_FALSE(scanner->m_bCameraStarted);
    clock.Advance(std::chrono::milliseconds(100));
    Cycle();
    EXPECT_TRUE(scanner->m_bCameraStarted);
    EXPECT_EQ(mode(), SCANNER_MODE_PREVIEW);
}

TEST_F(ScannerLoopTest, AutoExposureThatDoesNotSettleEndsInError)
{
    Cycle();
    // Buttons 0 and 2 held together start the automatic exposure.
    arm().buttons[0] = arm().buttons[2] = 1;
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_AUTO_EXPOSURE);
    // The first value of the pair is 1 while the exposure is automatic and 0 when a fixed time is
    // set, which is then the second value.
    EXPECT_THAT(scanner->exposures, ElementsAre(Pair(1u, 0u)));
    arm().buttons[0] = arm().buttons[2] = 0;
    // Exactly 10000 ms are still allowed; one millisecond more ends in the error.
    clock.Advance(std::chrono::milliseconds(10000));
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_AUTO_EXPOSURE);
    clock.Advance(std::chrono::milliseconds(1));
    scanner->m_dwCurrentExposureTime = 420;
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_FAILURE);
    EXPECT_EQ(scanner->m_sStatusText, "T30085. T30087");
    EXPECT_THAT(arm().sounds, ElementsAre(0u, 11u));
    // On failure the automatic exposure is switched off and the time reached by then, 420, is set
    // as a fixed one.
    EXPECT_THAT(scanner->exposures, ElementsAre(Pair(1u, 0u), Pair(0u, 420u)));
}

TEST_F(ScannerLoopTest, SettledAutoExposureIsKeptInTheCustomisedProfile)
{
    Cycle();
    arm().buttons[0] = arm().buttons[2] = 1;
    Cycle();
    arm().buttons[0] = arm().buttons[2] = 0;
    for (int i = 0; i < 20; ++i) {
        NextTrigger();
        Cycle();
    }
    // Twenty triggers alone don't end the search; it ends in the cycle after the arm's idle time
    // is raised to 2000.
    EXPECT_EQ(mode(), SCANNER_MODE_AUTO_EXPOSURE);
    scanner->m_dwCurrentExposureTime = 380;
    arm().Idle().IdleTime = 2000;
    Cycle();
    EXPECT_EQ(mode(), SCANNER_MODE_PREVIEW);
    EXPECT_THAT(arm().sounds, ElementsAre(0u, 10u));
    EXPECT_THAT(scanner->exposures.back(), Pair(0u, 380u));
    // The exposure found is kept under a customised profile, which becomes the selected one.
    EXPECT_EQ(scanningSettings.GetScanner().sSelectedProfileName, "Custom.Customized");
}

TEST_F(ScannerLoopTest, StripeOfOneArmBlockIsNeverTooFast)
{
    // The scripted arm moves at 1 mm a millisecond, far above 300 mm a second. A stripe with a
    // single arm block has no second position to measure a speed from, so it is kept.
    scanningSettings.GetScanner().dMaxProbeSpeed = 300;
    StartCapture();
    NextTrigger();
    Cycle();
    EXPECT_EQ(arm().Live().ScannerHeader.dwLineCount, 1u);
    EXPECT_EQ(scanner->m_dwNbFramesDropped, 0u);
}

TEST_F(ScannerLoopTest, StripesTakenTooFastAreDropped)
{
    scanningSettings.GetScanner().dMaxProbeSpeed = 300;
    StartCapture();
    // Two arm blocks a stripe: the scanner interpolates between them, 10 ms and
    // more than 10 mm apart (the scripted arm moves 1 mm a millisecond).
    scanner->m_lTriggerMode = TRIGGER_MODE_SLAVE_ASYNCHRONOUS;
    // Arm frames 10 ms apart on both sides of trigger 2 give the scanner two positions to
    // interpolate between. More than 10 mm in 10 ms is over 1000 mm a second, against the limit of
    // 300.
    for (uint32_t time : {1000u, 1010u, 1020u})
        arm().triggered.push_back(cScriptedScanner::MoverFrame(0, time));
    scanner->AddScannerFrames({{.lTriggerNumber = 2,
                                .points = {{.dXYZ = {0, 0, 150}, .dIJK = {}, .nValid = 1}},
                                .fExposureTime = 400,
                                .fDelaySinceExposure = 100,
                                .fDelaySinceLastTrigger = 10000}});
    Cycle();
    EXPECT_EQ(scanner->m_dwNbFramesDropped, 1u);
    EXPECT_EQ(scanner->m_sStatusText, "T30086");
    EXPECT_THAT(arm().sounds, ElementsAre(3u));
    // The dropped stripe isn't published: the operator gets a text and a sound, but no line is
    // counted.
    EXPECT_EQ(arm().Live().ScannerHeader.dwLineCount, 0u);
}

}  // namespace
}  // namespace moverstest
