/*
 * Takes the settings areas one at a time and checks the rules peculiar to each: which values are
 * written at all, which texts are accepted, and what a missing or malformed value leaves behind.
 * Most tests store the defaults, change single values directly in the registry and read the area
 * again, so the reader meets input that the writer would not produce. One test makes the registry
 * file impossible to extend, to see that a failed write is raised and the old file kept.
 */
#include <sys/resource.h>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/error_raising.h"
#include "platform/folders.h"
#include "tests/foundation/settings_fixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST_F(SettingsTest, DirectoriesDefaultToTheDocumentsFolderAndArmSpecsIsNotWritten)
{
    CKeltSettings settings;
    std::string failure;
    ASSERT_TRUE(LoadKeltSettingsAtStart(settings, failure));
    // The platform gives a native path while the settings hold Windows paths, so it is converted
    // before the backslash parts are added.
    const std::string documents = platform::FromNativePath(platform::CommonDocumentsFolder());
    EXPECT_EQ(Text("Directories", "LogFiles"), documents + "\\Halvik\\Kelt\\LogFiles");
    EXPECT_EQ(Text("Directories", "KeltFiles"), documents + "\\Halvik\\Kelt");
    EXPECT_EQ(Text("Directories", "ArmSpecsFiles"), "<missing>");
    EXPECT_EQ(settings.m_Directories.sCommonAppData,
              platform::FromNativePath(platform::CommonAppDataFolder()) + "\\Halvik\\Kelt");
    // The way back: a stored Windows path must lead to the real folder.
    EXPECT_EQ(platform::ToNativePath(settings.m_Directories.sTemp),
              platform::CommonDocumentsFolder() / "Halvik" / "Kelt" / "Temp");

    // A stored folder replaces its default; ArmSpecsFiles is read although never written.
    Area("Directories").SetStringValue("ArmSpecsFiles", "/specs");
    Area("Directories").SetStringValue("Temp", "/tmp/kelt");
    CKeltSettings read;
    ASSERT_TRUE(read.Read(SETTINGS_AREA_DIRECTORIES));
    EXPECT_EQ(read.m_Directories.sArmSpecsFiles, "/specs");
    EXPECT_EQ(read.m_Directories.sTemp, "/tmp/kelt");
}

TEST_F(SettingsTest, AFontIsTakenOnlyFromExactlyThreeItems)
{
    StoreDefaults();
    EXPECT_EQ(Text("Fonts", "FixedNormal"), "Courier New,16,100");
    EXPECT_EQ(Text("Fonts", "Little"), "<missing>");  // fonts past the fifth are not stored
    Area("Fonts").SetStringValue("Button", "Verdana;12");
    Area("Fonts").SetStringValue("Caption", "Verdana,12,700,1");
    // Runs of separators count as one, so this has exactly three items, whereas the two texts
    // above have two and four.
    Area("Fonts").SetStringValue("Normal", "Tahoma;;14,,300");
    CKeltSettings settings;
    ASSERT_TRUE(settings.Read(SETTINGS_AREA_FONTS));
    const sFontTable defaults = DefaultFonts();
    EXPECT_EQ(settings.m_Fonts[0], defaults[0]);
    EXPECT_EQ(settings.m_Fonts[1], defaults[1]);
    // The stored order differs from the order of the fields: the text has 14 before 300, the
    // struct 300 before 14.
    EXPECT_EQ(settings.m_Fonts[2], (sFontSettings{"Normal", "Tahoma", 300, 14}));
    // The message also covers a value that is there but has the wrong number of items.
    EXPECT_THAT(m_Log.Text(), HasSubstr("Warn|'Button' doesn't exist !"));
    EXPECT_THAT(m_Log.Text(), HasSubstr("Warn|'Caption' doesn't exist !"));
    EXPECT_THAT(m_Log.Text(), Not(HasSubstr("'Normal'")));
}

TEST_F(SettingsTest, TheUserClassAndBrandComeFromExactTexts)
{
    StoreDefaults();
    // The comparison is exact, including case: "production" is known, "Production" is not and
    // falls back to Customer like any other text.
    const std::pair<const char*, eUserClass> classes[] = {
        {"r_d", USER_CLASS_RD},
        {"production", USER_CLASS_PRODUCTION},
        {"Production", USER_CLASS_CUSTOMER},
        {"factory calibration", USER_CLASS_FACTORY_CALIBRATION},
        {"co calibration", USER_CLASS_CO_CALIBRATION},
        {"anything", USER_CLASS_CUSTOMER},
    };
    for (const auto& [text, expected] : classes) {
        Area("General").SetStringValue("UserClass", text);
        // New settings in each round, so a class read earlier cannot be mistaken for the present
        // one.
        CKeltSettings settings;
        ASSERT_TRUE(settings.Read(SETTINGS_AREA_GENERAL));
        EXPECT_EQ(settings.m_General.eClass, expected) << text;
    }

    CKeltSettings settings;
    ASSERT_TRUE(settings.Read(SETTINGS_AREA_GENERAL));
    EXPECT_FALSE(settings.m_General.bBrand);  // no Brand value: the flag stays
    for (const auto& [text, expected] :
         {std::pair{"QUARB", true}, std::pair{"qUARB", false}, std::pair{"QUARB ", false}}) {
        Area("General").SetStringValue("Brand", text);
        // Set to the opposite first, so the check passes only if the read really changes the flag.
        settings.m_General.bBrand = !expected;
        ASSERT_TRUE(settings.Read(SETTINGS_AREA_GENERAL));
        EXPECT_EQ(settings.m_General.bBrand, expected) << text;
    }
    // Only the language is written.
    settings.m_General.sKeltVersion = "9.9";
    settings.m_General.sLanguage = "de";
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_GENERAL, 0));
    EXPECT_EQ(Text("General", "Language"), "de");
    EXPECT_EQ(Text("General", "Kelt Version"), "<missing>");
}

TEST_F(SettingsTest, ScriptsEndAtTheFirstMissingNumberAndRemovedScriptsStayRemoved)
{
    StoreDefaults();
    // Number 2 is left out on purpose. Reading counts up from 0 and ends at the gap, so script 3
    // is stored but not found.
    for (const char* n : {"0", "1", "3"}) {
        cRegistryKey key = Area(std::string("Scripts\\") + n);
        key.SetStringValue("Description", std::string("D") + n);
        key.SetStringValue("ScriptName", std::string("S") + n);
    }
    CKeltSettings settings;
    ASSERT_TRUE(settings.Read(SETTINGS_AREA_SCRIPTS));
    EXPECT_EQ(settings.m_Scripts, (std::vector<sScriptSettings>{{"D0", "S0"}, {"D1", "S1"}}));

    // Writing one script removes the numbered keys past it, 3 included.
    settings.m_Scripts = {{"Only", "only.sc"}};
    // Both 1 and 3 have to go. If the removal ended at the gap, 3 would come back as soon as three
    // scripts were written again.
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_SCRIPTS, 0));
    Area("Scripts\\keep");  // not a script number: left alone
    cRegistryKey scripts = Area("Scripts");
    std::vector<std::string> names;
    ASSERT_EQ(scripts.EnumSubKeys(names), 0u);
    EXPECT_THAT(names, testing::ElementsAre("0", "keep"));
    CKeltSettings read;
    ASSERT_TRUE(read.Read(SETTINGS_AREA_SCRIPTS));
    EXPECT_EQ(read.m_Scripts, settings.m_Scripts);

    // A Scripts key without numbered keys keeps the list; a script without its
    // description fails the read.
    DeleteArea("Scripts\\0");
    // The Scripts key is still there but has no numbered keys, so the list read before is kept
    // rather than emptied.
    ASSERT_TRUE(read.Read(SETTINGS_AREA_SCRIPTS));
    EXPECT_EQ(read.m_Scripts, settings.m_Scripts);
    Area("Scripts\\0").SetStringValue("ScriptName", "x.sc");
    // The numbered key exists, so its description is mandatory; the script is not skipped and the
    // whole read fails.
    EXPECT_FALSE(read.Read(SETTINGS_AREA_SCRIPTS));
    EXPECT_THAT(m_Log.Text(), HasSubstr("Value 'Description' not found !"));
}

TEST_F(SettingsTest, VideoCaptureDeviceTextsAreEmptiedWhenMissingAndCutToTheirFields)
{
    StoreDefaults();
    Area("VideoCapture").SetStringValue("DevicePath", std::string(250, 'p'));
    Area("VideoCapture").SetStringValue("DeviceName", std::string(150, 'n'));
    // The DWORD is taken over bit by bit into a signed field, so 0xFFFFFFFF reads as -1.
    Area("VideoCapture").SetDWORDValue("ImageFormat", 0xFFFFFFFF);
    CKeltSettings settings;
    ASSERT_TRUE(settings.Read(SETTINGS_AREA_VIDEO_CAPTURE));
    // The 250 stored characters are cut to 200, and the 150 of the name to 100.
    EXPECT_EQ(settings.m_VideoCapture.sDevicePath, std::string(200, 'p'));
    EXPECT_EQ(settings.m_VideoCapture.sDeviceName, std::string(100, 'n'));
    EXPECT_EQ(settings.m_VideoCapture.lImageFormat, -1);

    Area("VideoCapture").DeleteValue("DevicePath");
    ASSERT_TRUE(settings.Read(SETTINGS_AREA_VIDEO_CAPTURE));
    // The object still held 200 characters from the read before. A missing device text clears them
    // instead of leaving the old device in place.
    EXPECT_EQ(settings.m_VideoCapture.sDevicePath, "");
    EXPECT_EQ(settings.m_VideoCapture.sDeviceName, std::string(100, 'n'));
}

TEST_F(SettingsTest, SmartDatesKeepTheirMillisecondsAndBadDatesBecomeZero)
{
    CKeltSettings settings;
    // The third field is the day of week. It is 4 here so that the check below can see it come
    // back as 0.
    settings.m_SMART.stExportationLastRunDateTime = {2024, 3, 4, 7, 8, 5, 9, 4};
    settings.m_SMART.stPurgeLastRunDateTime = {2025, 12, 0, 31, 23, 59, 59, 999};
    ASSERT_TRUE(settings.WriteSMART());
    EXPECT_EQ(Text("SMART", "ExportationLastRunDateTime"), "2024/03/07 08:05:09:004");
    EXPECT_EQ(Text("SMART", "PurgeLastRunDateTime"), "2025/12/31 23:59:59:999");
    EXPECT_EQ(Text("SMART", "EventsBufferSize"), "<missing>");

    CKeltSettings read;
    ASSERT_TRUE(read.Read(SETTINGS_AREA_SMART));
    // Can be compared as a whole because its day of week was 0 from the start; the other date is
    // checked field by field.
    EXPECT_EQ(read.m_SMART.stPurgeLastRunDateTime, settings.m_SMART.stPurgeLastRunDateTime);
    // The day of the week is not stored.
    EXPECT_EQ(read.m_SMART.stExportationLastRunDateTime.wMilliseconds, 4);
    EXPECT_EQ(read.m_SMART.stExportationLastRunDateTime.wDayOfWeek, 0);

    // A date without its time does not match the stored form. It becomes the zero date, just as a
    // missing value does, and the read still succeeds.
    Area("SMART").SetStringValue("ExportationLastRunDateTime", "2024/03/07");
    Area("SMART").DeleteValue("PurgeLastRunDateTime");
    ASSERT_TRUE(read.Read(SETTINGS_AREA_SMART));
    EXPECT_EQ(read.m_SMART.stExportationLastRunDateTime, kZeroSystemTime);
    EXPECT_EQ(read.m_SMART.stPurgeLastRunDateTime, kZeroSystemTime);
}

TEST_F(SettingsTest, AFailedSmartWriteIsReported)
{
    CKeltSettings settings;
    ASSERT_TRUE(settings.WriteSMART());
    // The next write adds this value again and so needs a file larger than the one measured below,
    // which is what makes it run into the limit.
    ASSERT_EQ(Area("SMART").DeleteValue("ShockMinTime"), 0u);  // written again: the file grows
    const std::filesystem::path file = m_Root.Path() / "registry" / "HKLM.reg";
    const std::string before = FileText(file);
    settings.m_SMART.stPurgeLastRunDateTime = {2030, 1, 0, 1, 0, 0, 0, 0};

    // Going over the file size limit normally ends the process with this signal. Once it is
    // ignored, the write fails with an error that the code can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    // Lowers the soft limit to the present size, so rewriting the old content would fit but the
    // added value does not. The hard limit stays, which allows the old limit to be restored.
    limit.rlim_cur = before.size();
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string raised;
    try {
        settings.WriteSMART();
    } catch (const cRaisedError& e) {
        raised = e.what();
    }
    // Reached whether or not the write raised, because the exception is caught above. It comes
    // before the checks so that their own files are not limited.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_THAT(raised, testing::StartsWith("key.Commit('Software\\Halvik\\Kelt\\SMART') -> "));
    // The raised text must carry a real error code and not a success.
    EXPECT_NE(raised, "key.Commit('Software\\Halvik\\Kelt\\SMART') -> 0");
    // A failed write must leave the earlier file complete, not cut off or half replaced.
    EXPECT_EQ(FileText(file), before);
}

TEST_F(SettingsTest, ALaserTrackerPortBeyondSixteenBitsIsIgnored)
{
    StoreDefaults();
    EXPECT_EQ(DWord("LaserTracker", "IPPort"), 700u);
    // Too large for 16 bits. Cut to size it would become 70000 - 65536 = 4464, a wrong but
    // believable port; it is ignored instead and the default 700 stays.
    Area("LaserTracker").SetDWORDValue("IPPort", 70000);
    Area("LaserTracker").SetStringValue("IPAddress", "10.0.0.9");
    CKeltSettings settings;
    ASSERT_TRUE(settings.Read(SETTINGS_AREA_LASER_TRACKER));
    EXPECT_EQ(settings.m_LaserTracker.wIPPort, 700);
    // The address is still read, so the refused port does not end the reading of the area.
    EXPECT_EQ(settings.m_LaserTracker.sIPAddress, "10.0.0.9");
}

TEST_F(SettingsTest, ReferencesAndTaveroOptionsRoundTrip)
{
    CKeltSettings settings;
    // Neighbouring flags differ where possible, so two values swapped between writer and reader
    // would be noticed.
    settings.m_References = {false, true, false, 2.5, false};
    settings.m_Tavero = {false, false, true, true, true};
    // Two area flags are joined, so one call handles both areas; the 0 selects no arm settings,
    // which are not written here.
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_REFERENCES | SETTINGS_AREA_TAVERO, 0));
    EXPECT_EQ(Text("References", "MaxBestFit"), "2.500000");
    EXPECT_EQ(DWord("WinKelt\\Tavero", "OverlimitSound"), 1u);
    CKeltSettings read;
    ASSERT_TRUE(read.Read(SETTINGS_AREA_REFERENCES | SETTINGS_AREA_TAVERO));
    EXPECT_EQ(read.m_References, settings.m_References);
    EXPECT_EQ(read.m_Tavero, settings.m_Tavero);
}

}  // namespace
