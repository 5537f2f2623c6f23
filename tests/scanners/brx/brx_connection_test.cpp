/*
 * Drives the BRX driver through Init, mode starts, sensor switching and memory access on a
 * simulated sensor, then checks results, log text and the sensor's own counters. A test usually
 * scripts the sensor first, then calls Init, because that is where readiness, version and type are
 * examined. The kit sits in a COrxScannerCombinaison_BRX object that outlives a single driver, so
 * several tests count connects and releases to tell a reused connection from a new one. The last
 * part checks from a second thread that the operator's question is shown while the driver's lock
 * is free.
 */
#include <cstring>
#include <thread>

#include "tests/scanners/brx/brx_fixture.h"

namespace {

int32_t DescribedSensorType(const CBRX& driver)
{
    // The type sits at byte 300 of the raw block; memcpy reads it without relying on alignment or
    // on a cast between unrelated types.
    int32_t type = 0;
    std::memcpy(&type, driver.Description().data() + 300, sizeof(type));
    return type;
}

TEST_F(BrxTest, ASensorNotReadyThreeTimesIsInitialisedInTheFourthTryWithoutAQuestion)
{
    // Three refusals mean that tries 1 to 3 fail and try 4 succeeds, so the log must show try=4
    // but no try=5.
    m_Sensor.nNotReadyAnswers = 3;
    InitDriver();
    EXPECT_TRUE(Logged("m_pBRXKit->Initialize (try=4)..."));
    EXPECT_FALSE(Logged("(try=5)"));
    EXPECT_TRUE(m_Box.questions.empty());
    EXPECT_EQ(m_Driver.GetStatus(), SCS_WORKING);
    EXPECT_EQ(m_Sensor.sAddress, "192.168.150.100");
    EXPECT_EQ(m_Sensor.wPort, 53584);
}

TEST_F(BrxTest, NotReadyIsRetriedWithAPauseUntilTheTimeOutThenTheOperatorIsAsked)
{
    m_Sensor.bNeverReady = true;
    const uint32_t start = m_Clock.TickCount();
    EXPECT_EQ(m_Driver.Init(), ORX_ERROR_BAD_ANSWER);
    // The pauses ran on the fake clock: no busy loop, and no more than the time-out.
    EXPECT_GE(m_Clock.TickCount() - start, CBRX::kInitialisationTimeOutMs);
    // The upper bound is one call before the first pause plus one for each pause that fits into
    // the time-out. A loop that retried without pausing would exceed it.
    EXPECT_LE(m_Sensor.calls["Initialize"],
              1 + static_cast<int>(CBRX::kInitialisationTimeOutMs / CBRX::kNotReadyPauseMs));
    ASSERT_EQ(m_Box.questions.size(), 1u);
    EXPECT_EQ(m_Box.questionFlags[0], 0x10034u);
    EXPECT_NE(m_Box.questions[0].find("m_pBRXKit->Initialize -> 2 ("), std::string::npos);
    // "No": Init ends with the message as the warning text.
    EXPECT_EQ(m_Driver.m_sWarningText.rfind("m_pBRXKit->Initialize -> 2 (", 0), 0u)
        << m_Driver.m_sWarningText;
    EXPECT_EQ(m_Driver.GetStatus(), 0u);
}

TEST_F(BrxTest, YesStartsANewSeries)
{
    // The 200 refusals outlast the first series but run out during the second, so exactly one
    // question is asked before Init succeeds.
    m_Sensor.nNotReadyAnswers = 200;
    m_Box.answers = {6};
    InitDriver();
    EXPECT_EQ(m_Box.questions.size(), 1u);
}

TEST_F(BrxTest, WithoutAnOperatorTheQuestionIsAnsweredNo)
{
    // The null message box stands for a process without an operator. The driver then has to take
    // the No path itself, with the same result as an operator's No.
    CBRX driver{sScannerServices{m_Clock, m_Settings, m_ServiceLevel}, sBRXServices{&m_Sensor, nullptr}};
    m_Sensor.bNeverReady = true;
    EXPECT_EQ(driver.Init(), ORX_ERROR_BAD_ANSWER);
    EXPECT_TRUE(Logged("no operator to ask, answered No"));
}

TEST_F(BrxTest, TheSensorTypeGivesTheModelName)
{
    const struct {
        int32_t type;
        const char* name;
    } cases[] = {{11, "BRX 31 portable"},
                 {12, "BRX 33 portable"},
                 {41, "Corvane-12.4 portable"},
                 {51, "Corvane-12.4 Ventrel"},
                 {61, "Corvane-27.90 Ventrel"}};
    for (const auto& c : cases) {
        // The type is set directly on the driver, so the name lookup is tested without an Init for
        // each type.
        m_Driver.m_lSensorType = c.type;
        std::string name;
        EXPECT_EQ(m_Driver.GetSensorType(name), 0u);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(BrxTest, AnUnsupportedSensorTypeFailsInit)
{
    // 13 is absent from the types that have a model name, so the name lookup inside Init fails and
    // its error becomes the result of Init.
    m_Sensor.description.iType = 13;
    EXPECT_EQ(m_Driver.Init(), ORX_ERROR_UNSUPPORTED_VALUE);
    EXPECT_EQ(m_Driver.m_sWarningText, "GetSensorType -> 0x25145e2c (Unsupported value)");
    // The block holds the refused type all the same: the raw value is stored even when Init fails
    // on it.
    EXPECT_EQ(DescribedSensorType(m_Driver), 13);
}

TEST_F(BrxTest, InitFillsTheDescriptionBlock)
{
    InitDriver();
    const auto description = m_Driver.Description();
    // The block is checked at fixed byte offsets (0, 4, 48, 92 and 300), so moving a field in it
    // breaks this test even if the driver stays consistent with itself.
    EXPECT_EQ(description[0], std::byte{1});
    EXPECT_STREQ(reinterpret_cast<const char*>(description.data() + 4), "63");
    EXPECT_STREQ(reinterpret_cast<const char*>(description.data() + 48), "4.2.1");
    EXPECT_STREQ(reinterpret_cast<const char*>(description.data() + 92), "brX system 7.1");
    EXPECT_EQ(DescribedSensorType(m_Driver), 12);
}

TEST_F(BrxTest, AnUnreadableVersionIsReleasedAndInitialisedAgainAtMostThreeTimes)
{
    // The failure is injected often enough to outlast every attempt. Init makes one initialisation
    // and three more, each preceded by a release, which gives 4 initialisations but only 3
    // releases.
    m_Sensor.InjectCode("GetSysVersion", brxkit::kCodeCommunication, 100);
    EXPECT_EQ(m_Driver.Init(), ORX_ERROR_BAD_ANSWER);
    EXPECT_EQ(m_Sensor.nReleases, 3);
    EXPECT_EQ(m_Driver.m_sWarningText, "Sensor version can't be read after 4 initialisations");
}

TEST_F(BrxTest, AChangedSensorIsReleasedAndInitialisedAnew)
{
    // Creating the shared object before Init plants a version that differs from the sensor's. Init
    // connects, finds the mismatch, releases and connects again: 2 connects, 1 release.
    COrxScannerCombinaison_BRX::Instance(&m_Sensor).m_sSysVersion = "an older sensor";
    InitDriver();
    EXPECT_EQ(m_Sensor.nReleases, 1);
    EXPECT_EQ(m_Sensor.nConnects, 2);
    EXPECT_EQ(COrxScannerCombinaison_BRX::Existing()->m_sSysVersion, m_Sensor.description.sSysVersion);
}

TEST_F(BrxTest, AnInitialisedSensorIsKeptByTheNextDriver)
{
    InitDriver();
    // Close ends the driver but leaves the shared kit connected, so the second driver's Init finds
    // the same version and adds neither a connect nor a release.
    ASSERT_EQ(m_Driver.Close(), 0u);
    CBRX next{sScannerServices{m_Clock, m_Settings, m_ServiceLevel}, sBRXServices{&m_Sensor, &m_Box}};
    ASSERT_EQ(next.Init(), 0u);
    EXPECT_EQ(m_Sensor.nConnects, 1);
    EXPECT_EQ(m_Sensor.nReleases, 0);
}

TEST_F(BrxTest, ApplySettingsOnADriverThatDoesNotRunFailsAndChangesNothing)
{
    // Init has not run, so the status is 0. The refusal must come before anything is written to
    // the sensor, and the operator gets a notice, not a question.
    EXPECT_EQ(m_Driver.ApplySettings(), ORX_ERROR_UNKNOWN);
    EXPECT_TRUE(Logged("Settings can't be applied if thread is not running, m_ScannerStatus = 0"));
    EXPECT_EQ(m_Driver.GetStatus(), 0u);
    EXPECT_TRUE(m_Sensor.settingsWritten.empty());
    EXPECT_EQ(m_Settings.GetScannerOrNull(), nullptr);
    ASSERT_EQ(m_Box.notices.size(), 1u);
}

TEST_F(BrxTest, TheIndicatorTypeIsAppliedForTheCorvaneSensorsOnly)
{
    for (const int32_t type : {12, 41, 51, 61}) {
        // Each type needs a fresh start: a kept kit would carry the previous sensor over, and an
        // IndicatorType left from type 41 would hide that 51 or 61 never wrote it.
        COrxScannerCombinaison_BRX::ReleaseProcessObject();
        m_Sensor.Release();
        m_Sensor.settings.clear();
        m_Sensor.description.iType = type;
        CBRX driver{sScannerServices{m_Clock, m_Settings, m_ServiceLevel}, sBRXServices{&m_Sensor, &m_Box}};
        ASSERT_EQ(driver.Init(), 0u) << type << driver.m_sWarningText;
        const bool applied = m_Sensor.settings.count("IndicatorType") != 0;
        EXPECT_EQ(applied, type == 41 || type == 51 || type == 61) << type;
    }
}

TEST_F(BrxTest, ModesTwoAndSixAreNotStartedAndOthersAreRefused)
{
    InitDriver();
    // Mode 2 reports success but leaves the camera off, mode 5 is an error, and only mode 4 sets
    // the sensor acquiring. A result of 0 therefore does not prove that the camera runs.
    EXPECT_EQ(m_Driver.StartMode(2), 0u);
    EXPECT_FALSE(m_Driver.m_bCameraStarted);
    EXPECT_EQ(m_Driver.StartMode(5), ORX_ERROR_UNKNOWN);
    EXPECT_TRUE(Logged("Unexpected mode 5"));
    EXPECT_EQ(m_Driver.StartMode(4), 0u);
    EXPECT_TRUE(m_Driver.m_bCameraStarted);
    EXPECT_TRUE(m_Sensor.bAcquiring);
    EXPECT_EQ(m_Driver.StopMode(), 0u);
    EXPECT_FALSE(m_Sensor.bAcquiring);
}

TEST_F(BrxTest, SensorOnOffWithoutInitTakesTheProcesssKit)
{
    m_Driver.SettingsChanged(0);
    EXPECT_EQ(m_Driver.SensorOnOff(1), 0u);
    EXPECT_TRUE(m_Sensor.bConnected);
    EXPECT_TRUE(m_Sensor.bPowered);
    EXPECT_EQ(m_Driver.GetScannerMode(), SCANNER_MODE_SENSOR_SWITCHED);
    // Switching on left the driver in SCANNER_MODE_SENSOR_SWITCHED; the test returns it to idle by
    // hand before it switches the sensor off.
    m_Driver.SetScannerMode(SCANNER_MODE_IDLE);
    EXPECT_EQ(m_Driver.SensorOnOff(0), 0u);
    EXPECT_FALSE(m_Sensor.bPowered);
}

TEST_F(BrxTest, KitErrorTextShowsTheSensorCodeInHexadecimal)
{
    InitDriver();
    // 0x1A has to appear as "0x1a": lower-case digits behind the prefix, taken from the sensor's
    // description at the time of the call.
    m_Sensor.description.iSensorErrorCode = 0x1A;
    EXPECT_EQ(m_Driver.GetKitErrorText(brxkit::kCodeSensor),
              "Sensor error. See the sensor's log. SensorErrorCode=0x1a");
    // Each call builds its own text.
    const std::string first = m_Driver.GetKitErrorText(brxkit::kCodeSensor);
    m_Sensor.description.iSensorErrorCode = 0x2B;
    EXPECT_EQ(first, "Sensor error. See the sensor's log. SensorErrorCode=0x1a");
    EXPECT_EQ(m_Driver.GetKitErrorText(999), "Unknown error");
}

TEST_F(BrxTest, KitCodesMapToResults)
{
    EXPECT_EQ(CBRX::KitCodeToResult(0), 0u);
    // Code 2 is the one Initialize gives while the sensor is not ready; it shares its result with
    // 31 and 41, while 22 has a result of its own.
    for (const int32_t code : {2, 31, 41}) EXPECT_EQ(CBRX::KitCodeToResult(code), 0x25145E49u) << code;
    EXPECT_EQ(CBRX::KitCodeToResult(22), ORX_ERROR_INTERNAL);
}

TEST_F(BrxTest, SensorMemoryHeaderAndRoundTrip)
{
    InitDriver();
    ASSERT_EQ(m_Driver.SetSensorMemoryContent({1, 2, 3}), 0u);
    // Read as little-endian 16-bit words in the order of the table in
    // SensorMemoryIsTrustedOnlyWithinWhatWasRead, these are the maximum size 1018, the mark
    // 0x5053, type 1 and size 3.
    const uint8_t header[8] = {0xFA, 0x03, 0x53, 0x50, 0x01, 0x00, 0x03, 0x00};
    EXPECT_EQ(std::memcmp(m_Sensor.localData.data(), header, 8), 0);
    const std::vector<uint8_t> data = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    ASSERT_EQ(m_Driver.SetSensorMemoryContent(data), 0u);
    // The stale 42 shows that reading replaces the caller's vector instead of appending to it.
    std::vector<uint8_t> read = {42};
    ASSERT_EQ(m_Driver.GetSensorMemoryContent(read), 0u);
    EXPECT_EQ(read, data);
}

TEST_F(BrxTest, TooMuchSensorMemoryIsRefusedBeforeTheKitIsCalled)
{
    InitDriver();
    // Both counters are taken before the call, because the size must be refused before the driver
    // even asks whether the kit is initialised. 1019 is one byte over the maximum of 1018.
    const int calls = m_Sensor.calls["SetLocalData"] + m_Sensor.calls["IsInitialized"];
    EXPECT_EQ(m_Driver.SetSensorMemoryContent(std::vector<uint8_t>(1019)), ORX_ERROR_BAD_ARGUMENT_SIZE);
    EXPECT_EQ(m_Sensor.calls["SetLocalData"] + m_Sensor.calls["IsInitialized"], calls);
}

TEST_F(BrxTest, SensorMemoryIsTrustedOnlyWithinWhatWasRead)
{
    InitDriver();
    // The header takes 8 of the 1,024 bytes read, so 1016 data bytes just fit (8 + 1016 = 1024)
    // and 1017 do not, although 1017 is below the stated maximum of 1018. A wrong mark, a wrong
    // type and a size of zero are refused too.
    const struct {
        uint16_t maxSize, magic, type, size;
        ResultCode result;
    } cases[] = {
        {8, 0x5053, 1, 10, ORX_ERROR_INVALID_SPECS},       // more than its maximum
        {1018, 0x5053, 1, 1017, ORX_ERROR_INVALID_SPECS},  // beyond the 1,024 bytes read
        {1018, 0x5053, 1, 1016, 0},
        {2000, 0x5053, 1, 10, ORX_ERROR_INVALID_SPECS},  // a maximum the sensor never writes
        {1018, 0x5054, 1, 10, ORX_ERROR_INVALID_SPECS},
        {1018, 0x5053, 2, 10, ORX_ERROR_INVALID_SPECS},
        {1018, 0x5053, 1, 0, ORX_ERROR_INVALID_SPECS},
    };
    for (const auto& c : cases) {
        // The header is written straight into the sensor's memory, past SetSensorMemoryContent,
        // which would not produce these combinations.
        const uint16_t header[4] = {c.maxSize, c.magic, c.type, c.size};
        std::memcpy(m_Sensor.localData.data(), header, sizeof(header));
        std::vector<uint8_t> read;
        EXPECT_EQ(m_Driver.GetSensorMemoryContent(read), c.result) << c.size << " " << c.maxSize;
        if (c.result == 0) {
            EXPECT_EQ(read.size(), c.size);
        }
    }
}

TEST_F(BrxTest, FixedValues)
{
    // No Init comes before these calls: the values are constants of the driver and need no sensor.
    int32_t value = 0;
    EXPECT_EQ(m_Driver.GetSensorWidth(value), 0u);
    EXPECT_EQ(value, 512);
    EXPECT_EQ(m_Driver.GetSensorHeight(value), 0u);
    EXPECT_EQ(value, 360);
    uint32_t colour = 0;
    EXPECT_EQ(m_Driver.GetLaserColor(colour), 0u);
    EXPECT_EQ(colour, 0x3741EFu);
}

TEST_F(BrxTest, TheCommunicationRestartReleasesTheSensorAndTheKit)
{
    InitDriver();
    ASSERT_NE(COrxScannerCombinaison_BRX::Existing(), nullptr);
    COrxScannerCombinaison_BRX::ReleaseProcessObject();
    EXPECT_EQ(COrxScannerCombinaison_BRX::Existing(), nullptr);
    EXPECT_EQ(m_Sensor.nReleases, 1);
    EXPECT_FALSE(m_Sensor.bConnected);
    // A later Init creates both anew and initialises the sensor again.
    CBRX next{sScannerServices{m_Clock, m_Settings, m_ServiceLevel}, sBRXServices{&m_Sensor, &m_Box}};
    ASSERT_EQ(next.Init(), 0u);
    // One connect belongs to InitDriver and one to this Init; the release in between is what
    // forced the second.
    EXPECT_EQ(m_Sensor.nConnects, 2);
    ASSERT_NE(COrxScannerCombinaison_BRX::Existing(), nullptr);
    EXPECT_NE(COrxScannerCombinaison_BRX::Existing()->ExistingKit(), nullptr);
}

}  // namespace

namespace {

// Answers No, having checked from another thread whether the driver's lock was free.
class cLockCheckingBox : public cRecordingMessageBox {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        // The try has to come from another thread: a recursive mutex can be locked again by the
        // thread that already holds it, so a try on the calling thread would succeed even with the
        // lock held.
        std::thread other([this] {
            if (pLock->try_lock()) {
                bLockWasFree = true;
                pLock->unlock();
            }
        });
        // The join comes before the flag is read and before Show returns, so the flag needs no
        // protection of its own.
        other.join();
        return cRecordingMessageBox::Show(text, caption, flags);
    }
    // Not owned. It must be set before the first question, since Show uses it without a null
    // check.
    std::recursive_mutex* pLock = nullptr;
    bool bLockWasFree = false;
};

class cLockExposingBRX : public CBRX {
public:
    using CBRX::CBRX;
    // Makes the driver's settings lock reachable for the test without changing how the driver uses
    // it.
    std::recursive_mutex& SettingsLock() { return m_csSettings; }
};

TEST_F(BrxTest, TheOperatorIsAskedWithoutTheDriversLock)
{
    cLockCheckingBox box;
    cLockExposingBRX driver{sScannerServices{m_Clock, m_Settings, m_ServiceLevel},
                            sBRXServices{&m_Sensor, &box}};
    // The box has to exist before the driver that takes its address, so the lock can only be
    // handed over afterwards, but still before Init asks.
    box.pLock = &driver.SettingsLock();
    m_Sensor.bNeverReady = true;
    EXPECT_EQ(driver.Init(), ORX_ERROR_BAD_ANSWER);
    ASSERT_EQ(box.questions.size(), 1u);
    EXPECT_TRUE(box.bLockWasFree);
}

}  // namespace
