/*
 * Runs the Arm settings area through the text store in both directions: a test puts texts in and
 * reads them into m_Arm, or fills m_Arm, writes it and looks at the stored texts. Tests that read
 * the area first need a complete set of values, which comes from StoreDefaults, an earlier write
 * or values set by hand. Members are often preset to a value the read should replace, or should
 * keep, so that doing nothing can be told from doing the right thing. The later tests also depend
 * on keys.conf under the root folder, which supplies the key for the arm security id.
 */
#include "foundation/settings/sections/settings_arm.h"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/arm_security_id.h"
#include "foundation/error_raising.h"
#include "tests/foundation/settings_fixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The two texts are looked up as a pair, and the two kinds of mismatch end differently. A known
// type with a communication type it lacks, such as Quolla with USB, makes the read fail. An
// unknown type such as "Robot" is logged and replaced by Orx USB, and the read still succeeds.
TEST_F(SettingsTest, TypeAndCommTypeGiveTheMoverTypeWithoutRegardToCase)
{
    struct Case {
        const char* type;
        const char* commType;
        int32_t expected;  // -1: the read fails
        const char* logged;
    };
    const Case cases[] = {
        {"Orx", "USB", MOVER_ORX_USB, ""},
        {"ORX", "wifi", MOVER_ORX_WIFI, ""},
        {"orx", "tcp", MOVER_ORX_TCP, ""},
        {"Quolla", "LinkedTCP", MOVER_QUOLLA_LINKED_TCP, ""},
        {"quolla", "WiFi", MOVER_QUOLLA_WIFI, ""},
        {"Tavero", "usb", MOVER_TAVERO_USB, ""},
        {"Tavero", "WiFi", MOVER_TAVERO_WIFI, ""},
        {"VentrelTracker (Morlex)", "USB", MOVER_TRACKER_MX, ""},
        {"ventreltracker (qbk)", "", MOVER_TRACKER_QBK, ""},
        {"", "", MOVER_NONE, ""},
        {"Quolla", "USB", -1, ") - Unsupported communication type"},
        {"Orx", "", -1, ") - Unsupported communication type"},
        {"Robot", "USB", MOVER_ORX_USB, "Error|Unknown PCMM type -> switch to Orx USB"},
    };
    StoreDefaults();
    for (const Case& c : cases) {
        testsupport::GlobalLogCapture log;
        Area("Arm").SetStringValue("Type", c.type);
        Area("Arm").SetStringValue("CommType", c.commType);
        CKeltSettings settings;
        // Starts from a type that most rows do not expect, so a read that left the member alone
        // would show up. It matters most for the row with two empty texts, which must actively
        // give MOVER_NONE.
        settings.m_Arm.eType = MOVER_TRACKER_QBK;
        bool read = settings.Read(SETTINGS_AREA_ARM);
        EXPECT_EQ(read, c.expected >= 0) << c.type << "/" << c.commType;
        if (read) {
            EXPECT_EQ(settings.m_Arm.eType, c.expected) << c.type << "/" << c.commType;
        }
        if (*c.logged) {
            EXPECT_THAT(log.Text(), HasSubstr(c.logged)) << c.type << "/" << c.commType;
        }
    }
}

// Raw numbers pin the enumerator values as well as the grouping. No number is in two groups, 6 is
// in none although its neighbours 5 and 7 are, and -1, 8 and 22 probe just outside the ranges in
// use.
TEST(MoverTypes, EachGroupHoldsItsTypesOnly)
{
    struct Case {
        int32_t type;
        bool bCurrentArm;
        bool bTavero;
        bool bQuolla;
        bool bTracker;
    };
    const Case cases[] = {
        {0, true, false, false, false},   {1, true, false, false, false},  {2, false, false, true, false},
        {3, false, false, true, false},   {4, false, true, false, false},  {5, false, true, false, false},
        {6, false, false, false, false},  {7, true, false, false, false},  {8, false, false, false, false},
        {20, false, false, false, true},  {21, false, false, false, true}, {22, false, false, false, false},
        {-1, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCurrentArmType(c.type), c.bCurrentArm) << c.type;
        EXPECT_EQ(IsTaveroType(c.type), c.bTavero) << c.type;
        EXPECT_EQ(IsQuollaType(c.type), c.bQuolla) << c.type;
        EXPECT_EQ(IsTrackerMoverType(c.type), c.bTracker) << c.type;
    }
}

TEST_F(SettingsTest, EveryMoverTypeIsWrittenAsItsTextsAndReadBack)
{
    for (eMoverType type :
         {MOVER_ORX_USB, MOVER_ORX_WIFI, MOVER_QUOLLA_LINKED_TCP, MOVER_QUOLLA_WIFI, MOVER_TAVERO_USB,
          MOVER_TAVERO_WIFI, MOVER_NONE, MOVER_ORX_TCP, MOVER_TRACKER_MX, MOVER_TRACKER_QBK}) {
        CKeltSettings settings;
        settings.m_Arm.eType = type;
        ASSERT_TRUE(settings.Write(SETTINGS_AREA_ARM | SETTINGS_AREA_ARM_MODEL, ARM_SETTINGS_ALL));
        CKeltSettings read;
        // An unknown type falls back to Orx USB with a successful read, so for MOVER_ORX_USB the
        // value alone could not show that the written text was understood. The missing log line
        // proves it.
        testsupport::GlobalLogCapture log;
        ASSERT_TRUE(read.Read(SETTINGS_AREA_ARM)) << type;
        EXPECT_EQ(read.m_Arm.eType, type);
        EXPECT_THAT(log.Text(), Not(HasSubstr("Unknown PCMM type")));
    }
    // These texts come from the last type in the loop, MOVER_TRACKER_QBK, so the order of that
    // list matters here. A tracker has no communication type and stores an empty text.
    EXPECT_EQ(Text("Arm", "Type"), "VentrelTracker (QBK)");
    EXPECT_EQ(Text("Arm", "CommType"), "");
}

// StoreDefaults is left out on purpose: the key must not exist beforehand, or the check at the end
// of the loop would mean nothing.
TEST_F(SettingsTest, AnArmAreaOutsideItsTablesIsNotWrittenAtAll)
{
    struct Case {
        int32_t moverType;
        int32_t featurePack;
        const char* error;
    };
    const Case cases[] = {
        {8, FEATURE_PACK_NONE, "Unknown PCMM type"},
        {-1, FEATURE_PACK_NONE, "Unknown PCMM type"},
        {MOVER_ORX_USB, 7, "Unknown feature pack type"},
    };
    for (const Case& c : cases) {
        CKeltSettings settings;
        settings.m_Arm.eType = static_cast<eMoverType>(c.moverType);
        settings.m_Arm.eFP = static_cast<eFeaturePack>(c.featurePack);
        EXPECT_EQ(Raised([&] { settings.WriteArm(ARM_SETTINGS_ALL); }), c.error);
        cRegistryKey key;
        // Code 2 is the platform's "file not found". The bad value must therefore be detected
        // before the key is created; in the third row that holds even though the mover type is
        // valid and only the feature pack is not.
        EXPECT_EQ(key.Open(platform::HKEY_LOCAL_MACHINE, SettingsAreaPath("Arm")), 2u);
    }
}

TEST_F(SettingsTest, FeaturePackTextsAreReadWithoutRegardToCase)
{
    StoreDefaults();
    const std::pair<const char*, eFeaturePack> cases[] = {
        {"fp2+", FEATURE_PACK_FP2_PLUS},
        {"FP3+", FEATURE_PACK_FP3_PLUS},
        {"none", FEATURE_PACK_NONE},
        {"FP9", FEATURE_PACK_FP1},  // unknown: the member keeps its value
    };
    for (const auto& [text, expected] : cases) {
        Area("Arm").SetStringValue("FeaturePack", text);
        CKeltSettings settings;
        // FP1 is the expected result of the unknown text alone, so the other rows prove that the
        // member was replaced. Unlike an unknown mover type, an unknown feature pack has no
        // fallback value.
        settings.m_Arm.eFP = FEATURE_PACK_FP1;
        ASSERT_TRUE(settings.Read(SETTINGS_AREA_ARM));
        EXPECT_EQ(settings.m_Arm.eFP, expected) << text;
    }
}

// These keywords are matched with regard to case, unlike the type and feature pack texts:
// "New_Probe" gives KEEP_SILENT_NO. A date counts only with its milliseconds, so "2026/01/31
// 12:00:00" gives KEEP_SILENT_NO too.
TEST_F(SettingsTest, KeepSilentTextsGiveTheirPolicy)
{
    StoreDefaults();
    // The third number is the day of the week, which the text does not carry; the 31 after it is
    // the day of the month.
    const platform::SystemTime date{2026, 1, 0, 31, 12, 0, 0, 0};
    struct Case {
        const char* text;  // null: no value
        eKeepSilentPolicy expected;
    };
    const Case cases[] = {
        {"new_probe", KEEP_SILENT_UNTIL_NEW_PROBE},
        {"New_Probe", KEEP_SILENT_NO},
        {"new_arm", KEEP_SILENT_UNTIL_NEW_ARM},
        {"indefinitely", KEEP_SILENT_INDEFINITELY},
        {"2026/01/31 12:00:00:000", KEEP_SILENT_UNTIL_DATE},
        {"2026/01/31 12:00:00", KEEP_SILENT_NO},
        {"", KEEP_SILENT_NO},
        {nullptr, KEEP_SILENT_NO},
    };
    for (const Case& c : cases) {
        // The row before stored an empty text, so the value has to be deleted to test a missing
        // one.
        if (c.text)
            Area("Arm").SetStringValue("ProbeManagement_NonRepeatable_KeepSilentUntil", c.text);
        else
            Area("Arm").DeleteValue("ProbeManagement_NonRepeatable_KeepSilentUntil");
        CKeltSettings settings;
        // An unreadable or missing text resets the policy instead of keeping it, which shows only
        // if the member starts at something other than KEEP_SILENT_NO.
        settings.m_Arm.eKeepSilentPolicyValue = KEEP_SILENT_INDEFINITELY;
        ASSERT_TRUE(settings.Read(SETTINGS_AREA_ARM));
        EXPECT_EQ(settings.m_Arm.eKeepSilentPolicyValue, c.expected) << (c.text ? c.text : "(missing)");
        if (c.expected == KEEP_SILENT_UNTIL_DATE) {
            EXPECT_EQ(settings.m_Arm.stKeepSilentUntil.wYear, date.wYear);
            EXPECT_EQ(settings.m_Arm.stKeepSilentUntil.wDay, date.wDay);
            EXPECT_EQ(settings.m_Arm.stKeepSilentUntil.wHour, date.wHour);
            // Written back as the same text.
            ASSERT_TRUE(settings.WriteArm(ARM_SETTINGS_PROBE_MANAGEMENT));
            EXPECT_EQ(Text("Arm", "ProbeManagement_NonRepeatable_KeepSilentUntil"), c.text);
        }
    }
}

TEST_F(SettingsTest, ArmGroupsSelectTheValuesWrittenAndTheAlwaysValuesGoEveryTime)
{
    StoreDefaults();
    CKeltSettings settings;
    settings.m_Arm.sIPAddress = "10.1.1.1";               // group 2
    settings.m_Arm.ui64ProbeManagement_LastProbeID = 77;  // group 1
    settings.m_Arm.dwPowerManagement_SleepModeTime = 15;  // always
    settings.m_Arm.dwPowerManagement_SwitchOffTime = 45;

    ASSERT_TRUE(settings.WriteArm(ARM_SETTINGS_PROBE_MANAGEMENT));
    EXPECT_EQ(Text("Arm", "IPAddress"), "192.168.0.3");
    EXPECT_EQ(Text("Arm", "ProbeManagement_LastProbeID"), "77");
    EXPECT_EQ(DWord("Arm", "PowerManagement_SleepModeTime"), 15u);
    EXPECT_EQ(DWord("Arm", "PowerManagement_SwitchOffTime"), 45u);

    settings.m_Arm.ui64ProbeManagement_LastProbeID = 78;
    settings.m_Arm.dwPowerManagement_SleepModeTime = 16;
    // Now the groups swap: the address is written, the stored probe ID stays 77 although the
    // member is 78, and the sleep time still moves from 15 to 16.
    ASSERT_TRUE(settings.WriteArm(ARM_SETTINGS_GENERAL));
    EXPECT_EQ(Text("Arm", "IPAddress"), "10.1.1.1");
    EXPECT_EQ(Text("Arm", "ProbeManagement_LastProbeID"), "77");
    EXPECT_EQ(DWord("Arm", "PowerManagement_SleepModeTime"), 16u);
}

TEST_F(SettingsTest, TheArmSecurityIdIsStoredEncipheredUnderTheKeyOfTheKeyFile)
{
    // The classic DES example: key 133457799BBCDFF1, block 0123456789ABCDEF,
    // enciphered 85E813540F0AB405. Blocks are the little-endian bytes of the number.
    std::ofstream(m_Root.Path() / "keys.conf") << "ArmIdentityKey=133457799BBCDFF1\n";
    CKeltSettings settings;
    settings.m_Arm.ui64ProbeManagement_LastArmSecurityID = 0xEFCDAB8967452301ull;
    ASSERT_TRUE(settings.WriteArm(ARM_SETTINGS_PROBE_MANAGEMENT));
    EXPECT_EQ(Text("Arm", "ProbeManagement_LastArmSecurityID"), std::to_string(0x05B40A0F5413E885ull));

    // The write above covered only the probe group and the power times, so the type, address and
    // reading values are supplied by hand before the whole area is read.
    Area("Arm").SetStringValue("Type", "Orx");
    Area("Arm").SetStringValue("CommType", "USB");
    Area("Arm").SetStringValue("IPAddress", "1.2.3.4");
    Area("Arm").SetStringValue("IPMask", "");
    Area("Arm").SetDWORDValue("NumberOfReadings", 1);
    Area("Arm").SetDWORDValue("DelayBetweenReadings", 0);
    Area("Arm").SetDWORDValue("TakeDataOnMouse", 4);
    CKeltSettings read;
    ASSERT_TRUE(read.Read(SETTINGS_AREA_ARM));
    EXPECT_EQ(read.m_Arm.ui64ProbeManagement_LastArmSecurityID, 0xEFCDAB8967452301ull);

    // A text that is no number keeps the member.
    Area("Arm").SetStringValue("ProbeManagement_LastArmSecurityID", "garbage");
    // The value differs from the id deciphered before, so a 5 afterwards means this read left the
    // member alone.
    read.m_Arm.ui64ProbeManagement_LastArmSecurityID = 5;
    ASSERT_TRUE(read.Read(SETTINGS_AREA_ARM));
    EXPECT_EQ(read.m_Arm.ui64ProbeManagement_LastArmSecurityID, 5u);
}

TEST_F(SettingsTest, ABadArmIdentityKeyFailsWithoutShowingTheKey)
{
    // The temporary stream closes at the end of the statement, so the file is complete before
    // WriteArm looks for the key.
    std::ofstream(m_Root.Path() / "keys.conf") << "ArmIdentityKey=secretsecret\n";
    CKeltSettings settings;
    EXPECT_EQ(Raised([&] { settings.WriteArm(ARM_SETTINGS_ALL); }),
              "Arm identity key in keys.conf is not 16 hexadecimal digits");
    EXPECT_EQ(Raised([&] { settings.WriteArm(ARM_SETTINGS_GENERAL); }), "");  // the key is not needed

    // The key file is read once per process and path: a new root reads the new file.
    testsupport::TempFolder other("kelt-keys");
    // The path is part of what the cached key is remembered by, so moving the root is what makes
    // the next write load a key file again.
    setenv("KELT_ROOT", other.Path().c_str(), 1);
    // Without the equals sign the parser itself fails, and its message gives the line number
    // instead of the line's content.
    std::ofstream(other.Path() / "keys.conf") << "ArmIdentityKey secret\n";
    std::string text = Raised([&] { settings.WriteArm(ARM_SETTINGS_ALL); });
    EXPECT_EQ(text, "Arm identity key -> keys.conf line 1: expected name=value");
}

TEST_F(SettingsTest, AFreshStartWritesTheArmIdentityKeyFile)
{
    CKeltSettings settings;
    std::string failure;
    ASSERT_TRUE(LoadKeltSettingsAtStart(settings, failure));
    // The newlines on both sides demand a whole line of its own that is not the first in the file.
    EXPECT_THAT(FileText(m_Root.Path() / "keys.conf"), HasSubstr("\nArmIdentityKey=a7e35b90c2f46d18\n"));
    EXPECT_THAT(m_Log.Text(), Not(HasSubstr("a7e35b90c2f46d18")));
}

}  // namespace
