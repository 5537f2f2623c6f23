// The scanning settings prepared at service start, and the replacement of the
// current objects.
#include "scanners/settings/scanning_settings.h"

#include "scanners/settings/profile_qzx.h"
#include "tests/scanners/settings/scanning_settings_fixture.h"

namespace {

using CreateDefaultTest = ScanningSettingsTest;

// Checks how the scanning settings are prepared and replaced, by comparing three things: registry
// values, profile files on disk and the current objects in memory. CreateDefault fills in what is
// absent for each branch and model and leaves the last pair loaded. The separate reads have a
// fixed order, ReadMoverScanner before ReadScanner, because a scanner is read under the current
// mover scanner and is dropped when that one is replaced.
TEST_F(CreateDefaultTest, EmptyRegistryGetsEveryBranchModelKeyAndBuiltInProfile)
{
    cScanningSettings settings;
    ASSERT_EQ(settings.CreateDefault(), 0u);
    // These nine values are the same in all three branches; the ones that differ are checked after
    // the loop.
    for (const char* branch : {"Orx.Qz", "Orx.Brx", "Qbk.Wvn"}) {
        SCOPED_TRACE(branch);
        EXPECT_EQ(DWord(branch, "CaptureModeParameter"), 1u);
        EXPECT_EQ(DWord(branch, "DisplayMode"), 1u);
        EXPECT_EQ(DWord(branch, "DisplayRefreshFrequency"), 10u);
        EXPECT_EQ(DWord(branch, "LoggingLevel"), 0u);
        EXPECT_EQ(DWord(branch, "DepthSoundEnabled"), 0u);
        EXPECT_EQ(DWord(branch, "IdleTime"), 10000u);
        EXPECT_EQ(DWord(branch, "PreviewModeAvailable"), 1u);
        EXPECT_EQ(DWord(branch, "Communication_Port"), 0u);
        EXPECT_EQ(DWord(branch, "DelayBeforeModeSwitch"), 100u);
    }
    EXPECT_EQ(DWord("Qbk.Wvn", "CaptureMode"), 1u);
    EXPECT_EQ(DWord("Qbk.Wvn", "OneButtonAvailable"), 1u);
    EXPECT_EQ(Text("Qbk.Wvn", "Communication_IPAddress"), "192.168.0.2");
    EXPECT_EQ(DWord("Orx.Qz", "CaptureMode"), 0u);
    // An empty address is expected here, in contrast to the preset one of the Qbk.Wvn branch.
    EXPECT_EQ(Text("Orx.Brx", "Communication_IPAddress"), "");

    // Models are registry paths below the settings root. The selected and default names carry the
    // "BuiltIn." prefix, while the profile lists leave it out and the file check adds it. The last
    // model has no Edge profile, so it gets four files instead of five.
    const struct {
        const char* model;
        const char* name;
        std::vector<const char*> profiles;
    } models[] = {
        {"Orx.Qz\\Qz0", "BuiltIn.Default", {"Default", "CalibrationPlane", "CalibrationSphere"}},
        {"Orx.Qz\\Qz1", "BuiltIn.Default", {"Default", "CalibrationPlane", "CalibrationSphere"}},
        {"Orx.Qz\\Qz2", "BuiltIn.Default", {"Default", "CalibrationPlane", "CalibrationSphere"}},
        {"Orx.Qz\\Qz3", "BuiltIn.Default", {"Default", "CalibrationPlane", "CalibrationSphere"}},
        {"Orx.Qz\\Qz4", "BuiltIn.Default", {"Default", "CalibrationPlane", "CalibrationSphere"}},
        {"Orx.Brx\\Brx33",
         "BuiltIn.Surface",
         {"CalibrationPlane", "CalibrationSphere", "Surface", "Feature", "Edge"}},
        {"Orx.Brx\\Brx35",
         "BuiltIn.Surface",
         {"CalibrationPlane", "CalibrationSphere", "Surface", "Feature", "Edge"}},
        {"Qbk.Wvn\\Brx35Tk",
         "BuiltIn.Surface",
         {"CalibrationPlane", "CalibrationSphere", "Surface", "Feature", "Edge"}},
        {"Qbk.Wvn\\Brx58kt",
         "BuiltIn.Surface",
         {"CalibrationPlane", "CalibrationSphere", "Surface", "Feature"}},
    };
    std::size_t files = 0;
    for (const auto& m : models) {
        SCOPED_TRACE(m.model);
        EXPECT_EQ(Text(m.model, "SelectedProfileName"), m.name);
        EXPECT_EQ(Text(m.model, "DefaultProfileName"), m.name);
        EXPECT_EQ(Text(m.model, "SavedProfileName"), "");
        std::string folder = m.model;
        // The folder tree mirrors the registry tree, with only the separator changed: "Orx.Qz\Qz0"
        // becomes "Orx.Qz/Qz0".
        folder.replace(folder.find('\\'), 1, "/");
        for (const char* profile : m.profiles) {
            EXPECT_TRUE(std::filesystem::is_regular_file(ProfilesRoot() / folder /
                                                         ("BuiltIn." + std::string(profile) + ".xml")))
                << profile;
        }
        // Counts whatever is in the folder, so an unexpected extra file is noticed too, not just
        // an absent one.
        for (const auto& entry : std::filesystem::directory_iterator(ProfilesRoot() / folder)) {
            (void)entry;
            ++files;
        }
    }
    // Five models with three profiles, three with five and one with four: 15 + 15 + 4 = 34 files.
    EXPECT_EQ(files, 5u * 3u + 5u + 5u + 5u + 4u);
    // The objects of the last pair and model stay.
    ASSERT_NE(settings.GetMoverScanner(), nullptr);
    EXPECT_EQ(settings.GetMoverScanner()->GetMoverType(), 21);
    EXPECT_EQ(settings.GetScanner().iSubType, 61);
    EXPECT_EQ(settings.GetScanner().sSelectedProfileName, "BuiltIn.Surface");
}

TEST_F(CreateDefaultTest, SelectedCalibrationProfileIsReplacedByTheDefaultProfile)
{
    // Written before CreateDefault runs, so that it finds values already there and has to decide
    // which to keep.
    cRegistryKey key = CreateBranch("Orx.Brx\\Brx35");
    key.SetStringValue("SelectedProfileName", "BuiltIn.CalibrationSphere");
    key.SetStringValue("DefaultProfileName", "BuiltIn.Surface");
    key.SetStringValue("SavedProfileName", "");
    cRegistryKey custom = CreateBranch("Orx.Qz\\Qz2");
    // Not a calibration profile, so this choice has to survive, in contrast to the one above.
    custom.SetStringValue("SelectedProfileName", "Custom.Wheel");
    custom.SetStringValue("DefaultProfileName", "BuiltIn.Default");
    cScanningSettings settings;
    ASSERT_EQ(settings.CreateDefault(), 0u);
    EXPECT_EQ(Text("Orx.Brx\\Brx35", "SelectedProfileName"), "BuiltIn.Surface");
    EXPECT_EQ(Text("Orx.Brx\\Brx35", "DefaultProfileName"), "BuiltIn.Surface");
    EXPECT_EQ(Text("Orx.Qz\\Qz2", "SelectedProfileName"), "Custom.Wheel");
    EXPECT_EQ(Text("Orx.Qz\\Qz2", "DefaultProfileName"), "BuiltIn.Default");
    // The test wrote nothing but the name to the registry, so CreateDefault made the file for the
    // custom profile.
    EXPECT_TRUE(std::filesystem::is_regular_file(ProfilesRoot() / "Orx.Qz" / "Qz2" / "Custom.Wheel.xml"));
}

TEST_F(CreateDefaultTest, ReadScannerNeedsMoverScannerAndMakesTheFamilyOfTheKind)
{
    cScanningSettings settings;
    // Without a mover scanner the read returns an error code and logs the failed condition, so the
    // exception does not reach the caller.
    EXPECT_EQ(settings.ReadScanner(1, false), 0x25145E00u);
    EXPECT_NE(m_Log.Text().find("m_pMoverScanner != NULL"), std::string::npos);
    ASSERT_EQ(settings.ReadMoverScanner(0, 12), 0u);
    // The first read only names the default profile in the new model branch.
    ASSERT_EQ(settings.ReadScanner(4, true), 0u);
    EXPECT_EQ(settings.GetScanner().sSelectedProfileName, "BuiltIn.Default");
    // Still 0, because the first read has stored the profile name but not yet loaded values from a
    // profile.
    EXPECT_EQ(settings.GetScanner().dMaxProbeSpeed, 0.0);
    ASSERT_EQ(settings.ReadScanner(4, true), 0u);
    // The cast gives null for a scanner of another family, so the assertion below proves the type
    // before its own fields are read.
    auto* qz = dynamic_cast<cScannerQzx*>(&settings.GetScanner());
    ASSERT_NE(qz, nullptr);
    EXPECT_EQ(qz->iSubType, 4);
    EXPECT_EQ(qz->SensorSize, (sQZSensorSize{1920, 1200}));
    // A new pair drops the profile of the previous one.
    ASSERT_EQ(settings.ReadMoverScanner(0, 13), 0u);
    // GetScanner returns a reference and cannot express absence, so the pointer form is needed to
    // see that the scanner is gone.
    EXPECT_EQ(settings.GetScannerOrNull(), nullptr);
}

}  // namespace
