/*
 * Stores the settings in a registry under the test's own folder and reads them back, as a start of
 * the program does. A start on an empty root writes the defaults, a later one reads what is there;
 * whether the Directories key exists decides between the two. The tests then remove keys or values
 * to tell what stops a read from what is merely warned about. They also check that area flags
 * limit reading and writing, and that a damaged registry file is left as it was.
 */
#include "foundation/settings/kelt_settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/foundation/settings_fixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Settings with a value changed in every area, so that a round trip cannot pass
// by reading nothing and keeping the defaults.
CKeltSettings ChangedSettings()
{
    CKeltSettings s;
    s.m_Arm.eType = MOVER_ORX_TCP;
    s.m_Arm.sIPAddress = "10.0.0.7";
    s.m_Arm.sIPMask = "255.255.255.0";
    // Above the signed 64-bit range and not exact as a double, so a detour through either type
    // could show up as a changed value.
    s.m_Arm.ui64ForcedProbeID = 0xFFFFFFFFFFFFFFF0ull;
    s.m_Arm.eFP = FEATURE_PACK_FP3_PLUS;
    // Negative, to show that the sign survives storage; the low battery threshold below does the
    // same.
    s.m_Arm.lSelectedProfileIndex = -7;
    s.m_Arm.bLongPress_PlaySoundOnArmButton = {false, true, false, false};
    s.m_Arm.dwRemoteMouse_ButtonFunction = {9, 8, 7, 6};
    s.m_Arm.eKeepSilentPolicyValue = KEEP_SILENT_UNTIL_DATE;
    // The fields run year, month, day of week, day, hour, so this is 31 January 2026 at 12:00.
    s.m_Arm.stKeepSilentUntil = {2026, 1, 0, 31, 12, 0, 0, 0};
    s.m_Arm.ui64ProbeManagement_LastArmSecurityID = 0x1122334455667788ull;
    s.m_Arm.ui64ProbeManagement_LastProbeID = 42;
    s.m_Arm.dwPowerManagement_SleepModeTime = 15;
    s.m_Arm.dwPowerManagement_SwitchOffTime = 45;
    s.m_ArmModel.dwStandardDeviationThreshold = 5;
    s.m_Directories.sTemp = "D:\\Temp";
    s.m_Fonts[4].sFace = "Mono";
    s.m_Fonts[4].lHeight = 17;
    s.m_General.sLanguage = "fr";
    s.m_Scripts = {{"One", "a.sc"}, {"Two", "b.sc"}};
    s.m_Sounds.sWarning = "beep.wav";
    s.m_VideoCapture.sDevicePath = "/dev/video0";
    s.m_VideoCapture.lImageFormat = 1;
    s.m_References.dMaxBestFit = 0.25;
    s.m_Tavero.bLightOn = true;
    // The day of week stays 0 because it is not stored: a read gives 0 for it, and another value
    // would make the comparison fail.
    s.m_SMART.stExportationLastRunDateTime = {2024, 3, 0, 7, 8, 5, 9, 4};
    s.m_SMART.lThresholdLowBattery = -1;
    s.m_SMART.lLoggingLevel = 30;
    s.m_LaserTracker.wIPPort = 7000;
    return s;
}

TEST_F(SettingsTest, AFreshRootGetsEveryAreaAndASecondStartReadsTheSameValues)
{
    CKeltSettings first;
    std::string failure;
    // Nothing is stored yet, so this start writes the defaults that the loop below looks for.
    ASSERT_TRUE(LoadKeltSettingsAtStart(first, failure)) << failure;
    // Scripts is checked through its first numbered key, which also shows that a default script
    // was written.
    for (const char* area : {"Arm", "ArmModel", "Directories", "Fonts", "General", "Scripts\\0", "Sounds",
                             "VideoCapture", "References", "WinKelt\\Tavero", "SMART", "LaserTracker"}) {
        cRegistryKey key;
        EXPECT_EQ(key.Open(platform::HKEY_LOCAL_MACHINE, SettingsAreaPath(area)), 0u) << area;
    }

    CKeltSettings second;
    ASSERT_TRUE(LoadKeltSettingsAtStart(second, failure)) << failure;
    EXPECT_TRUE(second.m_bReadOK);
    // The user class is not among the stored values: without an installed
    // UserClass text a read gives Customer.
    EXPECT_EQ(second.m_General.eClass, USER_CLASS_CUSTOMER);
    second.m_General.eClass = first.m_General.eClass;
    second.m_General.sUserClass = first.m_General.sUserClass;
    EXPECT_TRUE(second.SameValues(first));
}

TEST_F(SettingsTest, ChangedValuesOfEveryAreaSurviveAWriteAndARead)
{
    CKeltSettings changed = ChangedSettings();
    // The first argument selects the areas, the second the parts of the arm settings. The set bits
    // that name no area do no harm.
    ASSERT_TRUE(changed.Write(0xFFFFFFFF, ARM_SETTINGS_ALL));
    CKeltSettings read;
    ASSERT_TRUE(read.Read(SETTINGS_AREA_ALL));
    read.m_General.eClass = changed.m_General.eClass;
    read.m_General.sUserClass = changed.m_General.sUserClass;
    // These three are compared on their own first, so that a failure points to the area;
    // SameValues then covers the rest.
    EXPECT_EQ(read.m_Arm, changed.m_Arm);
    EXPECT_EQ(read.m_Fonts, changed.m_Fonts);
    EXPECT_EQ(read.m_SMART, changed.m_SMART);
    EXPECT_TRUE(read.SameValues(changed));
    // The arm security identifier is stored enciphered, never as it is.
    EXPECT_NE(Text("Arm", "ProbeManagement_LastArmSecurityID"), std::to_string(0x1122334455667788ull));
}

TEST_F(SettingsTest, AMissingArmKeyFailsTheStart)
{
    StoreDefaults();
    // Directories remains, so the settings still count as stored. The start therefore reads, and
    // fails, rather than writing the defaults anew over a damaged installation.
    DeleteArea("Arm");
    CKeltSettings settings;
    std::string failure;
    EXPECT_FALSE(LoadKeltSettingsAtStart(settings, failure));
    EXPECT_EQ(failure, "KeltSettings.Read -> FALSE");
    EXPECT_FALSE(settings.m_bReadOK);
    EXPECT_THAT(m_Log.Text(), HasSubstr("CKeltSettings::Read("));
    // 2 is the Windows code for "file not found", here a missing key.
    EXPECT_THAT(m_Log.Text(), HasSubstr(") - key.Open('Software\\Halvik\\Kelt\\Arm') -> 2"));
}

TEST_F(SettingsTest, MissingMandatoryValuesFailTheRead)
{
    for (const char* name : {"Type", "CommType", "IPAddress", "IPMask", "NumberOfReadings",
                             "DelayBetweenReadings", "TakeDataOnMouse"}) {
        // Puts back the value deleted in the round before, so that exactly one is missing at a
        // time.
        StoreDefaults();
        ASSERT_EQ(Area("Arm").DeleteValue(name), 0u);
        CKeltSettings settings;
        EXPECT_FALSE(settings.Read(SETTINGS_AREA_ALL)) << name;
        EXPECT_THAT(m_Log.Text(), HasSubstr(std::string("Value '") + name + "' not found !"));
    }
    StoreDefaults();
    ASSERT_EQ(Area("ArmModel").DeleteValue("StandardDeviationThreshold"), 0u);
    CKeltSettings settings;
    EXPECT_FALSE(settings.Read(SETTINGS_AREA_ALL));
}

TEST_F(SettingsTest, OtherMissingAreasAreNamedInAWarningAndTheReadGoesOn)
{
    // Arm and Directories are left out on purpose: without Arm the read fails, and a missing
    // Directories key is passed over without a message.
    for (const char* area : {"Fonts", "General", "Scripts", "Sounds", "VideoCapture", "References",
                             "WinKelt\\Tavero", "SMART", "LaserTracker"}) {
        StoreDefaults();
        DeleteArea(area);
        // A fresh capture per round, started after the deletion, so a warning from an earlier area
        // cannot satisfy the check.
        testsupport::GlobalLogCapture log;
        CKeltSettings settings;
        EXPECT_TRUE(settings.Read(SETTINGS_AREA_ALL)) << area;
        EXPECT_THAT(log.Text(), HasSubstr("Warn|key.Open('" + SettingsAreaPath(area) + "') -> 2")) << area;
    }
}

TEST_F(SettingsTest, AMissingSoundsAreaLeavesTheSoundDefaults)
{
    CKeltSettings changed = ChangedSettings();
    ASSERT_TRUE(changed.Write(0xFFFFFFFF, ARM_SETTINGS_ALL));
    // The stored "beep.wav" goes with the key. The default sounds must come back while the arm
    // keeps its changed values.
    DeleteArea("Sounds");
    CKeltSettings read;
    std::string failure;
    ASSERT_TRUE(LoadKeltSettingsAtStart(read, failure)) << failure;
    EXPECT_EQ(read.m_Sounds, sSoundSettings{});
    EXPECT_EQ(read.m_Arm, changed.m_Arm);
}

TEST_F(SettingsTest, AreaFlagsSelectWhatIsReadAndWritten)
{
    CKeltSettings changed = ChangedSettings();
    // 0x80 and 0x200 name no area. Sounds must be written all the same, and Arm must not be
    // created, which the failing Open below shows.
    ASSERT_TRUE(changed.Write(SETTINGS_AREA_SOUNDS | 0x80 | 0x200, ARM_SETTINGS_ALL));
    cRegistryKey key;
    EXPECT_EQ(key.Open(platform::HKEY_LOCAL_MACHINE, SettingsAreaPath("Arm")), 2u);
    EXPECT_EQ(Text("Sounds", "Warning"), "beep.wav");

    CKeltSettings read;
    EXPECT_TRUE(read.Read(0x80));  // names no area: reads nothing
    EXPECT_TRUE(read.m_bReadOK);
    EXPECT_TRUE(read.SameValues(CKeltSettings{}));
    EXPECT_TRUE(read.Read(SETTINGS_AREA_SOUNDS));
    EXPECT_EQ(read.m_Sounds.sWarning, "beep.wav");
}

TEST_F(SettingsTest, WithoutDirectoriesTheSettingsCountAsNotStored)
{
    StoreDefaults();
    CKeltSettings settings;
    EXPECT_TRUE(settings.IsStored());
    DeleteArea("Directories");
    EXPECT_FALSE(settings.IsStored());
    EXPECT_THAT(m_Log.Text(), HasSubstr("Warn|key.Open('Software\\Halvik\\Kelt\\Directories') -> 2"));
    // Reading without the key passes over it without a message.
    testsupport::GlobalLogCapture quiet;
    // Returns true although the key is gone: what IsStored warns about is no error for Read.
    EXPECT_TRUE(settings.Read(SETTINGS_AREA_DIRECTORIES));
    EXPECT_THAT(quiet.Text(), Not(HasSubstr("Directories")));
}

TEST_F(SettingsTest, AnUnreadableRegistryFileStopsTheStartAndIsKept)
{
    std::filesystem::path file = m_Root.Path() / "registry" / "HKLM.reg";
    std::filesystem::create_directories(file.parent_path());
    const std::string broken =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\nbroken\n";
    std::ofstream(file) << broken;

    CKeltSettings settings;
    std::string failure;
    EXPECT_FALSE(LoadKeltSettingsAtStart(settings, failure));
    // An unusable file makes the settings look as if they were not stored, so the start goes on to
    // write the defaults. That write has to fail, or the defaults would replace a file that might
    // still be repaired by hand.
    EXPECT_EQ(failure, "KeltSettings.Write -> FALSE");
    EXPECT_EQ(FileText(file), broken);
    EXPECT_THAT(m_Log.Text(),
                HasSubstr("Registry file unusable: HKLM.reg line 4: expected a key section or a value line"));
}

}  // namespace
