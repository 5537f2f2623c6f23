// The settings requests of both versions against the settings in memory and the
// registry, and the whole settings record.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/settings/settings_record.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/service/main_thread_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using namespace testsupport;

// Drives the main thread's setting updates and gets directly, then once as queued requests, and
// compares three views of the outcome: the result code, the settings in memory and what a fresh
// read of the registry file returns. First-version values travel as text, second-version ones as
// raw bytes behind a header. Each test puts the settings in place before or after Start() as it
// needs, and the log capture gathers the messages that back up the refusals. Calls within a test
// build on each other, since they share one thread and one settings object.
class SettingsRequestsTest : public MainThreadFixture {
protected:
    SettingsRequestsTest() { fs::create_directories(Registry().parent_path()); }

    // Deleting this file lets a test tell whether a later update wrote anything: a write would
    // bring it back.
    static fs::path Registry() { return platform::KeltRoot() / "registry" / "HKLM.reg"; }
    // The Arm area as stored.
    CKeltSettings Stored()
    {
        // A fresh object rather than the fixture's settings, so a value changed only in memory
        // doesn't pass as stored.
        CKeltSettings stored;
        stored.Read(SETTINGS_AREA_ARM | SETTINGS_AREA_ARM_MODEL | SETTINGS_AREA_GENERAL);
        return stored;
    }
    int32_t UpdateV1(int32_t id, const char* text)
    {
        sKeltSettingA setting{};
        setting.lSettingId = id;
        // The copy stops one byte short of the zeroed field, so even an overlong text stays
        // terminated.
        std::strncpy(setting.szValue, text, sizeof setting.szValue - 1);
        return thread->UpdateSetting(&setting);
    }
    int32_t UpdateV2(int32_t id, std::vector<uint8_t> value)
    {
        sKeltSettingV2Header header{};
        header.lSettingId = id;
        return thread->UpdateSettingV2(&header, value.data(), static_cast<uint32_t>(value.size()));
    }
    static std::vector<uint8_t> Int(int32_t value)
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        return bytes;
    }

    GlobalLogCapture log;
};

TEST_F(SettingsRequestsTest, FirstVersionUpdates)
{
    settings.m_Arm.eType = MOVER_ORX_WIFI;
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
    Start();

    // Id 4 "2" with type 1: type 7, Arm written, restart requested.
    EXPECT_EQ(UpdateV1(4, "2"), 0);
    EXPECT_EQ(settings.m_Arm.eType, MOVER_ORX_TCP);
    EXPECT_EQ(Stored().m_Arm.eType, MOVER_ORX_TCP);
    EXPECT_TRUE(thread->IsRestartRequested());
    // The same again: 0, nothing written.
    fs::remove(Registry());
    // The result is 0 as for a real change, so only the absent file shows that an unchanged value
    // is not written.
    EXPECT_EQ(UpdateV1(4, "2"), 0);
    EXPECT_FALSE(fs::exists(Registry()));

    struct sCase {
        int32_t id;
        const char* text;
        int32_t result;
    } cases[] = {
        {2, "yes", 1},
        {2, "0", 0},
        {3, "35", 0},
        {3, "3x", 1},
        {4, "3", 1},
        {5, "10.0.0.9", 0},
        {5, "255.255.255.255", 1},
        {5, "010.0.0.1", 1},
        {9, "60", 0},
        {11, "1", 1},
        {99, "1", 12},
    };
    for (const sCase& c : cases) EXPECT_EQ(UpdateV1(c.id, c.text), c.result) << c.id << " " << c.text;
    EXPECT_FALSE(settings.m_Arm.bManageLongPressOnArmButtons);
    // Still 35 after "3x": the text is refused as a whole, not read as 3 up to the letter.
    EXPECT_EQ(settings.m_Arm.dwPlaybackVolume, 35u);
    EXPECT_EQ(Stored().m_Arm.sIPAddress, "10.0.0.9");
    EXPECT_EQ(settings.m_Arm.dwMaxCaptureFrequency, 60u);
    EXPECT_THAT(log.Text(), HasSubstr("Invalid setting value"));
    EXPECT_THAT(log.Text(), HasSubstr("m_pMoverScanner != NULL"));
}

TEST_F(SettingsRequestsTest, FirstVersionGetsAsText)
{
    settings.m_Arm.eType = MOVER_ORX_TCP;
    settings.m_Arm.dwMaxCaptureFrequency = 75;
    Start();
    sKeltSettingA setting{};
    setting.lSettingId = 4;
    ASSERT_TRUE(thread->GetSetting(&setting));
    EXPECT_STREQ(setting.szValue, "2");
    setting.lSettingId = 9;
    ASSERT_TRUE(thread->GetSetting(&setting));
    EXPECT_STREQ(setting.szValue, "75");
    setting.lSettingId = 14;
    EXPECT_FALSE(thread->GetSetting(&setting));
    EXPECT_THAT(log.Text(), HasSubstr("Unsupported setting ID 14"));
    // Changed after Start(): a get reads the settings in memory at the time of the call, and id 4,
    // which gave "2" above, has no answer for this type.
    settings.m_Arm.eType = MOVER_TRACKER_MX;
    setting.lSettingId = 4;
    EXPECT_FALSE(thread->GetSetting(&setting));
}

TEST_F(SettingsRequestsTest, SecondVersionChecks)
{
    settings.m_Arm.eType = MOVER_ORX_WIFI;
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
    Start();
    // Texts are 16-bit units here, so the bytes '1', 0, '.', 0 are "1." with no zero unit behind
    // it. An unknown mover type gives 12, where the first version answers 1 to its text "3".
    struct sCase {
        int32_t id;
        std::vector<uint8_t> value;
        int32_t result;
    } cases[] = {
        {2010, Int(1), 13},        // not in the table
        {2015, Int(1), 12},        // cannot be set
        {2001, {1, 0}, 3},         // the probe is no scanner
        {2, {1, 0}, 1},            // an int needs 4 bytes
        {5, {'1', 0, '.', 0}, 1},  // no terminating zero
        {4, Int(5), 12},           // no such mover type: nothing written
        {2, Int(0), 0},
    };
    for (const sCase& c : cases) EXPECT_EQ(UpdateV2(c.id, c.value), c.result) << c.id;
    EXPECT_EQ(Stored().m_Arm.eType, MOVER_ORX_WIFI);
    EXPECT_FALSE(Stored().m_Arm.bManageLongPressOnArmButtons);
    EXPECT_THAT(log.Text(), HasSubstr("iValueSize == sizeof(int)"));

    // Id 4 with 2: type 7, restart; the same again writes nothing.
    EXPECT_EQ(UpdateV2(4, Int(2)), 0);
    EXPECT_EQ(Stored().m_Arm.eType, MOVER_ORX_TCP);
    EXPECT_TRUE(thread->IsRestartRequested());
    fs::remove(Registry());
    EXPECT_EQ(UpdateV2(4, Int(2)), 0);
    EXPECT_FALSE(fs::exists(Registry()));

    // Gets: the arm must be on for the specs date; a QZ-only probe is no BRX.
    sKeltSettingV2Header header{};
    std::vector<uint8_t> value;
    uint32_t size = 0;
    header.lSettingId = 2016;
    EXPECT_EQ(thread->GetSettingV2(&header, &value, &size), 8);
    Connect();
    {
        // The block ends the lock before the cycle below runs, so the mover's mutex is free again
        // by then.
        std::lock_guard lock(Mover().mutex);
        Mover().lProbeType = 12;
    }
    ASSERT_TRUE(Cycles(1));
    header.lSettingId = 2004;
    EXPECT_EQ(thread->GetSettingV2(&header, &value, &size), 3);
    header.lSettingId = 2001;  // a scanner, but no scanner object behind it
    EXPECT_EQ(thread->GetSettingV2(&header, &value, &size), 1);
    header.lSettingId = 9;
    ASSERT_EQ(thread->GetSettingV2(&header, &value, &size), 0);
    // Type 2 goes with a 4-byte integer; the language text in the next test comes back as type 1.
    EXPECT_EQ(header.lValueType, 2);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(thread->GetSettingV2(nullptr, &value, &size), 5);
}

TEST_F(SettingsRequestsTest, SecondVersionAnswerEchoesTheHeader)
{
    Start();
    // 48 bytes is exactly one header with no value. That is enough for a get, while one byte less
    // is refused; a set needs more than 48, so the same bytes fail as request 2016.
    std::vector<uint8_t> request(48);
    const int32_t id = 1;
    std::memcpy(request.data(), &id, 4);
    settings.m_General.sLanguage = "fr-FR";
    Execute(Request(2015, request));
    Execute(Request(2015, std::vector<uint8_t>(47)));
    Execute(Request(2016, request));
    const auto gets = Results(2015);
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].lResult, 0);
    // The header comes back first, then the text: "fr-FR" is 5 characters plus a terminating zero,
    // 6 units of 2 bytes, hence 12.
    ASSERT_EQ(gets[0].Payload.size(), 48u + 12u);
    int32_t type = 0;
    std::memcpy(&type, gets[0].Payload.data() + 12, 4);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(gets[0].Payload)).subspan(48)), "fr-FR");
    EXPECT_EQ(gets[1].lResult, 1);
    EXPECT_THAT(log.Text(), HasSubstr("Invalid data size: 47 < 48"));
    EXPECT_EQ(Results(2016).back().lResult, 1);
    EXPECT_THAT(log.Text(), HasSubstr("Invalid data size: 48 <= 48"));
}

TEST_F(SettingsRequestsTest, ASettingsRecordThatChangesTheConnectionRestartsIt)
{
    Start();
    sSettingsRecord record{};
    // Filled from the current settings, so the mover type set below is the only difference the
    // save can act on.
    ASSERT_TRUE(settings.FillRecord(&record));
    // Any nonzero count would do; it makes the reset to 0 visible.
    global.m_lConnectionAttempts = 7;
    record.nMoverType = MOVER_ORX_TCP;
    EXPECT_TRUE(thread->SaveSettingsInRegistry(&record));
    EXPECT_TRUE(thread->IsRestartRequested());
    EXPECT_EQ(global.m_lConnectionAttempts, 0);
    EXPECT_EQ(Stored().m_Arm.eType, MOVER_ORX_TCP);
}

}  // namespace
