// The QBK tracker's probe buttons and stable probing: the timed press of the
// tracker-mounted scanner's buttons A and D on the fake clock, the profile walk
// of a double click, and the stable-probing event by target and profile.
#include <gmock/gmock.h>

#include "foundation/operator/ui_services.h"
#include "foundation/settings/kelt_settings.h"
#include "foundation/translation/trans_engine.h"
#include "platform/folders.h"
#include "scanners/scanner.h"
#include "scanners/settings/scanner_kinds.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/scanner/scripted_scanner.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/trackers/qbk/qbk_mover_fixture.h"
#include "trackers/qbk/qbk_buttons.h"

namespace qbktest {
namespace {

// Numbers handed to library.ButtonEvent, not indexes into the states that CaptureDown reads:
// button A is 0 here, yet its press shows in the second output of Scanning_GetButtonStates, and
// button D is expected in that same output.
constexpr int32_t kButtonA = 0;
constexpr int32_t kButtonB = 1;
constexpr int32_t kButtonD = 3;
constexpr int32_t kEventUp = 1;
constexpr int32_t kEventDown = 2;
constexpr int32_t kEventDoubleClick = 3;

// One row of the walk: the profile names in list order, the selected one, and the name expected
// after it. An empty `next` means the walk finds nothing to change to, which differs from finding
// an empty name.
struct sQBKProfileWalkCase {
    std::vector<std::string> profiles;
    std::string current;
    std::optional<std::string> next;
};

class QBKProfileWalk : public testing::TestWithParam<sQBKProfileWalkCase> {};

TEST_P(QBKProfileWalk, SkipsCalibrationProfilesAndWraps)
{
    const sQBKProfileWalkCase& c = GetParam();
    EXPECT_EQ(NextScannerProfile(c.profiles, c.current), c.next);
}

const std::string kQBKCalibrationPlane = "BuiltIn.CalibrationPlane";
const std::string kQBKCalibrationSphere = "BuiltIn.CalibrationSphere";

// Row two wraps: after Custom.P2 the walk returns to the front, passes the calibration plane and
// stops at Custom.P1. In row three the other two profiles are calibration ones, so the walk comes
// back to its start and yields nothing. Row four has a current name that is not in the list; the
// result is empty too, not the first profile.
INSTANTIATE_TEST_SUITE_P(
    Table, QBKProfileWalk,
    testing::Values(
        sQBKProfileWalkCase{{kQBKCalibrationPlane, "Custom.P1", "Custom.P2"}, "Custom.P1", "Custom.P2"},
        sQBKProfileWalkCase{{kQBKCalibrationPlane, "Custom.P1", "Custom.P2"}, "Custom.P2", "Custom.P1"},
        sQBKProfileWalkCase{
            {"Custom.P1", kQBKCalibrationPlane, kQBKCalibrationSphere}, "Custom.P1", std::nullopt},
        sQBKProfileWalkCase{{"Custom.P1", "Custom.P2"}, "Custom.P3", std::nullopt},
        sQBKProfileWalkCase{{"Custom.P1"}, "Custom.P1", std::nullopt}));

// Keeps the texts in the order shown and drops the colour. Tests compare the whole vector, so an
// extra text fails them as well as a missing one.
class RecordingQBKDisplay : public ui::IOnScreenDisplay {
public:
    void SetText(const std::string& text, ui::COLORREF) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// The mover with a tracker-mounted scanner in preview and its profiles in a folder of their own.
class QBKScannerButtonsTest : public QBKMoverTest {
protected:
    QBKScannerButtonsTest()
    {
        {
            // The inner block confines the lock on the global settings to this one write, so it is
            // released before the settings are read and the mover is built.
            std::lock_guard lock(KeltSettings.Lock());
            KeltSettings.m_Directories.sScanningProfiles = platform::FromNativePath(profilesFolder.Path());
        }
        context->pScanningSettings = &scanningSettings;
        context->pOSD = &display;
        context->bOSD_Enabled = true;
        context->dwLoggingLevel = 10;
        // EXPECT rather than ASSERT, because ASSERT returns from the enclosing function with a
        // value expression that a constructor does not accept.
        EXPECT_EQ(scanningSettings.ReadMoverScanner(MOVER_TRACKER_QBK, PROBE_TYPE_TRACKER_SCANNER), 0u);
        EXPECT_EQ(scanningSettings.ReadScanner(BRX_SENSOR_51, false), 0u);
        NewMover();
        mover->SetProbeType(PROBE_TYPE_TRACKER_SCANNER);
        auto made = std::make_unique<cScriptedScanner>(
            sScannerServices{.clock = clock, .settings = scanningSettings, .serviceLevel = serviceLevel});
        // Borrowed pointer, taken before ownership moves to the mover; the tests change the
        // scanner's mode through it.
        scanner = made.get();
        mover->AttachScanner(std::move(made));
        // Preview is one of the modes in which a press does not show at once, so tests that set no
        // mode of their own exercise the timed press.
        scanner->SetScannerMode(SCANNER_MODE_PREVIEW);
    }

    // Hands the event straight to the mover, bypassing the tracker's trigger event. Success is
    // expected even for events that change nothing, such as a double click during a capture.
    void Button(int32_t button, int32_t event)
    {
        EXPECT_EQ(mover->ProbeButtonTriggerEventReceived(library.ButtonEvent(button, event).Get()), 0u);
    }
    // The capture button as the scanner loop reads it.
    uint8_t CaptureDown()
    {
        // The 9s are neither up (0) nor down (1), so finding them unchanged shows that the call
        // writes none of the other three outputs.
        uint8_t buttons[4] = {9, 0, 9, 9};
        EXPECT_EQ(mover->Scanning_GetButtonStates(buttons[0], buttons[1], buttons[2], buttons[3]), 0u);
        EXPECT_EQ(buttons[0], 9);
        EXPECT_EQ(buttons[2], 9);
        EXPECT_EQ(buttons[3], 9);
        return buttons[1];
    }
    // Writes the profiles `names` and makes `current` the selected one.
    void Profiles(std::initializer_list<std::string> names, const std::string& current)
    {
        // One scanner object writes the profiles in turn, each under the name selected at that
        // moment. The loop therefore ends with the last name selected: for P1 and P2 that is P2,
        // which is why `current` has to be set after it.
        cScanner& profile = scanningSettings.GetScanner();
        for (const std::string& name : names) {
            profile.sSelectedProfileName = name;
            ASSERT_EQ(profile.WriteProfile(), 0u) << name;
        }
        profile.sSelectedProfileName = current;
        profile.sSavedProfileName.clear();
    }
    std::string Selected() { return scanningSettings.GetScanner().sSelectedProfileName; }

    // The profiles of each test start empty.
    testsupport::TempFolder profilesFolder{"kelt-qbk-profiles"};
    cScanningSettings scanningSettings;
    cLoggingLevel serviceLevel;
    RecordingQBKDisplay display;
    cScriptedScanner* scanner = nullptr;
};

// The limit is inclusive: at 300 ms the button still reads 0, and at 300 + 200 = 500 ms it reads
// 1. Releasing it brings the reading back to 0 without more time passing.
TEST_F(QBKScannerButtonsTest, ALongPressOfAShowsOnlyOnceHeldForHalfASecond)
{
    Button(kButtonA, kEventDown);
    EXPECT_EQ(CaptureDown(), 0);
    clock.Advance(std::chrono::milliseconds(300));
    EXPECT_EQ(CaptureDown(), 0);
    clock.Advance(std::chrono::milliseconds(200));
    EXPECT_EQ(CaptureDown(), 1);
    Button(kButtonA, kEventUp);
    EXPECT_EQ(CaptureDown(), 0);
}

// The reading comes 300 + 400 = 700 ms after the press, well past the half second, so a mover that
// ignored the release and kept the start time would report 1 here.
TEST_F(QBKScannerButtonsTest, AShortPressNeverShows)
{
    Button(kButtonD, kEventDown);
    clock.Advance(std::chrono::milliseconds(300));
    Button(kButtonD, kEventUp);
    clock.Advance(std::chrono::milliseconds(400));
    EXPECT_EQ(CaptureDown(), 0);
}

// The clock stands still in this test. A reading of 1 therefore means the press showed without any
// wait, and 0 that it did not. The release at the end of each round keeps one mode's press from
// leaking into the next.
TEST_F(QBKScannerButtonsTest, APressIsTimedOnlyWhileTheScannerShowsItsData)
{
    const struct {
        uint32_t mode;
        uint8_t downAtOnce;
    } cases[] = {{SCANNER_MODE_LIVE, 0},
                 {SCANNER_MODE_PREVIEW, 0},
                 {SCANNER_MODE_IDLE, 0},
                 {SCANNER_MODE_CAPTURE, 1},
                 {SCANNER_MODE_END_OF_CAPTURE, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        scanner->SetScannerMode(c.mode);
        Button(kButtonA, kEventDown);
        EXPECT_EQ(CaptureDown(), c.downAtOnce);
        Button(kButtonA, kEventUp);
    }
}

// The scanner stays attached and in preview; changing just the probe type is enough to end the
// timing.
TEST_F(QBKScannerButtonsTest, ButtonsOfOtherProbesAreDownAtOnce)
{
    mover->SetProbeType(PROBE_TYPE_TRACKER_1);
    Button(kButtonA, kEventDown);
    EXPECT_EQ(CaptureDown(), 1);
}

// Both buttons walk in the same direction. A goes from Custom.P1 to Custom.P2; D then continues
// from Custom.P2, wraps past the calibration plane and arrives at Custom.P1.
TEST_F(QBKScannerButtonsTest, ADoubleClickWalksToTheNextProfileThatIsNoCalibrationProfile)
{
    Profiles({kQBKCalibrationPlane, "Custom.P1", "Custom.P2"}, "Custom.P1");
    Button(kButtonA, kEventDoubleClick);
    EXPECT_EQ(Selected(), "Custom.P2");
    // A second selection is taken only some time after the first.
    clock.Advance(std::chrono::seconds(5));
    Button(kButtonD, kEventDoubleClick);
    EXPECT_EQ(Selected(), "Custom.P1");
}

TEST_F(QBKScannerButtonsTest, ADoubleClickWithNoOtherProfileSaysSoOnTheDisplay)
{
    Profiles({kQBKCalibrationPlane, "Custom.P1"}, "Custom.P1");
    Button(kButtonA, kEventDoubleClick);
    EXPECT_EQ(Selected(), "Custom.P1");
    EXPECT_EQ(display.texts, std::vector<std::string>{GlobalTransEngine().GetString(30127)});
}

// No release of A is sent. At 600 ms its press would count as held, so the 0 can only come from
// B's double click having dropped it, and the unchanged selection shows that B does not walk the
// profiles.
TEST_F(QBKScannerButtonsTest, ADoubleClickOfBOnlyForgetsTheTimedPresses)
{
    Profiles({kQBKCalibrationPlane, "Custom.P1", "Custom.P2"}, "Custom.P1");
    Button(kButtonA, kEventDown);
    Button(kButtonB, kEventDoubleClick);
    clock.Advance(std::chrono::milliseconds(600));
    EXPECT_EQ(CaptureDown(), 0);
    EXPECT_EQ(Selected(), "Custom.P1");
}

// Custom.P2 is available, so the walk would succeed in preview; the capture mode alone holds the
// selection. The refusal still returns success and is visible just in the log, with the mode's
// number in the text.
TEST_F(QBKScannerButtonsTest, NoProfileChangesWhileTheScannerCaptures)
{
    Profiles({"Custom.P1", "Custom.P2"}, "Custom.P1");
    scanner->SetScannerMode(SCANNER_MODE_CAPTURE);
    testsupport::GlobalLogCapture log;
    Button(kButtonA, kEventDoubleClick);
    EXPECT_EQ(Selected(), "Custom.P1");
    EXPECT_NE(log.Text().find("Profile can't be changed now. Mode=4"), std::string::npos) << log.Text();
}

// Stable probing on a connected tracker.
class QBKStableProbingTest : public QBKMoverTest {
protected:
    ResultCode StableEvent() { return mover->StableProbingTriggerEventReceived(); }
    // The tracker's target collection holds a target of `kind`, and it is the selected one.
    void SelectTargetOfKind(uint32_t kind)
    {
        QBKScriptedTarget target{};
        target.kind = kind;
        target.guid = u"{stable}";
        library.addTarget(&target);
        // The last selection wins. After Prepared this replaces the fixture's reflector; called
        // before Prepared, it is itself replaced, because Prepared selects its own reflector.
        library.selectTarget(u"{stable}");
    }
    // A prepared mover whose tracker has a target of `kind` selected and a stationary profile.
    void PreparedWithStationaryProfile(uint32_t kind)
    {
        library.setMeasurementProfile(QBK_PROFILE_STATIONARY);
        QBKScriptedMeasurement stationary = LivePosition(1, 2, 3);
        stationary.kind = QBK_MEASUREMENT_STATIONARY_POSITION;
        library.setStationary(&stationary, 0);
        Prepared();
        // Has to follow Prepared, which selects a reflector; the other way round a test for a
        // different kind of target would run against that reflector.
        SelectTargetOfKind(kind);
    }
    testsupport::GlobalLogCapture log;
};

// The stationary profile and its scripted measurement are in place, so the target's kind is the
// one thing in the way. The empty call list and empty queue show the refusal comes before the
// tracker is asked to measure.
TEST_F(QBKStableProbingTest, IsRefusedForATargetThatIsNoReflector)
{
    PreparedWithStationaryProfile(QBK_TARGET_PROBE_FIRST);
    EXPECT_EQ(StableEvent(), 0x25145E00u);
    EXPECT_NE(log.Text().find("Stable probing event only valid for reflectors"), std::string::npos)
        << log.Text();
    EXPECT_THAT(CallsStartingWith({"Measurement.MeasureStationary"}), testing::IsEmpty());
    EXPECT_EQ(mover->Queue().CountMeasurements(false), 0u);
}

TEST_F(QBKStableProbingTest, AStationaryProfileMeasuresOnce)
{
    PreparedWithStationaryProfile(QBK_TARGET_REFLECTOR);
    EXPECT_EQ(StableEvent(), 0u);
    EXPECT_EQ(mover->Queue().CountMeasurements(false), 1u);
}

// The event toggles: the first call starts the measurement and the second stops it. Resetting the
// tracker also empties its call list, so each profile must yield exactly one start and one stop,
// in that order.
TEST_F(QBKStableProbingTest, AContinuousProfileStartsAndStopsTheMeasurement)
{
    for (const uint32_t profile : {QBK_PROFILE_CONTINUOUS_TIME, QBK_PROFILE_CONTINUOUS_DISTANCE}) {
        SCOPED_TRACE(profile);
        library.resetTracker();
        SelectTargetOfKind(QBK_TARGET_REFLECTOR);
        library.setMeasurementProfile(profile);
        Prepared();
        EXPECT_EQ(StableEvent(), 0u);
        EXPECT_EQ(StableEvent(), 0u);
        EXPECT_EQ(CallsStartingWith({"Measurement.Start", "Measurement.Stop"}),
                  (std::vector<std::string>{"Measurement.Start", "Measurement.Stop"}));
    }
}

// Unlike a wrong target, an unsuitable profile is no error: the event returns 0 and the tracker
// receives no measuring call.
TEST_F(QBKStableProbingTest, AProfileOfAnotherKindDoesNothing)
{
    SelectTargetOfKind(QBK_TARGET_REFLECTOR);
    library.setMeasurementProfile(QBK_PROFILE_OTHER);
    Prepared();
    EXPECT_EQ(StableEvent(), 0u);
    EXPECT_THAT(CallsStartingWith({"Measurement.Start", "Measurement.Stop", "Measurement.MeasureStationary"}),
                testing::IsEmpty());
}

TEST_F(QBKStableProbingTest, TheSwitchNeedsTheTrackersStableProbingTrigger)
{
    Prepared();
    bool on = true;
    EXPECT_EQ(mover->EnableStableProbing(true), 0x25145E00u);
    EXPECT_EQ(mover->IsStableProbingEnabled(on), 0x25145E00u);
    EXPECT_NE(log.Text().find("m_StableProbingTrigger!=nullptr"), std::string::npos) << log.Text();
}

TEST_F(QBKStableProbingTest, TheSwitchTurnsStableProbingOnAndOff)
{
    // Added before Prepared so that the trigger is already there when the mover connects; without
    // it both switch calls return an error, as the test above shows.
    library.addTrigger(QBK_TRIGGER_STABLE_PROBING);
    Prepared();
    bool on = false;
    ASSERT_EQ(mover->EnableStableProbing(true), 0u);
    ASSERT_EQ(mover->IsStableProbingEnabled(on), 0u);
    EXPECT_TRUE(on);
    ASSERT_EQ(mover->EnableStableProbing(false), 0u);
    ASSERT_EQ(mover->IsStableProbingEnabled(on), 0u);
    EXPECT_FALSE(on);
    // The first probe change (to the tracker's reflector) switched it off first.
    EXPECT_EQ(CallsStartingWith({"StableProbing.On"}),
              (std::vector<std::string>{"StableProbing.On=0", "StableProbing.On=1", "StableProbing.On=0"}));
}

}  // namespace
}  // namespace qbktest
