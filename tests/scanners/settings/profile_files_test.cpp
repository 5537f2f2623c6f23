// Profile files and registry names: creation of missing files, the listing, the
// names that are refused before any file is touched.
#include <algorithm>

#include "scanners/settings/mover_scanner.h"
#include "scanners/settings/profile_brx.h"
#include "scanners/settings/profile_names.h"
#include "scanners/settings/profile_qzx.h"
#include "tests/scanners/settings/scanning_settings_fixture.h"

namespace {

// Provides one mover for each family. The mover decides the branch, and the branch gives the
// folder in which the profile files lie.
class ProfileFilesTest : public ScanningSettingsTest {
protected:
    cMoverScanner m_Qz{0, 12};
    cMoverScanner m_Brx{0, 13};
};

TEST_F(ProfileFilesTest, MissingEdgeProfileOfGeneration2IsCreatedWithItsDefaults)
{
    cScannerQzx profile(&m_Qz, 2);
    profile.sSelectedProfileName = "BuiltIn.Edge";
    profile.iProfileIndex = BUILTIN_PROFILE_EDGE;
    // Preset to show that creating a profile from defaults clears the saved name, while the
    // selected name stays.
    profile.sSavedProfileName = "Custom.Before";
    ASSERT_EQ(profile.ReadProfile(), 0u);
    EXPECT_EQ(profile.dwExposureTimeValue, 153u);
    EXPECT_EQ(profile.ScannerFrameFrequencies, (sQZFrequencies{-1, -1}));
    EXPECT_EQ(profile.dwCountMaxWifiMode, 12000u);
    EXPECT_EQ(profile.sSelectedProfileName, "BuiltIn.Edge");
    EXPECT_EQ(profile.sSavedProfileName, "");
    // The path is made of the mover's branch, the model's folder and the profile name with ".xml":
    // generation 2 under Orx.Qz lies in "Qz2".
    const std::filesystem::path file = ProfilesRoot() / "Orx.Qz" / "Qz2" / "BuiltIn.Edge.xml";
    EXPECT_NE(FileText(file).find("<dwExposureTimeValue>153</dwExposureTimeValue>"), std::string::npos);
    EXPECT_NE(
        m_Log.Text().find("Trace|Profile 'BuiltIn.Edge' doesn't exist yet, create it using default values"),
        std::string::npos);
}

TEST_F(ProfileFilesTest, UnsafeNamesAreRefusedAndNoFileIsReadOrWritten)
{
    // A profile that lies outside the model's folder, reached by "..".
    WriteText(ProfilesRoot() / "Orx.Qz" / "Secret.xml", "not to be read or replaced");
    // The list mixes separators of both kinds, parent folders, a name without the "BuiltIn." or
    // "Custom." prefix, a control character and an empty name. From the folder Qz1, "../Secret"
    // would reach the file planted above.
    const char* names[] = {"Custom../../Secret", "Custom.../Secret", "../Secret", "Custom.a/b",
                           "Custom.a\\..\\b",    "Secret",           "Custom.\n", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        cScannerQzx profile(&m_Qz, 1);
        profile.sSelectedProfileName = name;
        EXPECT_EQ(profile.ReadProfile(), 0x25145E01u);
        EXPECT_EQ(profile.WriteProfile(), 0x25145E01u);
        // The exposure stays 0, so a refused name does not lead to the defaults being loaded
        // either.
        EXPECT_EQ(profile.dwExposureTimeValue, 0u);
    }
    EXPECT_EQ(FileText(ProfilesRoot() / "Orx.Qz" / "Secret.xml"), "not to be read or replaced");
    // Even the model's folder is missing, which shows that the name is checked before any folder
    // is created.
    EXPECT_FALSE(std::filesystem::exists(ProfilesRoot() / "Orx.Qz" / "Qz1"));
    EXPECT_NE(m_Log.Text().find("Invalid profile name 'Custom../../Secret'"), std::string::npos);
}

TEST_F(ProfileFilesTest, ProfileLinkedToAFileOutsideTheFolderIsNotRead)
{
    const std::filesystem::path outside = ProfilesRoot() / "outside.xml";
    WriteText(outside, "outside");
    const std::filesystem::path folder = ProfilesRoot() / "Orx.Brx" / "Brx33";
    std::filesystem::create_directories(folder);
    // The name itself is valid, so the name check lets it through and the refusal has to come from
    // looking at the file. Brx33 is the folder of model 12.
    std::filesystem::create_symlink(outside, folder / "Custom.Link.xml");
    cScannerBrx profile(&m_Brx, 12);
    profile.sSelectedProfileName = "Custom.Link";
    EXPECT_NE(profile.ReadProfile(), 0u);
    EXPECT_EQ(FileText(outside), "outside");
    // The link must remain: rewriting the profile with defaults would have replaced either the
    // link or the file behind it.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "Custom.Link.xml"));
}

TEST_F(ProfileFilesTest, CustomListingHoldsOnlyUserProfiles)
{
    cScannerBrx profile(&m_Brx, 12);
    for (const char* name : {"BuiltIn.Surface", "Custom.Wheel"}) {
        // Has to come before the name is assigned, because SetDefaults clears the name.
        profile.SetDefaults(12, BUILTIN_PROFILE_SURFACE);
        profile.sSelectedProfileName = name;
        ASSERT_EQ(profile.WriteProfile(), 0u);
    }
    // The old entry must vanish, so GetProfiles replaces the content of the list and does not
    // append to it.
    std::vector<std::string> names{"stale"};
    ASSERT_EQ(profile.GetProfiles(names, true), 0u);
    EXPECT_EQ(names, std::vector<std::string>{"Custom.Wheel"});
    ASSERT_EQ(profile.GetProfiles(names, false), 0u);
    // A directory listing has no guaranteed order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BuiltIn.Surface", "Custom.Wheel"}));
}

TEST_F(ProfileFilesTest, MissingBranchGetsTheDefaultProfileOfTheProbeKind)
{
    const struct {
        cMoverScanner* owner;
        int32_t model;
        const char* branch;
        const char* name;
    } cases[] = {{&m_Qz, 3, "Orx.Qz\\Qz3", "BuiltIn.Default"},
                 {&m_Brx, 41, "Orx.Brx\\Brx35", "BuiltIn.Surface"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.branch);
        cScannerQzx qz(c.owner, c.model);
        cScannerBrx brx(c.owner, c.model);
        // Both objects are built for every row, but only the one that fits the owner is used. The
        // cast gives both arms the type cScanner&, so the reference binds to the object itself and
        // no copy is made.
        cScanner& profile = c.owner == &m_Qz ? static_cast<cScanner&>(qz) : brx;
        // Nothing was stored beforehand, so this read must create the branch. The selected and the
        // default name both become the probe kind's standard profile, and the saved name is
        // written as an empty text.
        ASSERT_EQ(profile.Read(true), 0u);
        EXPECT_EQ(Text(c.branch, "SelectedProfileName"), c.name);
        EXPECT_EQ(Text(c.branch, "DefaultProfileName"), c.name);
        EXPECT_EQ(Text(c.branch, "SavedProfileName"), "");
    }
}

TEST_F(ProfileFilesTest, UnsafeNameInTheRegistryIsNotReadAsAFile)
{
    cRegistryKey key = CreateBranch("Orx.Qz\\Qz1");
    key.SetStringValue("SelectedProfileName", "Custom.../../../x");
    // The default name is valid, yet Read must not quietly switch to it when the selected name is
    // refused.
    key.SetStringValue("DefaultProfileName", "BuiltIn.Default");
    cScannerQzx profile(&m_Qz, 1);
    // Read returns its own general code. The code for the refused name, ending in 01, appears only
    // in the log entry for the inner ReadProfile call.
    EXPECT_EQ(profile.Read(true), 0x25145E00u);
    EXPECT_NE(m_Log.Text().find("ReadProfile -> 0x25145e01"), std::string::npos) << m_Log.Text();
    EXPECT_FALSE(std::filesystem::exists(ProfilesRoot() / "x.xml"));
}

}  // namespace
