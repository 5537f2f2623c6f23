/*
 * Checks how CGlobal moves its options between memory and the Service registry key, and that
 * loading also chooses the code page for narrow text. The tests fill the key through the fixture
 * or leave it missing, call Load or Save, and compare the object's members or the raw registry
 * values. The key and the code page outlive a CGlobal, so the fixture deletes the first before a
 * test and resets the second after it.
 */
#include "service/global.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/messages/chunk.h"
#include "foundation/text/text_conversion.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "tests/foundation/global_log_capture.h"

namespace {

using platform::HKEY_LOCAL_MACHINE;

class GlobalTest : public testing::Test {
protected:
    void TearDown() override { platform::SetAnsiCodePage("UTF-8"); }
    void SetUp() override
    {
        platform::RegKey root;
        // Deletes the subkey through its parent; when the parent is missing too, there is nothing
        // to delete. Tests rely on this to tell a value that was not written from one left
        // earlier.
        if (root.Open(HKEY_LOCAL_MACHINE, "Software\\Halvik\\Kelt") == 0) root.DeleteSubKey("Service");
    }
    platform::RegKey CreateServiceKey()
    {
        platform::RegKey key;
        EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, CGlobal::kRegistryPath), 0u);
        return key;
    }
    std::string Text(const char* name)
    {
        platform::RegKey key;
        std::string text;
        if (key.Open(HKEY_LOCAL_MACHINE, CGlobal::kRegistryPath) != 0) return "<no key>";
        return key.QueryStringValue(name, text) == 0 ? text : "<missing>";
    }
    uint32_t Number(const char* name)
    {
        platform::RegKey key;
        // Stays in place when the key or the value is missing, since the results below are
        // ignored; a test expects 0xDEADBEEF to say that nothing was stored.
        uint32_t value = 0xDEADBEEF;
        key.Open(HKEY_LOCAL_MACHINE, CGlobal::kRegistryPath);
        key.QueryDWORDValue(name, value);
        return value;
    }
};

TEST_F(GlobalTest, MissingKeyIsCreatedWithTheStoredDefaultsOnly)
{
    testsupport::GlobalLogCapture log;
    CGlobal global;
    EXPECT_FALSE(global.Load());
    EXPECT_THAT(log.Lines(), testing::Contains("Warn|key.Open('Software\\Halvik\\Kelt\\Service') -> 2"));
    EXPECT_EQ(Number("OSD_Enabled"), 1u);
    EXPECT_EQ(Text("OSD_DefaultColor"), "78,158,47,255");
    EXPECT_EQ(Text("OSD_WarningColor"), "253,190,2,255");
    EXPECT_EQ(Number("OSD_Position"), 4u);
    EXPECT_EQ(Number("QuickMenu_Enabled"), 0u);
    EXPECT_EQ(Number("Logging_MaxFileSize"), 5242880u);
    // These options have defaults in memory, some of them checked below, but creating the key must
    // not store them.
    for (const char* name : {"LoggingLevel", "API_SendSyncedPositionOnlyIfAcceptableQualification",
                             "API_LoggingLevel", "API_LatencyCheckEnabled", "API_MaxAcceptedLatencyMs"})
        EXPECT_EQ(Number(name), 0xDEADBEEF) << name;
    EXPECT_EQ(global.GetLoggingLevel(), 0);
    EXPECT_TRUE(global.IsApiSendSyncedPositionOnlyIfAcceptableQualification());
    EXPECT_EQ(global.GetApiMaxAcceptedLatencyMs(), 500);
}

TEST_F(GlobalTest, LoadReadsEveryOptionAndKeepsWhatIsMissingOrOfAnotherType)
{
    {
        // Values such as 0 for OSD_Enabled (default 1) and 250 ms for the latency (default 500)
        // differ from the defaults, so the checks fail if Load doesn't read them.
        platform::RegKey key = CreateServiceKey();
        key.SetDWORDValue("OSD_Enabled", 0);
        key.SetStringValue("OSD_Position", "7");  // not a DWORD: ignored
        key.SetDWORDValue("QuickMenu_Enabled", 1);
        key.SetDWORDValue("LoggingLevel", 15);
        key.SetDWORDValue("Logging_MaxFileSize", 1000000);
        key.SetDWORDValue("API_SendSyncedPositionOnlyIfAcceptableQualification", 0);
        key.SetDWORDValue("API_LoggingLevel", 40);
        key.SetDWORDValue("API_LatencyCheckEnabled", 1);
        key.SetDWORDValue("API_MaxAcceptedLatencyMs", 250);
    }
    CGlobal global;
    ASSERT_TRUE(global.Load());
    EXPECT_FALSE(global.m_bOSD_Enabled);
    EXPECT_EQ(global.m_lOSD_Position, 4);
    EXPECT_TRUE(global.m_bQuickMenu_Enabled);
    EXPECT_EQ(global.GetLoggingLevel(), 15);
    // 15 lies between the two thresholds, so one check must hold and the other fail.
    EXPECT_TRUE(global.IsLoggingLevelAtLeast10());
    EXPECT_FALSE(global.IsLoggingLevelAtLeast20());
    EXPECT_EQ(global.m_lLogging_MaxFileSize, 1000000);
    EXPECT_FALSE(global.IsApiSendSyncedPositionOnlyIfAcceptableQualification());
    EXPECT_EQ(global.GetApiLoggingLevel(), 40);
    EXPECT_TRUE(global.IsApiLatencyCheckEnabled());
    EXPECT_EQ(global.GetApiMaxAcceptedLatencyMs(), 250);
}

TEST_F(GlobalTest, ColourIsTakenOnlyWithAllFourNumbers)
{
    struct Case {
        const char* text;
        sOSDColor expected;
    };
    // The fallback is the whole default colour: 10;20;30 doesn't become 10, 20, 30, 255.
    const sOSDColor defaults{78, 158, 47, 255};
    const Case cases[] = {
        {"10,20,30,40", {10, 20, 30, 40}},
        {"10;20;30;40", {10, 20, 30, 40}},
        {"10;20;30", defaults},
        {"", defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CreateServiceKey().SetStringValue("OSD_DefaultColor", c.text);
        CGlobal global;
        ASSERT_TRUE(global.Load());
        EXPECT_EQ(global.m_OSD_DefaultColor, c.expected);
    }
    // Replaces the text with a DWORD under the same name; the wrong type also falls back to the
    // default.
    CreateServiceKey().SetDWORDValue("OSD_DefaultColor", 10);
    CGlobal global;
    ASSERT_TRUE(global.Load());
    EXPECT_EQ(global.m_OSD_DefaultColor, defaults);
}

TEST_F(GlobalTest, SaveWritesTheServiceOptionsButNeverTheLevelsOrTheApiOptions)
{
    CGlobal global;
    global.m_OSD_WarningColor = {1, 2, 3, 4};
    global.m_lOSD_Position = 2;
    global.m_lLogging_MaxFileSize = 0;
    global.SetLoggingLevel(30);
    global.m_lAPI_LoggingLevel = 30;
    ASSERT_TRUE(global.Save());
    EXPECT_EQ(Text("OSD_WarningColor"), "1,2,3,4");
    EXPECT_EQ(Number("OSD_Position"), 2u);
    EXPECT_EQ(Number("Logging_MaxFileSize"), 0u);
    // SetUp removed the key, so the marker proves that Save wrote no level although both were set
    // to 30.
    EXPECT_EQ(Number("LoggingLevel"), 0xDEADBEEF);
    EXPECT_EQ(Number("API_LoggingLevel"), 0xDEADBEEF);

    CGlobal reloaded;
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.m_OSD_WarningColor, (sOSDColor{1, 2, 3, 4}));
    EXPECT_EQ(reloaded.GetLoggingLevel(), 0);
}

// A narrow client's texts, in the chunks it receives and in the requests it
// sends, are in the code page that the Service value AnsiCodePage chooses.
TEST_F(GlobalTest, AnsiCodePageChoosesTheTextsOfNarrowClients)
{
    using Halvik::KeltService::APIServer::ToProbeInfoA;
    struct Case {
        uint32_t codePage;
        std::string narrow;  // "Sonde à bille" in that code page
    };
    const Case cases[] = {
        {1252, "Sonde \xE0 bille"},
        {65001, "Sonde \xC3\xA0 bille"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Starts from the other code page, so the checks pass only if Load switches it.
        platform::SetAnsiCodePage(c.codePage == 1252 ? "UTF-8" : "WINDOWS-1252");
        CreateServiceKey().SetDWORDValue("AnsiCodePage", c.codePage);
        CGlobal global;
        ASSERT_TRUE(global.Load());

        // Zeroed because the copy below writes no terminator: the zeros after the name end it.
        sProbeInfo probe{};
        const std::u16string name = u"Sonde \u00E0 bille";
        std::copy(name.begin(), name.end(), probe.wszProbeName);
        EXPECT_EQ(std::string(ToProbeInfoA(probe).szProbeName), c.narrow);
        // The way back, from the client's bytes: à is the one byte E0 in 1252 and the two bytes C3
        // A0 in UTF-8.
        EXPECT_EQ(AnsiToWideCharString(c.narrow.c_str()), "Sonde \u00E0 bille");
    }

    // Another number is logged and leaves the code page as it was.
    platform::SetAnsiCodePage("WINDOWS-1252");
    CreateServiceKey().SetDWORDValue("AnsiCodePage", 437);
    testsupport::GlobalLogCapture log;
    CGlobal global;
    ASSERT_TRUE(global.Load());
    // Starting from WINDOWS-1252 rather than UTF-8 shows that 437 causes no fallback to the code
    // page the fixture resets to.
    EXPECT_EQ(platform::AnsiCodePage(), "WINDOWS-1252");
    EXPECT_THAT(
        log.Lines(),
        testing::Contains("Warn|AnsiCodePage 437 is not supported (65001 or 1252): WINDOWS-1252 stays"));
}

}  // namespace
