// The worker thread's steps, the connection and the temperature watch.

#include "tests/scanners/qzx/qzx_fixture.h"

namespace {

using WorkerTest = QZxTest;

// Takes the worker through its states, mostly by calling RunStep() on the test thread, and through
// Init() and the real thread where starting, ending or a second start matters. A step acts on the
// connection as last refreshed, so RefreshConnection() comes before a step that should notice a
// change. Results are read from the driver's status and texts, the recorded library calls and the
// log. Tests that start the thread wait for a status or its end before they check anything the
// worker does.
TEST_F(WorkerTest, DisconnectedCameraKeepsTheWorkerWaiting)
{
    m_Camera.SetReachable(false);
    CQZx& driver = MakeDriver();
    ASSERT_TRUE(driver.OnInitialize());
    driver.SetScannerStatus(QZX_STATUS_WAITING_FOR_CAMERA);
    EXPECT_FALSE(StepUntil(QZX_STATUS_SETTING_CAMERA, 3));
    EXPECT_EQ(driver.GetStatus(), QZX_STATUS_WAITING_FOR_CAMERA);
}

TEST_F(WorkerTest, ConnectedCameraIsSetUpAndRuns)
{
    CQZx& driver = MakeDriver();
    ASSERT_TRUE(driver.OnInitialize());
    driver.SetScannerStatus(QZX_STATUS_WAITING_FOR_CAMERA);
    qzstandin::RefreshConnection();
    // One step makes one change of state: this one notices the connection, and the next runs the
    // set-up.
    driver.RunStep(false);
    EXPECT_EQ(driver.GetStatus(), QZX_STATUS_SETTING_CAMERA);
    driver.RunStep(false);
    EXPECT_EQ(driver.GetStatus(), QZX_STATUS_RUNNING) << m_Log.Text();
    EXPECT_FALSE(driver.IsFirstConnection());
}

TEST_F(WorkerTest, LostConnectionClearsTheStartedFlagAndWaitsAgain)
{
    CQZx& driver = ConnectedDriver();
    // Plays the library's message that the camera has started. The callback is static and gets no
    // pointer here, yet it must reach the driver in use.
    CQZx::CB_StatusMsg(nullptr, nullptr, kQZStatusStarted);
    ASSERT_TRUE(driver.m_bCameraStarted);
    m_Camera.SetReachable(false);
    qzstandin::RefreshConnection();
    driver.RunStep(false);
    EXPECT_FALSE(driver.m_bCameraStarted);
    EXPECT_EQ(driver.GetStatus(), QZX_STATUS_WAITING_FOR_CAMERA);
    // Reconnected: set up again, without the first-connection part.
    m_Camera.SetReachable(true);
    qzstandin::ClearCalls();
    EXPECT_TRUE(StepUntil(QZX_STATUS_RUNNING));
    EXPECT_FALSE(Called("QZ_API_GetSystemInfo()"));
}

TEST_F(WorkerTest, WrongProductIdStopsTheThread)
{
    m_Camera.SetSystemInfo({1, 2, 3, 4, 5}, "v1.3.3.0", "HW", 5);
    CQZx& driver = MakeDriver(4);
    // Success here says nothing about the camera: product 5 is refused later, on the worker, which
    // then ends by itself and shuts the library down. Close() still succeeds afterwards.
    ASSERT_EQ(driver.Init(), 0u);
    ASSERT_TRUE(WaitFor([&] { return driver.HasEnded(); })) << m_Log.Text();
    EXPECT_EQ(driver.GetStatus(), QZX_STATUS_ENDED);
    EXPECT_FALSE(qzstandin::IsInitialized());
    EXPECT_EQ(driver.Close(), 0u);
}

struct sTemperatureCase {
    int32_t pid;
    float temperature;
    bool reported;
};

class TemperatureTest : public QZxTest, public testing::WithParamInterface<sTemperatureCase> {};

TEST_P(TemperatureTest, OverTemperatureIsReportedOnceAboveTheLimitOnlyForProductId4)
{
    const sTemperatureCase c = GetParam();
    m_Camera.SetSystemInfo({1, 2, 3, 4, 5}, "v1.3.3.0", "HW", c.pid);
    m_Camera.SetTemperature(c.temperature);
    CQZx& driver = ConnectedDriver(c.pid);
    // Starts from the capture mode so that a switch to the over-temperature mode shows.
    driver.SetScannerMode(SCANNER_MODE_CAPTURE);
    qzstandin::RefreshConnection();
    driver.RunStep(false);
    // The second step meets the same temperature and must not report it again.
    driver.RunStep(false);
    EXPECT_EQ(driver.GetScannerMode() == SCANNER_MODE_OVER_TEMPERATURE, c.reported);
    const std::string fatal = "Fatal|CQZx::Run - System is over maximum operating temperature (45.0°C)";
    int reports = 0;
    for (const std::string& line : m_Log.Lines()) reports += line == fatal ? 1 : 0;
    EXPECT_EQ(reports, c.reported ? 1 : 0) << m_Log.Text();
    std::string warning;
    EXPECT_EQ(driver.GetWarningText(warning), c.reported);
    if (c.reported) {
        EXPECT_EQ(warning, "T30136");
    }
}

// The limit itself, 66.0, still passes and 66.1 does not. Product 3 is not reported even at 80.
INSTANTIATE_TEST_SUITE_P(Limits, TemperatureTest,
                         testing::Values(sTemperatureCase{4, 66.0f, false}, sTemperatureCase{4, 66.1f, true},
                                         sTemperatureCase{3, 80.0f, false}));

TEST_F(WorkerTest, LibraryVersionMismatchIsWarnedAndUsed)
{
    // The matching version has to come first: the captured log is kept over both passes, so a
    // warning logged for the other version would still be found.
    for (const auto& [version, warned] :
         {std::pair<std::string, bool>{"3.2.0.36", false}, {"3.2.0.37", true}}) {
        qzstandin::SetApiVersion(version);
        CQZx& driver = MakeDriver();
        EXPECT_TRUE(driver.OnInitialize());
        EXPECT_EQ(Logged("API header version doesn't match API DLL version"), warned) << version;
        EXPECT_EQ(qzx::GetText(driver.Description(), qzx::kLibraryVersionOffset), version);
        driver.OnUninitialize();
    }
}

TEST_F(WorkerTest, EmptyAddressAndPortTakeTheDefaultsWhichAreOnlyStored)
{
    MoverScanner().sCommunication_IPAddress = "";
    MoverScanner().wCommunication_Port = 0;
    CQZx& driver = MakeDriver();
    ASSERT_TRUE(driver.OnInitialize());
    EXPECT_STREQ(driver.CameraRecord().IPAddress, "192.168.178.200");
    EXPECT_EQ(driver.CameraRecord().Port, 40);
    EXPECT_STREQ(driver.CameraRecord().ConnectionName, "halvikcam");
    EXPECT_TRUE(Called("QZ_API_StartCameraConnectionManagement(192.168.178.200:40)"));
}

TEST_F(WorkerTest, CameraAddressThatIsNoDottedIPv4IsRefused)
{
    // These have a trailing letter, a part too few or too many, a value above 255, a part of four
    // digits, letters for numbers, or an empty part.
    for (const std::string address : {"127.0.0.1x", "1.2.3", "1.2.3.256", "1111.2.3.4", "001.002.003.0045",
                                      "a.b.c.d", "1..2.3", "127.000.000.001.1"}) {
        MoverScanner().sCommunication_IPAddress = address;
        CQZx& driver = MakeDriver();
        EXPECT_FALSE(driver.OnInitialize()) << address;
        EXPECT_EQ(driver.CameraRecord().IPAddress[0], '\0') << address;
    }
    // Leading zeros are accepted as long as a part has no more than three digits.
    for (const std::string address : {"127.0.0.1", "127.000.000.001"})
        EXPECT_TRUE(CQZx::IsCameraAddress(address));
}

TEST_F(WorkerTest, WorkerStartFailureIsVisible)
{
    qzstandin::FailCall("QZ_API_Init", -1000);
    CQZx& driver = MakeDriver();
    ASSERT_EQ(driver.Init(), 0u);
    // The failure happens on the worker, after Init() has returned 0, so it has to show in the
    // status and the texts.
    ASSERT_TRUE(WaitFor([&] { return driver.HasEnded(); }));
    EXPECT_EQ(driver.GetStatus(), QZX_STATUS_ENDED);
    std::string warning;
    ASSERT_TRUE(driver.GetWarningText(warning));
    // Made of the call, its code and the text that GetSRErrorText() gives for -1000.
    EXPECT_EQ(warning, "QZ_API_Init -> -1000 (API is still initialized)");
    EXPECT_EQ(driver.GetStatusText(), "T30061: T30044");
    EXPECT_EQ(driver.Close(), 0u);
}

TEST_F(WorkerTest, SecondInitWhileTheThreadRunsChangesNothing)
{
    CQZx& driver = MakeDriver();
    ASSERT_EQ(driver.Init(), 0u);
    ASSERT_TRUE(WaitFor([&] { return driver.GetStatus() == QZX_STATUS_RUNNING; })) << m_Log.Text();
    EXPECT_EQ(driver.Init(), 0u);
    EXPECT_EQ(driver.GetStatus(), QZX_STATUS_RUNNING);
    // A second start of the worker would show as another call here.
    EXPECT_EQ(CountCalls("QZ_API_Init"), 1);
    EXPECT_EQ(driver.Close(), 0u);
    EXPECT_EQ(driver.GetStatus(), QZX_STATUS_ENDED);
    EXPECT_FALSE(qzstandin::IsInitialized());
}

TEST_F(WorkerTest, ApplySettingsWithoutACameraFailsAfterTheNotice)
{
    CQZx& driver = MakeDriver();
    // Sets the status by hand, without starting the library; its value, 2, is what the notice
    // prints.
    driver.SetScannerStatus(QZX_STATUS_WAITING_FOR_CAMERA);
    EXPECT_EQ(driver.ApplySettings(), 0x25145E00u);
    ASSERT_EQ(m_MessageBox.texts.size(), 1u);
    EXPECT_EQ(m_MessageBox.texts[0],
              "Settings can't be applied if thread is not running, m_ScannerStatus = 2");
}

TEST_F(WorkerTest, ApplySettingsRunsTheSetUpAgainWithoutItsFirstPart)
{
    CQZx& driver = ConnectedDriver();
    EXPECT_EQ(driver.ApplySettings(), 0u);
    // ApplySettings() puts the status back, and the set-up itself runs in a later step.
    EXPECT_EQ(driver.GetStatus(), QZX_STATUS_SETTING_CAMERA);
    EXPECT_TRUE(StepUntil(QZX_STATUS_RUNNING));
    EXPECT_FALSE(Called("QZ_API_GetSystemInfo()"));
    EXPECT_TRUE(Called("QZ_API_GetSysParExt()"));
}

TEST_F(WorkerTest, StopWhileConnectedStopsTheLasersAndEndsTheLoop)
{
    CQZx& driver = ConnectedDriver();
    // The argument asks the step to stop, and the returned true ends the worker's loop.
    EXPECT_TRUE(driver.RunStep(true));
    EXPECT_EQ(driver.GetStatus(), QZX_STATUS_STOPPING);
    EXPECT_TRUE(Called("QZ_API_SetLaser(1, 0)"));
    EXPECT_TRUE(Called("QZ_API_SetSpotLaser(1, 0)"));
}

TEST(QZxErrorTexts, EveryGroupAndItsEnds)
{
    // Each group is tried at its first and last code and just past it: -1053 has a text, -1054 has
    // none. A code without a text gives an empty string.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "No error"},
        {1, "string was found"},
        {7, "connection to the camera established"},
        {8, ""},
        {-1, "camera descriptor is a nullpointer"},
        {-10, "file is not a qzcam update file"},
        {-11, ""},
        {-1000, "API is still initialized"},
        {-1006, "camera is not connected"},
        {-1053, "Function not available for this sensor type"},
        {-1054, ""},
        {-10000, "Module Order: Name not found!"},
        {-10013, "Module: CMOS Setup, ROI  Exceeds Sensor Size"},
        {-10014, "Module: CMOS Setup, Gain Exceeds Limits 0..15"},
        {-10015, ""},
        {-999, ""},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(CQZx::GetSRErrorText(code), text) << code;
}

}  // namespace
