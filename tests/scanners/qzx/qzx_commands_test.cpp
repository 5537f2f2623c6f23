// The camera commands and the acquisition modes.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <future>
#include <latch>
#include <string>
#include <utility>

#include "foundation/translation/trans_engine.h"
#include "platform/text.h"
#include "tests/scanners/qzx/qzx_fixture.h"

namespace {

using CommandsTest = QZxTest;

TEST_F(CommandsTest, CaptureWithScanMode1SendsItsSequenceAndWaitsForTheStart)
{
    CQZx& driver = ConnectedDriver();
    Profile().iScanMode = 1;
    EXPECT_EQ(driver.StartMode(SCANNER_MODE_CAPTURE), 0u) << m_Log.Text();
    EXPECT_TRUE(driver.m_bCameraStarted);
    // The whole list is compared, so an extra, missing or reordered call fails the test.
    const std::vector<std::string> expected = {"QZ_API_SetOperationMode(2)", "QZ_API_SetLaser(2, 0)",
                                               "QZ_API_SetSpotLaser(1, 0)", "QZ_API_StartCam()"};
    EXPECT_EQ(qzstandin::Calls(), expected);
}

TEST_F(CommandsTest, CaptureStartWithoutTheStartedMessageTimesOut)
{
    platform::FakeClock clock;
    CQZx& driver = ConnectedDriver(4, &clock);
    // The start call itself succeeds and only its confirmation is missing, which is why the
    // message below shows a driver error beside API=0.
    qzstandin::SuppressStatus(kQZStatusStarted);
    EXPECT_EQ(driver.StartMode(SCANNER_MODE_CAPTURE), 0x25145E21u);
    EXPECT_TRUE(Logged("WaitForSingleObject(5000 ms) -> 258"));
    ASSERT_FALSE(m_MessageBox.texts.empty());
    EXPECT_EQ(m_MessageBox.texts.back(), "pOrxQzCam->StartCamera -> 0x25145e21 (API=0)");
}

TEST_F(CommandsTest, LiveModeDoesNotWaitForTheCamera)
{
    platform::FakeClock clock;
    CQZx& driver = ConnectedDriver(4, &clock);
    // With the started message held back, a start that waited for it would fail as in the capture
    // test. Live mode returns 0.
    qzstandin::SuppressStatus(kQZStatusStarted);
    EXPECT_EQ(driver.StartMode(SCANNER_MODE_LIVE), 0u);
    const std::vector<std::string> expected = {"QZ_API_SetOperationMode(3)", "QZ_API_SetLaser(0, 0)",
                                               "QZ_API_SetSpotLaser(0, 0)", "QZ_API_StartCam()"};
    EXPECT_EQ(qzstandin::Calls(), expected);
}

TEST_F(CommandsTest, UnexpectedModeIsRefused)
{
    CQZx& driver = ConnectedDriver();
    EXPECT_EQ(driver.StartMode(5), 0x25145E00u);
    EXPECT_TRUE(Logged("Unexpected mode 5"));
}

// The started flag is still false after an unconfirmed live start, yet a capture start must first
// stop the camera and then start it once.
TEST_F(CommandsTest, StartRequestedButNotConfirmedCountsAsStarted)
{
    CQZx& driver = ConnectedDriver();
    qzstandin::SuppressStatus(kQZStatusStarted);
    ASSERT_EQ(driver.StartMode(SCANNER_MODE_LIVE), 0u);
    ASSERT_FALSE(driver.m_bCameraStarted);
    // Forgets the calls of the live start and lets the started message through again, which the
    // capture start waits for.
    qzstandin::Reset();
    EXPECT_EQ(driver.StartMode(SCANNER_MODE_CAPTURE), 0u) << m_Log.Text();
    const std::vector<std::string> calls = qzstandin::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "QZ_API_StopCam()");
    EXPECT_EQ(CountCalls("QZ_API_StartCam"), 1);
}

TEST_F(CommandsTest, StopCameraWaitsWithoutTheSettingsLock)
{
    CQZx& driver = ConnectedDriver();
    ASSERT_EQ(driver.StartCamera(5000), 0u);
    // Keeps StopCamera waiting until the test sends the message itself.
    qzstandin::SuppressStatus(kQZStatusStopped);
    auto stopped = std::async(std::launch::async, [&] { return driver.StopCamera(60000); });
    ASSERT_TRUE(WaitFor([] { return Called("QZ_API_StopCam()"); }));
    std::recursive_mutex& lock = m_pDriver->SettingsLock();
    // Polled, because StopCamera may still hold the lock for a moment around the call just
    // recorded. A lock held through the wait would never become free here.
    const bool locked = WaitFor([&] {
        if (!lock.try_lock()) return false;
        lock.unlock();
        return true;
    });
    // Sent before the result is checked, so that the other thread ends without using up its 60
    // seconds.
    CQZx::CB_StatusMsg(nullptr, nullptr, kQZStatusStopped);
    EXPECT_TRUE(locked);
    EXPECT_EQ(stopped.get(), 0u);
}

// Stopping a stopped camera counts as success and does not trouble the camera.
TEST_F(CommandsTest, StopCameraWhenStoppedCallsNothing)
{
    CQZx& driver = ConnectedDriver();
    EXPECT_EQ(driver.StopCamera(5000), 0u);
    EXPECT_TRUE(qzstandin::Calls().empty());
}

TEST_F(CommandsTest, LedBrightnessLimits)
{
    CQZx& driver = ConnectedDriver();
    struct sCase {
        uint32_t mode;
        int32_t value;
        ResultCode result;
    };
    // Mode 0 takes 0 to 16, modes 1 and 2 take -8 to 8, and mode 3 is refused whatever the value.
    // Each limit is tried together with the value just past it.
    for (const sCase c : {sCase{0, 16, 0}, sCase{0, 0, 0}, sCase{1, -8, 0}, sCase{2, 8, 0},
                          sCase{0, 17, 0x25145E01}, sCase{0, -1, 0x25145E01}, sCase{1, -9, 0x25145E01},
                          sCase{2, 9, 0x25145E01}, sCase{3, 0, 0x25145E01}}) {
        qzstandin::ClearCalls();
        EXPECT_EQ(driver.SetLedBrightnessControl(c.mode, c.value), c.result) << c.mode << " " << c.value;
        // A refused value must not reach the camera, and an accepted one makes exactly one call.
        EXPECT_EQ(qzstandin::Calls().size(), c.result == 0 ? 1u : 0u);
    }
    qzstandin::ClearCalls();
    driver.SetLedBrightnessControl(1, -8);
    // A negative value travels as one byte in two's complement: -8 becomes 256 - 8 = 248.
    EXPECT_TRUE(Called("QZ_API_LedCommand(4, 1, 248)"));
}

TEST_F(CommandsTest, ModeParameters)
{
    CQZx& driver = ConnectedDriver();
    struct sCase {
        int32_t mode;
        int32_t parameter;
        ResultCode result;
        double value;
    };
    // Only mode 0 with parameter 0 or 1 has a value. For the refused pairs the bytes stay zero and
    // read back as 0.0.
    for (const sCase c : {sCase{0, 0, 0, 1024.0}, sCase{0, 1, 0, 30.0}, sCase{1, 0, 0x25145E01, 0},
                          sCase{0, 2, 0x25145E01, 0}, sCase{-1, 1, 0x25145E01, 0}}) {
        std::array<std::byte, 8> bytes{};
        EXPECT_EQ(driver.GetModeParameter(c.mode, c.parameter, bytes), c.result);
        double value = 0;
        // The value comes as raw bytes of a double. Copying avoids reading a byte array through a
        // double pointer.
        std::memcpy(&value, bytes.data(), sizeof value);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(CommandsTest, ListsAreRefusedWhileTheWorkerWaitsForTheCamera)
{
    CQZx& driver = ConnectedDriver();
    std::vector<sScannerValueEntryBytes> entries;
    EXPECT_EQ(driver.GetAvailableModeParameters(entries), 0u);
    EXPECT_EQ(entries.size(), 2u);
    driver.SetScannerStatus(QZX_STATUS_WAITING_FOR_CAMERA);
    EXPECT_EQ(driver.GetAvailableModes(entries), 0x25145E04u);
    // The list still held two entries from the call before, so a refusal must also empty it.
    EXPECT_TRUE(entries.empty());
}

// An entry as a client reads it: the value, then the name in UTF-16, little-endian
// (the low byte first), ending with a zero unit.
std::pair<int32_t, std::u16string> DecodedEntry(const sScannerValueEntryBytes& entry)
{
    int32_t value = 0;
    std::memcpy(&value, entry.data(), sizeof(value));
    std::u16string name;
    // The name starts after the four bytes of the value. Testing offset + 1 keeps both bytes of a
    // unit inside the entry even if no zero unit ends the name.
    for (std::size_t offset = 4; offset + 1 < entry.size(); offset += 2) {
        // For example, the bytes 0x41, 0x00 give 0x0041, the letter A.
        const auto unit = static_cast<char16_t>(std::to_integer<uint8_t>(entry[offset]) |
                                                std::to_integer<uint8_t>(entry[offset + 1]) << 8);
        if (unit == 0) break;
        name += unit;
    }
    return {value, name};
}

TEST_F(CommandsTest, ListEntriesHoldTheirValueAndTheirTranslatedName)
{
    CQZx& driver = ConnectedDriver();
    // Takes the expected name from the same translation engine, so the test does not depend on the
    // language in use.
    const auto named = [](int32_t value, uint32_t text) {
        return std::make_pair(value, platform::Utf8ToUtf16(GlobalTransEngine().GetString(text)));
    };
    std::vector<sScannerValueEntryBytes> entries;
    ASSERT_EQ(driver.GetAvailableModes(entries), 0u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(DecodedEntry(entries[0]), named(0, 10181));
    ASSERT_EQ(driver.GetAvailableModeParameters(entries), 0u);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(DecodedEntry(entries[0]), named(0, 10116));
    EXPECT_EQ(DecodedEntry(entries[1]), named(1, 10176));
    ASSERT_EQ(driver.GetAvailableKeyStoneModes(entries), 0u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(DecodedEntry(entries[0]), named(1, 10180));
    // Two empty names would compare equal above, so this makes sure that a translation was found.
    EXPECT_FALSE(DecodedEntry(entries[0]).second.empty());
}

// Commands from two threads at once (the mover's and a client's) reach the camera
// one after the other, as the camera library requires.
TEST_F(CommandsTest, CommandsFromTwoThreadsAreSerialised)
{
    CQZx& driver = ConnectedDriver();
    // Each command lasts a millisecond in the camera: long enough for the other
    // thread's commands to come meanwhile.
    for (const char* call : {"QZ_API_SetLaser", "QZ_API_SetExposureTime"})
        qzstandin::DelayCall(call, 1, platform::SystemClock());
    constexpr int kCommands = 100;
    // Holds both threads until each has arrived, so that their commands really compete. The other
    // thread must be launched before this one calls send, or this one would wait forever.
    std::latch started(2);
    const auto send = [&](bool laser) {
        started.arrive_and_wait();
        int failed = 0;
        for (int i = 0; i < kCommands; ++i)
            failed += (laser ? driver.SetLaser(1, 0) : driver.SetExposureTime(0, 100.0f)) != 0 ? 1 : 0;
        return failed;
    };
    auto other = std::async(std::launch::async, send, true);
    const int failed = send(false);
    EXPECT_EQ(failed + other.get(), 0);
    const std::vector<std::string> calls = qzstandin::Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "QZ_API_SetLaser(1, 0)"), kCommands);
    EXPECT_EQ(qzstandin::OverlappingCommands(), 0);
}

TEST_F(CommandsTest, SetCurrentModeInLiveModeStopsTheCamera)
{
    CQZx& driver = ConnectedDriver();
    ASSERT_EQ(driver.StartMode(SCANNER_MODE_LIVE), 0u);
    // A live start returns without waiting for the camera, so the flag may be set a little later.
    ASSERT_TRUE(WaitFor([&] { return driver.m_bCameraStarted.load(); }));
    driver.SetScannerMode(SCANNER_MODE_LIVE);
    EXPECT_EQ(driver.SetCurrentMode(1), 0u);
    EXPECT_FALSE(driver.m_bCameraStarted);
    // Changing the mode while live stops the camera and leaves no mode active; the new choice is
    // kept in the profile.
    EXPECT_EQ(driver.GetScannerMode(), SCANNER_MODE_NONE);
    EXPECT_EQ(Profile().iScanMode, 1);
    // While capturing, the change is refused, even for mode 0.
    driver.SetScannerMode(SCANNER_MODE_CAPTURE);
    EXPECT_EQ(driver.SetCurrentMode(0), 0x25145E01u);
    EXPECT_EQ(driver.SetCurrentMode(2), 0x25145E01u);
}

// The caller gets the driver's own code, while the library's -1052 stays readable through
// GetLastApiResult and appears in the log.
TEST_F(CommandsTest, FailedCommandKeepsTheLibraryCode)
{
    CQZx& driver = ConnectedDriver();
    qzstandin::FailCall("QZ_API_SetOperationMode", -1052);
    EXPECT_EQ(driver.SetOperationMode(1), 0x25145E24u);
    EXPECT_EQ(driver.GetLastApiResult(), -1052);
    EXPECT_TRUE(Logged("QZ_API_SetOperationMode -> -1052"));
}

// The first entry of each pair serves a wired scanner and the second a wireless one. The driver
// already exists when the flag changes, so it has to look at the flag on each request.
TEST_F(CommandsTest, FrequenciesFollowTheWirelessRule)
{
    CQZx& driver = ConnectedDriver();
    Profile().TriggerGeneratorFrequencies = {100, 40};
    Profile().ScannerFrameFrequencies = {120, 44};
    EXPECT_EQ(driver.GetTriggerFrequency(), 100.0);
    EXPECT_EQ(driver.GetScannerFrameFrequency(), 120.0);
    m_bWireless = true;
    EXPECT_EQ(driver.GetTriggerFrequency(), 40.0);
    EXPECT_EQ(driver.GetScannerFrameFrequency(), 44.0);
}

}  // namespace
