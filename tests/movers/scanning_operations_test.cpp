// The mover's scanning operations: the scanner's creation through the factory,
// its release, the selection of profiles (forced, unforced, too soon, refused
// names) and the customised profile.
#include <gmock/gmock.h>

#include "foundation/error_raising.h"
#include "platform/named/named_objects.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/movers/scanning_mover.h"

namespace moverstest {
namespace {

using ::testing::HasSubstr;

class ScanningOperationsTest : public ScanningFixture {
protected:
    cScanner& profile() { return scanningSettings.GetScanner(); }
    ResultCode Select(const std::string& name, bool force)
    {
        // The clock moves only after the call, so the selection is judged at the current time, and
        // the next one comes 1300 ms later, past the 1200 ms at which a new selection is accepted.
        const ResultCode code = arm().Scanning_SelectProfile(name, force);
        clock.Advance(std::chrono::milliseconds(1300));
        return code;
    }
    std::unique_ptr<platform::NamedMutex> StartDataCollector()
    {
        // The mutex's existence is the sign that the collector runs, so the caller must keep the
        // returned pointer for as long as the collector should seem alive and reset it to end
        // that.
        return platform::NamedMutex::Create("Global\\KeltDataCollectorMutex", false,
                                            platform::ObjectAccess::KeltGroup);
    }

    testsupport::GlobalLogCapture log;
};

TEST_F(ScanningOperationsTest, InitMakesTheScannerOfTheProbeAndHandsItTheModel)
{
    ASSERT_EQ(arm().Scanning_Init(), 0u);
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->GetStatus(), SCS_WORKING);
    EXPECT_NE(scanner->m_pKinematicModel, nullptr);
    // The same lock object, not just an equal one: the scanner and the arm must exclude each other
    // when they use the shared model.
    EXPECT_EQ(scanner->m_pKinematicModelLock, &arm().ModelLock());
    // The whole list is compared, so Init may switch triggering off but must not yet enable it,
    // flush events or set the trigger generator.
    EXPECT_EQ(arm().calls, std::vector<std::string>{"DisableTriggering"});
    EXPECT_EQ(arm().Scanning_Free(), 0u);
}

TEST_F(ScanningOperationsTest, TriggerModeFollowsTheEventManagement)
{
    // Triggered by the arm's generator the camera is a slave; triggering itself, the master.
    for (const auto& [events, mode] :
         {std::pair{4, TRIGGER_MODE_SLAVE_ASYNCHRONOUS}, {5, TRIGGER_MODE_MASTER}}) {
        MountScanner(static_cast<uint8_t>(events));
        // The fixture's factory presets the master mode on each scanner it makes, so the pass with
        // 4 shows that Init sets the mode after the scanner is created.
        ASSERT_EQ(arm().Scanning_Init(), 0u) << events;
        ASSERT_NE(scanner, nullptr);
        EXPECT_EQ(scanner->m_lTriggerMode, mode) << events;
        EXPECT_EQ(arm().Scanning_Free(), 0u);
    }
}

TEST_F(ScanningOperationsTest, UnsupportedEventManagementLeavesNoScanner)
{
    MountScanner(6);
    EXPECT_EQ(arm().Scanning_Init(), ORX_ERROR_UNKNOWN);
    // Only the factory's maker fills this pointer, so null means that the mode was refused before
    // a scanner was made.
    EXPECT_EQ(scanner, nullptr);
    EXPECT_THAT(log.Text(), HasSubstr("Unsupported event management mode 6"));
    // Nothing attached: the loop has nothing to drive.
    arm().LoopScanner();
}

TEST_F(ScanningOperationsTest, ProgramWithoutTheDriverMakesNoScanner)
{
    // The mover already exists here, so this works only because Init reads the factory from the
    // shared context when it is called. The probe mounted by the fixture is valid, which leaves
    // the absent factory as the cause of the failure.
    context.pScannerFactory = nullptr;
    EXPECT_EQ(arm().Scanning_Init(), ORX_ERROR_UNKNOWN);
    EXPECT_THAT(log.Text(), HasSubstr("No scanner driver for probe type 12"));
}

TEST_F(ScanningOperationsTest, CheckScannerResultRaisesItsTexts)
{
    Attach();
    // One scanner serves all the passes, so the mode left by one case carries into the next; the
    // code that switches it to over temperature therefore stands last.
    const struct {
        ResultCode code;
        const char* text;
        uint32_t mode;
    } cases[] = {
        {ORX_ERROR_TOO_MANY_ELEMENTS, "T30135", SCANNER_MODE_INITIALISING},
        {ORX_ERROR_UNKNOWN, "m_pScanner->StartMode -> 0x25145e00", SCANNER_MODE_INITIALISING},
        {0x25145E49, "m_pScanner->StartMode -> 0x25145e49", SCANNER_MODE_OVER_TEMPERATURE},
    };
    for (const auto& c : cases) {
        try {
            arm().CheckScannerResult(c.code, "m_pScanner->StartMode");
            // Reached only if the call returned without raising, which is a failure for each of
            // these codes.
            ADD_FAILURE() << c.text;
        } catch (const cRaisedError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.text));
        }
        EXPECT_EQ(scanner->GetScannerMode(), c.mode);
    }
    EXPECT_NO_THROW(arm().CheckScannerResult(0, "m_pScanner->StartMode"));
}

TEST_F(ScanningOperationsTest, SecondSelectionWithinTheIntervalIsRefused)
{
    Attach();
    ASSERT_EQ(arm().Scanning_SelectProfile("BuiltIn.Surface", false), 0u);
    clock.Advance(std::chrono::milliseconds(1199));
    // With the first selection at 0 ms, this one comes at 1199 and is refused, the next at 2398 is
    // refused as well, and the one at 3598 is accepted, exactly 1200 ms after the last refusal.
    // Select() is not used here because it would move the clock by itself.
    EXPECT_EQ(arm().Scanning_SelectProfile("BuiltIn.Feature", false), 0x25145E2Fu);
    EXPECT_EQ(profile().sSelectedProfileName, "BuiltIn.Surface");
    // The refusal restarts the interval: 1,199 ms after it is still too soon.
    clock.Advance(std::chrono::milliseconds(1199));
    EXPECT_EQ(arm().Scanning_SelectProfile("BuiltIn.Feature", false), 0x25145E2Fu);
    EXPECT_EQ(profile().sSelectedProfileName, "BuiltIn.Surface");
    clock.Advance(std::chrono::milliseconds(1200));
    EXPECT_EQ(arm().Scanning_SelectProfile("BuiltIn.Feature", false), 0u);
    EXPECT_EQ(profile().sSelectedProfileName, "BuiltIn.Feature");
    // Settings are applied once for each accepted selection; the two refusals add nothing.
    EXPECT_EQ(arm().applied, 2);
}

TEST_F(ScanningOperationsTest, ForcedProfileIsRestoredWhenTheForceEnds)
{
    Attach();
    ASSERT_EQ(Select("Custom.Mine", false), 0u);
    ASSERT_EQ(Select("BuiltIn.CalibrationPlane", true), 0u);
    // Forcing a profile keeps the user's choice in the saved name. Ending the force moves it back
    // to the selected name and clears the saved one, so a saved name marks a force in progress.
    EXPECT_EQ(profile().sSavedProfileName, "Custom.Mine");
    EXPECT_EQ(Select("", true), 0u);
    EXPECT_EQ(profile().sSelectedProfileName, "Custom.Mine");
    EXPECT_EQ(profile().sSavedProfileName, "");
}

TEST_F(ScanningOperationsTest, ScannerLoopReleasesAForcedProfileOnceTheDataCollectorIsGone)
{
    Attach();
    // A choice other than the default makes sure that the later check sees this profile restored
    // and not merely a fall back to the default.
    ASSERT_EQ(Select("Custom.Mine", false), 0u);
    auto collector = StartDataCollector();
    ASSERT_EQ(Select("BuiltIn.CalibrationSphere", true), 0u);
    // While the mutex exists, a pass of the loop must leave the forced profile alone.
    arm().LoopScanner();
    EXPECT_EQ(profile().sSelectedProfileName, "BuiltIn.CalibrationSphere");
    collector.reset();
    clock.Advance(std::chrono::milliseconds(1300));
    arm().LoopScanner();
    EXPECT_EQ(profile().sSelectedProfileName, "Custom.Mine");
    EXPECT_EQ(profile().sSavedProfileName, "");
}

TEST_F(ScanningOperationsTest, ChangeWhileTheDataCollectorForcesAProfileIsRefused)
{
    context.bOSD_Enabled = true;
    Attach();
    auto collector = StartDataCollector();
    ASSERT_EQ(Select("BuiltIn.CalibrationPlane", true), 0u);
    // Refused, but not failed: the answer is 0 and nothing changes.
    EXPECT_EQ(Select("BuiltIn.Edge", false), 0u);
    EXPECT_EQ(profile().sSelectedProfileName, "BuiltIn.CalibrationPlane");
    // The saved name is still the default that Attach() selected, so the refused change has not
    // slipped into what gets restored later.
    EXPECT_EQ(profile().sSavedProfileName, "BuiltIn.Default");
    ASSERT_FALSE(osd.texts.empty());
    // Since the code is 0, unlike the code of a selection made too soon, the message on the
    // display is what tells the user of the refusal.
    EXPECT_EQ(osd.texts.back().first, "T30129");
}

TEST_F(ScanningOperationsTest, ProfileNamesThatAreNoPlainNameAreRefused)
{
    Attach();
    const std::string before = profile().sSelectedProfileName;
    // In turn: a path that climbs out of the folder, an absolute path, an unknown prefix, and a
    // prefix with nothing after it.
    for (const char* name : {"Custom.../../etc/x", "Custom./abs", "Other.Name", "Custom."}) {
        EXPECT_NE(Select(name, true), 0u) << name;
        EXPECT_EQ(profile().sSelectedProfileName, before) << name;
        // The call is forced, so a saved name would appear here if the current profile were stored
        // before the new name is checked.
        EXPECT_EQ(profile().sSavedProfileName, "") << name;
    }
}

TEST_F(ScanningOperationsTest, SavingTheSettingsSelectsTheCustomisedProfile)
{
    Attach();
    arm().SaveScannerSettingsToCustomizedProfile();
    EXPECT_EQ(profile().sSelectedProfileName, "Custom.Customized");
    std::vector<std::string> names;
    // Selecting the name is not enough: the profile must also turn up in the list.
    ASSERT_EQ(profile().GetProfiles(names, true), 0u);
    EXPECT_THAT(names, ::testing::Contains("Custom.Customized"));
}

}  // namespace
}  // namespace moverstest
