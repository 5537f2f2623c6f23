/*
 * Checks the fixed binary record that carries settings in and out of CKeltSettings. FillRecord
 * turns settings into a record, a test alters single fields, and ConvertFrom checks the result and
 * applies it, reporting through its second argument whether a connection setting changed. The
 * layout is compared byte by byte with an image built from plain offsets, so a moved field cannot
 * hide behind the struct's own definition. Later tests cover what is ignored, what makes a record
 * refused as a whole, and how long texts and padded addresses are treated. The last test covers
 * the address parser by itself.
 */
#include "foundation/settings/settings_record.h"

#include <cstring>
#include <functional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/text/ipv4_text.h"
#include "platform/packed_field.h"
#include "platform/text.h"
#include "tests/foundation/settings_fixture.h"

namespace {

using testing::HasSubstr;

// Builds expected record bytes at their documented offsets, independently of the
// record struct.
class Bytes {
public:
    // The image has the full record size and starts as zeros, so an offset that a test does not
    // set, padding included, is expected to be zero.
    Bytes() : m_bytes(8360, 0) {}
    // The bounds-checked access turns a wrong offset into an exception instead of a write past the
    // image.
    void U8(std::size_t at, uint8_t v) { m_bytes.at(at) = v; }
    void U16(std::size_t at, uint16_t v) { Le(at, v, 2); }
    void U32(std::size_t at, uint32_t v) { Le(at, v, 4); }
    void U64(std::size_t at, uint64_t v) { Le(at, v, 8); }
    void F64(std::size_t at, double v)
    {
        // Copies the bit pattern, since a conversion to an integer would turn 0.1 into 0.
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        U64(at, bits);
    }
    // Writes UTF-16 units without a terminator; the zeros already in the image end the text and
    // fill the rest of its field.
    void Text(std::size_t at, const std::string& text)
    {
        std::u16string units = platform::Utf8ToUtf16(text);
        for (std::size_t i = 0; i < units.size(); ++i) U16(at + 2 * i, units[i]);
    }
    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    // Stores the low byte first whatever the host's byte order: 1440 is 0x5A0, so four bytes at an
    // offset become A0 05 00 00.
    void Le(std::size_t at, uint64_t v, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) m_bytes.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    }
    std::vector<uint8_t> m_bytes;
};

// Copies the whole object representation, so padding and unused field tails take part in the
// comparison.
std::vector<uint8_t> BytesOf(const sSettingsRecord& record)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(&record);
    return {begin, begin + sizeof record};
}

sSettingsRecord Filled(CKeltSettings& settings)
{
    sSettingsRecord record;
    std::memset(&record, 0xAA, sizeof record);  // every byte must be set by FillRecord
    // An ASSERT would not compile here because it needs a function returning void, so a failed
    // fill is reported and the record is still returned.
    EXPECT_TRUE(settings.FillRecord(&record));
    return record;
}

void SetText(std::span<std::byte> field, const std::string& text)
{
    platform::WriteUtf16Field(text, field);
}

// A difference here means the layout or a default value has changed. Whoever exchanges these
// records relies on the offsets, so a new expected number is right only if the layout is meant to
// change.
TEST_F(SettingsTest, TheRecordOfDefaultSettingsHasItsBytesAtTheirOffsets)
{
    CKeltSettings settings;
    Bytes e;
    e.U32(0, 17);
    e.Text(12, "192.168.0.3");
    e.Text(82, "192.168.0.3");
    e.Text(152, "192.168.0.3");
    e.Text(222, "192.168.178.1");
    e.Text(292, "192.168.178.199");
    e.Text(362, "192.168.178.1");
    e.Text(432, "192.168.178.1");
    e.U32(512, 4);
    e.U32(1636, 20);
    e.U8(1652, 1);
    e.U8(1656, 1);
    e.U8(1657, 1);
    e.U32(1660, 3);
    e.U32(1664, 1);
    e.U32(1668, 2);
    e.U32(1672, 0);
    e.U32(1676, 85);
    e.U32(1680, 255);
    e.U8(1684, 1);
    e.U32(1688, 500);
    e.U8(1692, 1);
    e.U8(1694, 1);
    e.U8(1695, 1);
    const sDirectorySettings& d = settings.m_Directories;
    const std::string folders[] = {d.sKelt,          d.sArmSpecsFiles, d.sCalibDataFiles, d.sArtefactFiles,
                                   d.s3DObjectFiles, d.sScriptFiles,   d.sSoundFiles,     d.sTransFiles,
                                   d.sSkinFiles,     d.sPictureFiles,  d.sCapturedFrames};
    // Eleven paths lie one after the other, each with 522 bytes or 261 UTF-16 units. The last one
    // starts at 6916 and ends before 7438, two bytes short of the block at 7440.
    for (std::size_t i = 0; i < 11; ++i) e.Text(1696 + 522 * i, folders[i]);
    e.U32(7440 + 608, 320);
    e.U32(7440 + 612, 240);
    e.U32(7440 + 624, 75);
    e.U8(8072, 1);
    e.U8(8073, 1);
    e.U8(8074, 1);
    e.F64(8080, 0.1);
    e.U8(8088, 1);
    e.U8(8096, 1);
    e.U8(8098, 1);
    e.U8(8100, 1);  // the middle one of the three bytes kept with Haptic_Enabled
    for (std::size_t i = 0; i < 4; ++i) e.U8(8102 + i, 1);
    e.U32(8108, 1);
    e.U32(8112, 1);
    e.U32(8140, 1);
    e.U8(8168, 1);
    e.U32(8180, 10);
    e.U32(8184, 30);
    // The offsets below count from the start of this nested block, which keeps them valid if the
    // block as a whole moves.
    const std::size_t smart = 8188;
    e.U8(smart + 0, 1);
    e.U8(smart + 1, 1);
    e.U32(smart + 4, 1440);
    e.U32(smart + 8, 120);
    e.U32(smart + 12, 30);
    e.U32(smart + 32, 1440);
    e.U32(smart + 52, 30000);
    e.U32(smart + 60, 1000);
    e.U32(smart + 64, 4);
    e.U32(smart + 68, 5);
    e.U32(smart + 72, 5);
    e.U32(smart + 76, 50);
    e.U32(smart + 80, 0xFFFFFFFF);
    e.U32(smart + 84, 256);
    e.U32(smart + 88, 10);
    e.U8(smart + 92, 1);
    e.U8(smart + 93, 1);
    e.Text(8284, "192.168.0.1");
    // The address before it has 70 bytes, from 8284 up to this offset. The number ends at 8356, so
    // the last four bytes of the 8360 are expected to be zero.
    e.U16(8354, 700);

    std::vector<uint8_t> actual = BytesOf(Filled(settings));
    // Has to stop the test on a mismatch, since the loop indexes both vectors with one counter.
    ASSERT_EQ(actual.size(), e.Data().size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_EQ(actual[i], e.Data()[i]) << "offset " << i;
    EXPECT_FALSE(settings.FillRecord(nullptr));
}

// Sending back a record just received must be harmless. The values differ from the defaults in
// several areas, so a field lost on the way out or back would appear as a difference from the
// copy.
TEST_F(SettingsTest, ARecordAppliedUnchangedChangesNothing)
{
    CKeltSettings settings;
    settings.m_Arm.eType = MOVER_ORX_WIFI;
    settings.m_Arm.sWiFi_ProfileName = "lab";
    settings.m_Arm.eKeepSilentPolicyValue = KEEP_SILENT_UNTIL_DATE;
    // The day of the week and the 5 milliseconds are set as well, so the round trip has to keep
    // the complete time and not just date and hour.
    settings.m_Arm.stKeepSilentUntil = {2026, 1, 6, 31, 12, 0, 0, 5};
    settings.m_VideoCapture.sDevicePath = "/dev/video0";
    settings.m_SMART.bStorageEnabled = false;
    const CKeltSettings before = settings;
    sSettingsRecord record = Filled(settings);
    // Starts as true so that the false afterwards must have been written by ConvertFrom.
    bool changed = true;
    ASSERT_TRUE(settings.ConvertFrom(&record, &changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(settings.SameValues(before));
    EXPECT_FALSE(settings.ConvertFrom(nullptr, &changed));
    EXPECT_FALSE(settings.ConvertFrom(&record, nullptr));
}

// The flag covers the mover type, the arm's and the tracker's address, the tracker port, the TV
// selection, the feature pack and the WiFi names. FP2_IPAddress is an address too but does not
// count. A new setting needs a decision on which side it belongs.
TEST_F(SettingsTest, TheConnectionChangedFlagIsSetExactlyForConnectionSettings)
{
    struct Case {
        const char* what;
        std::function<void(sSettingsRecord&)> change;
        bool connectionChanged;
        // Looks at the settings afterwards, because a right flag does not prove that the value
        // arrived.
        std::function<bool(const CKeltSettings&)> applied;
    };
    const Case cases[] = {
        {"mover type", [](sSettingsRecord& r) { r.nMoverType = MOVER_ORX_TCP; }, true,
         [](const CKeltSettings& s) { return s.m_Arm.eType == MOVER_ORX_TCP; }},
        {"IPAddress",
         [](sSettingsRecord& r) { SetText(KELT_MUTABLE_FIELD_BYTES(r, wszIPAddress), "10.0.0.1"); }, true,
         [](const CKeltSettings& s) { return s.m_Arm.sIPAddress == "10.0.0.1"; }},
        {"TVSelected", [](sSettingsRecord& r) { r.bTVSelected = 1; }, true,
         [](const CKeltSettings& s) { return s.m_Arm.bTVSelected; }},
        {"feature pack", [](sSettingsRecord& r) { r.nFeaturePack = FEATURE_PACK_FP4; }, true,
         [](const CKeltSettings& s) { return s.m_Arm.eFP == FEATURE_PACK_FP4; }},
        {"WiFi_ProfileName",
         [](sSettingsRecord& r) {
             // Both WiFi names change in one row, so the row proves that both are applied but not
             // which of them raises the flag.
             SetText(KELT_MUTABLE_FIELD_BYTES(r, wszWiFi_ProfileName), "net");
             SetText(KELT_MUTABLE_FIELD_BYTES(r, wszWiFi_InterfaceName), "wlan-x");
         },
         true,
         [](const CKeltSettings& s) {
             return s.m_Arm.sWiFi_ProfileName == "net" && s.m_Arm.sWiFi_InterfaceName == "wlan-x";
         }},
        {"LaserTracker IPAddress",
         [](sSettingsRecord& r) {
             SetText(KELT_MUTABLE_FIELD_BYTES(r, wszLaserTrackerIPAddress), "10.0.0.2");
         },
         true, [](const CKeltSettings& s) { return s.m_LaserTracker.sIPAddress == "10.0.0.2"; }},
        {"LaserTracker IPPort", [](sSettingsRecord& r) { r.wLaserTrackerIPPort = 701; }, true,
         [](const CKeltSettings& s) { return s.m_LaserTracker.wIPPort == 701; }},
        {"FP2_IPAddress",
         [](sSettingsRecord& r) { SetText(KELT_MUTABLE_FIELD_BYTES(r, wszFP2_IPAddress), "10.0.0.3"); },
         false, [](const CKeltSettings& s) { return s.m_Arm.sFP2_IPAddress == "10.0.0.3"; }},
        {"PlaybackVolume", [](sSettingsRecord& r) { r.dwPlaybackVolume = 50; }, false,
         [](const CKeltSettings& s) { return s.m_Arm.dwPlaybackVolume == 50; }},
        {"Language", [](sSettingsRecord& r) { SetText(KELT_MUTABLE_FIELD_BYTES(r, wszLanguage), "fr"); },
         false, [](const CKeltSettings& s) { return s.m_General.sLanguage == "fr"; }},
        {"video device",
         [](sSettingsRecord& r) {
             SetText(KELT_MUTABLE_FIELD_BYTES(r.VideoCapture, wszDevicePath), "/dev/video1");
         },
         false, [](const CKeltSettings& s) { return s.m_VideoCapture.sDevicePath == "/dev/video1"; }},
        {"MaxBestFit", [](sSettingsRecord& r) { r.dMaxBestFit = 0.5; }, false,
         [](const CKeltSettings& s) { return s.m_References.dMaxBestFit == 0.5; }},
        {"keep-silent block",
         [](sSettingsRecord& r) {
             r.nKeepSilentPolicy = KEEP_SILENT_UNTIL_NEW_ARM;
             r.dwAskAdapterChangeQuestion = 0;
             r.qwProbeManagement_LastProbeID = 99;
         },
         false,
         [](const CKeltSettings& s) {
             return s.m_Arm.eKeepSilentPolicyValue == KEEP_SILENT_UNTIL_NEW_ARM &&
                    !s.m_Arm.bAskAdapterChangeQuestion && s.m_Arm.ui64ProbeManagement_LastProbeID == 99;
         }},
        {"power management", [](sSettingsRecord& r) { r.dwPowerManagement_SwitchOffTime = 45; }, false,
         [](const CKeltSettings& s) { return s.m_Arm.dwPowerManagement_SwitchOffTime == 45; }},
        {"three haptic bytes", [](sSettingsRecord& r) { r.btHapticReserved[2] = 7; }, false,
         [](const CKeltSettings& s) { return s.m_Arm.byHapticReserved[2] == 7; }},
    };
    for (const Case& c : cases) {
        // New settings for every row keep one row's change from raising the flag in the next.
        CKeltSettings settings;
        sSettingsRecord record = Filled(settings);
        c.change(record);
        // Preset to the opposite of the expected value, so a ConvertFrom that left the flag
        // untouched would fail in either kind of row.
        bool changed = !c.connectionChanged;
        ASSERT_TRUE(settings.ConvertFrom(&record, &changed)) << c.what;
        EXPECT_EQ(changed, c.connectionChanged) << c.what;
        EXPECT_TRUE(c.applied(settings)) << c.what;
    }
}

TEST_F(SettingsTest, FieldsTheRecordOnlyShowsAreNotApplied)
{
    CKeltSettings settings;
    settings.m_Arm.ui64ProbeManagement_LastArmSecurityID = 0x1234;
    const CKeltSettings before = settings;
    sSettingsRecord record = Filled(settings);
    // The record carries 0 in place of the real id. If ConvertFrom applied this field, sending an
    // unchanged record back would wipe the stored 0x1234.
    EXPECT_EQ(record.qwProbeManagement_LastArmSecurityID, 0u);  // not sent

    SetText(KELT_MUTABLE_FIELD_BYTES(record, wszTransFiles), "/elsewhere");
    SetText(KELT_MUTABLE_FIELD_BYTES(record, wszKelt), "/elsewhere");
    record.qwProbeManagement_LastArmSecurityID = 0x9999;
    record.SMART.bStorageEnabled = 0;
    record.SMART.dwPurgePeriod = 1;
    record.SMART.bUploadEnabled = 0;
    // A differing version or constant neither gets the record refused nor counts as a change.
    record.dwVersion = 3;
    record.dwAlwaysOne = 0;
    record.bScanningBranchChanged = 1;
    bool changed = true;
    ASSERT_TRUE(settings.ConvertFrom(&record, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(settings.m_Directories, before.m_Directories);
    EXPECT_EQ(settings.m_Arm.ui64ProbeManagement_LastArmSecurityID, 0x1234u);
    EXPECT_TRUE(settings.m_SMART.bStorageEnabled);
    // The record asked for a purge period of 1, and the default of 1440 stays.
    EXPECT_EQ(settings.m_SMART.dwPurgePeriod, 1440u);
    EXPECT_FALSE(settings.m_SMART.bUploadEnabled);
}

// Checking has to be finished before the first member is assigned; otherwise the valid volume, or
// the valid mover type in the later rows, would remain after a refusal.
TEST_F(SettingsTest, ARecordWithABadValueIsRefusedAsAWhole)
{
    struct Case {
        std::function<void(sSettingsRecord&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {[](sSettingsRecord& r) { r.nMoverType = 8; }, "unknown mover type 8"},
        {[](sSettingsRecord& r) { r.nFeaturePack = -1; }, "unknown feature pack -1"},
        {[](sSettingsRecord& r) { SetText(KELT_MUTABLE_FIELD_BYTES(r, wszIPAddress), "arm.local"); },
         "IPAddress is not an IPv4 address"},
        {[](sSettingsRecord& r) { SetText(KELT_MUTABLE_FIELD_BYTES(r, wszFP3_IPAddress), "10.0.0"); },
         "FP3_IPAddress is not an IPv4 address"},
        {[](sSettingsRecord& r) {
             SetText(KELT_MUTABLE_FIELD_BYTES(r, wszLaserTrackerIPAddress), "300.1.1.1");
         },
         "LaserTracker IPAddress is not an IPv4 address"},
    };
    for (const Case& c : cases) {
        CKeltSettings settings;
        const CKeltSettings before = settings;
        sSettingsRecord record = Filled(settings);
        record.dwPlaybackVolume = 99;  // a good change in the same record
        record.nMoverType = MOVER_ORX_TCP;
        // Must come after the good changes: the first row puts 8 into nMoverType, and the
        // assignment above would overwrite it if it ran later.
        c.change(record);
        testsupport::GlobalLogCapture log;
        bool changed = true;
        EXPECT_FALSE(settings.ConvertFrom(&record, &changed)) << c.reason;
        // A refusal also clears the flag, even in the rows whose new mover type would have raised
        // it.
        EXPECT_FALSE(changed);
        EXPECT_TRUE(settings.SameValues(before)) << c.reason;
        // CheckRecord gives the bare reason, and the log line carries the same text behind a
        // prefix. An empty text from it means the record is acceptable.
        EXPECT_EQ(settings.CheckRecord(record), c.reason);
        EXPECT_THAT(log.Text(), HasSubstr(std::string("Settings record refused: ") + c.reason));
    }
    // An address that was already no IPv4 address may come back unchanged.
    CKeltSettings settings;
    settings.m_Arm.sFP_None_IPAddress = "";
    sSettingsRecord record = Filled(settings);
    bool changed = true;
    EXPECT_TRUE(settings.ConvertFrom(&record, &changed));
}

// An empty address is an unused one, and zero-padded numbers are decimal: such a
// record applies whole, the volume sent with it included, and the addresses are
// kept in their plain form.
TEST_F(SettingsTest, EmptyAndZeroPaddedAddressesAreApplied)
{
    struct Case {
        const char* sent;
        const char* stored;
        bool connectionChanged;
    };
    const Case cases[] = {
        {"", "", true},
        {"192.168.000.010", "192.168.0.10", true},
        {"010.001.002.003", "10.1.2.3", true},
        {"192.168.000.003", "192.168.0.3", false},  // the current address, padded
    };
    for (const Case& c : cases) {
        CKeltSettings settings;
        settings.m_Arm.sIPAddress = "192.168.0.3";
        sSettingsRecord record = Filled(settings);
        record.dwPlaybackVolume = 77;
        SetText(KELT_MUTABLE_FIELD_BYTES(record, wszIPAddress), c.sent);
        SetText(KELT_MUTABLE_FIELD_BYTES(record, wszFP2_IPAddress), "");
        // Read as octal, 016 would become 14; the decimal reading gives 172.16.0.99. This address
        // changes in the last row as well, where the flag must stay false.
        SetText(KELT_MUTABLE_FIELD_BYTES(record, wszFP3_IPAddress), "172.016.000.099");
        EXPECT_EQ(settings.CheckRecord(record), "") << c.sent;
        bool changed = !c.connectionChanged;
        ASSERT_TRUE(settings.ConvertFrom(&record, &changed)) << c.sent;
        EXPECT_EQ(changed, c.connectionChanged) << c.sent;
        EXPECT_EQ(settings.m_Arm.sIPAddress, c.stored);
        EXPECT_EQ(settings.m_Arm.sFP2_IPAddress, "");
        EXPECT_EQ(settings.m_Arm.sFP3_IPAddress, "172.16.0.99");
        EXPECT_EQ(settings.m_Arm.dwPlaybackVolume, 77u) << c.sent;
    }
}

TEST_F(SettingsTest, LongTextsSurviveARestartAndAnUnchangedRecord)
{
    CKeltSettings settings;
    settings.m_Arm.sWiFi_InterfaceName = std::string(256, 'n');  // the longest the record carries
    settings.m_Arm.sWiFi_ProfileName = std::string(259, 'p');    // longer than its field
    ASSERT_TRUE(settings.Write(0xFFFFFFFF, ARM_SETTINGS_ALL));
    CKeltSettings restarted;
    std::string failure;
    ASSERT_TRUE(LoadKeltSettingsAtStart(restarted, failure));
    EXPECT_EQ(restarted.m_Arm.sWiFi_InterfaceName, std::string(256, 'n'));
    EXPECT_EQ(restarted.m_Arm.sWiFi_ProfileName, std::string(259, 'p'));

    sSettingsRecord record = Filled(restarted);
    // The store keeps all 259 characters, but the record field delivers only the first 256.
    EXPECT_EQ(platform::ReadUtf16Field(KELT_FIELD_BYTES(record, wszWiFi_ProfileName)), std::string(256, 'p'));
    bool changed = true;
    // The shortened name has to be recognised as the current one cut to its field. Taking it for a
    // new value would drop the last three characters and report a changed connection.
    ASSERT_TRUE(restarted.ConvertFrom(&record, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(restarted.m_Arm.sWiFi_ProfileName, std::string(259, 'p'));

    // A received text is read only up to the end of its field.
    std::memset(record.wszLanguage, 'x', sizeof record.wszLanguage);
    ASSERT_TRUE(restarted.ConvertFrom(&record, &changed));
    // The field is 12 bytes of 0x78 with no terminator, which read in pairs are six units of
    // 0x7878. A longer result would mean that the read ran on into the next field.
    EXPECT_EQ(restarted.m_General.sLanguage, platform::Utf16ToUtf8(std::u16string(6, u'\x7878')));
}

TEST(Ipv4Text, FourDecimalNumbersUpTo255AreAddressesInTheirPlainForm)
{
    struct Case {
        const char* text;
        const char* plain;
    };
    // 008 is not a valid octal number and 010 would be 8 in octal, so these rows fail under any
    // parser that treats a leading zero as a base prefix.
    const Case good[] = {
        {"192.168.0.3", "192.168.0.3"},         {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"}, {"010.001.000.255", "10.1.0.255"},
        {"192.168.000.008", "192.168.0.8"},  // no octal reading
    };
    for (const Case& c : good) EXPECT_EQ(PlainIPv4Address(c.text), c.plain) << c.text;
    // The empty text is no address for the parser, so the record check has to accept unused
    // addresses by itself. Signs, spaces and trailing characters are refused, which a lenient
    // number conversion would let through.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "0256.1.1.1", "1.2.3.4 ", " 1.2.3.4",
                            "1..3.4", "+1.2.3.4", "1.2.3.4x", "1234.1.1.1", "a.b.c.d", "arm.local"})
        EXPECT_FALSE(PlainIPv4Address(bad)) << bad;
    EXPECT_TRUE(IsDottedIPv4Address("10.1.0.255"));
    // This check is stricter than PlainIPv4Address: it wants the plain form itself, so a padded
    // number is refused here although the parser would convert it.
    EXPECT_FALSE(IsDottedIPv4Address("010.1.0.255"));
    EXPECT_FALSE(IsDottedIPv4Address("10.1.0"));
}

}  // namespace
