// The QZ camera library stand-in with a simulated camera behind it.

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "sim/qzx/simulated_qz_camera.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "vendorlibs/qzx/qz_standin.h"

namespace {

// These are atomic because the library calls back on its own thread while the test thread reads
// them.
std::atomic<int> g_statusCount{0};
std::atomic<uint32_t> g_lastStatus{0};
std::atomic<bool> g_onCallerThread{false};
std::thread::id g_caller;
std::atomic<int> g_points{0};

// The count is raised last, so a test that has waited for it also sees the status and the thread
// flag of that message.
int32_t OnStatus(void*, void*, uint32_t id)
{
    g_lastStatus = id;
    g_onCallerThread = std::this_thread::get_id() == g_caller;
    ++g_statusCount;
    return 0;
}

// Adds up points over all frames, so tests compare totals and not the size of one frame.
int32_t OnPoints(void*, uint32_t count, void*, const float*, sQZFrameInfo* info)
{
    g_points += static_cast<int>(count);
    return info != nullptr ? 0 : -1;
}

// The frame information of the last point frame seen.
struct sSeen {
    static int32_t Points(void*, uint32_t, void*, const float*, sQZFrameInfo* info)
    {
        last = *info;
        return 0;
    }
    // Not atomic, so tests read it only after WaitDelivered.
    static inline sQZFrameInfo last{};
};

using testsupport::WaitFor;

// Gives each test an initialised library with a simulated camera attached and both callbacks
// registered. Library state and counters are global, so they are reset here and must not be relied
// on across tests.
class QZApiTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears the call log and injected failures before the library is initialised, so the log
        // begins with the two calls made below.
        qzstandin::Reset();
        qzstandin::AttachCamera(&m_Camera);
        g_caller = std::this_thread::get_id();
        g_statusCount = 0;
        g_points = 0;
        ASSERT_EQ(QZ_API_Init(&OnStatus), 0);
        // The cast hides the callback's real signature from the compiler, so the function must
        // match what the library passes for this kind of callback.
        ASSERT_EQ(QZ_API_RegisterUserCB(kQZCallbackPoints, kQZCallbackPointsFlags,
                                        reinterpret_cast<QZUserCallback>(&OnPoints)),
                  0);
    }
    void TearDown() override
    {
        // Stops the callbacks first and detaches the camera next, because the library holds a
        // pointer to a member of this fixture that is about to be destroyed.
        QZ_API_Exit();
        qzstandin::AttachCamera(nullptr);
        qzstandin::Reset();
    }

    cSimulatedQZCamera m_Camera;
    sQZCameraRecord m_Record;
};

TEST_F(QZApiTest, WithoutACameraCallsFailAsNotConnected)
{
    qzstandin::AttachCamera(nullptr);
    sQZSystemInfo info{};
    EXPECT_EQ(QZ_API_GetSystemInfo(&m_Record, &info), QZ_ERR_NOT_CONNECTED);
    EXPECT_EQ(QZ_API_StartCam(&m_Record), QZ_ERR_NOT_CONNECTED);
    EXPECT_EQ(QZ_API_GetSysParExt(&m_Record), nullptr);
}

TEST_F(QZApiTest, InjectedFailureLastsItsCount)
{
    // The count of 1 makes only the next call fail. Both calls appear in the log, the failed one
    // included, which gives four entries. Another library call in SetUp would shift these numbers.
    qzstandin::FailCall("QZ_API_SetFramerate", -1052, 1);
    EXPECT_EQ(QZ_API_SetFramerate(&m_Record, 44.0f), -1052);
    EXPECT_EQ(QZ_API_SetFramerate(&m_Record, 44.0f), 0);
    const std::vector<std::string> calls = qzstandin::Calls();
    ASSERT_EQ(calls.size(), 4u);  // Init, RegisterUserCB, then the two calls
    EXPECT_EQ(calls[3], "QZ_API_SetFramerate(44)");
}

TEST_F(QZApiTest, StatusMessagesComeFromTheLibrarysThreadAndStopWithExit)
{
    ASSERT_EQ(QZ_API_SetOperationMode(&m_Record, 2), 0);
    ASSERT_EQ(QZ_API_StartCam(&m_Record), 0);
    // The message arrives from another thread, so the test has to wait for it instead of checking
    // right after the start.
    ASSERT_TRUE(WaitFor([] { return g_statusCount == 1; }));
    EXPECT_EQ(g_lastStatus, kQZStatusStarted);
    EXPECT_FALSE(g_onCallerThread);
    ASSERT_TRUE(m_Camera.Trigger());
    qzstandin::WaitDelivered();
    EXPECT_EQ(g_points, 64);
    ASSERT_EQ(QZ_API_Exit(), 0);
    // The camera still accepts a trigger after the exit, but its frame must no longer reach the
    // callback, so the total stays at 64.
    EXPECT_TRUE(m_Camera.Trigger());
    qzstandin::WaitDelivered();
    EXPECT_EQ(g_points, 64);
    EXPECT_FALSE(qzstandin::IsInitialized());
}

TEST_F(QZApiTest, ConnectionManagementKeepsTheRecordCurrentWithoutConnectingAnywhere)
{
    std::strcpy(m_Record.IPAddress, "127.0.0.1");
    m_Record.Port = 4040;
    m_Record.ConnectionFlag = 7;
    // Clearing the flag from 7 to 0 is the visible trace that the callback ran. It is checked
    // without waiting, so the first call must happen before the start function returns.
    m_Record.ConnectionCallback = [](sQZCameraRecord* record) -> int32_t {
        record->ConnectionFlag = 0;
        return 0;
    };
    m_Camera.SetTemperature(51.5f);
    ASSERT_EQ(QZ_API_StartCameraConnectionManagement(&m_Record), 0);
    EXPECT_EQ(m_Record.ConnectionState, kQZConnected);
    EXPECT_EQ(m_Record.Temperature, 51.5f);
    EXPECT_EQ(m_Record.ConnectionFlag, 0);
    EXPECT_EQ(qzstandin::Calls().back(), "QZ_API_StartCameraConnectionManagement(127.0.0.1:4040)");
    m_Camera.SetReachable(false);
    // Later changes are written to the record in the background, hence the wait. Management is
    // then stopped while the record still exists.
    ASSERT_TRUE(WaitFor([&] { return m_Record.ConnectionState == kQZDisconnected; }));
    ASSERT_EQ(QZ_API_StopCameraConnectionManagement(&m_Record), 0);
}

TEST_F(QZApiTest, TableFilesCarryTheirIdentificationText)
{
    testsupport::TempFolder folder{"kelt-qzapi"};
    const std::string path = (folder.Path() / "t.lut").string();
    ASSERT_EQ(QZ_API_WriteLUTtoFile(&m_Record, path.c_str(), "LUT 42"), 0);
    // The caller supplies this buffer for the identification text, so it must have the size the
    // library expects.
    char info[kQZLutInfoSize] = {};
    ASSERT_EQ(QZ_API_WriteFileToLUT(&m_Record, path.c_str(), info), 0);
    EXPECT_STREQ(info, "LUT 42");
    EXPECT_EQ(qzstandin::LoadedTableInfo(qzapi::eQZTable::Lut), "LUT 42");
    EXPECT_EQ(QZ_API_WriteFileToCrLUT(&m_Record, (folder.Path() / "none.clut").c_str(), info),
              QZ_ERR_NO_FILE);
}

TEST_F(QZApiTest, FlashLoadIsSignalledAndCanBeSuppressed)
{
    m_Camera.SetFlashTableInfo(qzapi::eQZTable::CrLut, "CrLUT flash 9");
    ASSERT_EQ(QZ_API_LoadCrLutFromCameraFlash(&m_Record), 0);
    ASSERT_TRUE(WaitFor([] { return g_statusCount == 1; }));
    EXPECT_EQ(g_lastStatus, kQZStatusCrLutLoaded);
    EXPECT_EQ(qzstandin::LoadedTableInfo(qzapi::eQZTable::CrLut), "CrLUT flash 9");
    qzstandin::SuppressStatus(kQZStatusLutLoaded);
    ASSERT_EQ(QZ_API_LoadLutFromCameraFlash(&m_Record), 0);
    // Waiting for a count cannot show that a message stays away. Here everything pending is
    // delivered first, and a count still at 1 proves that none was sent, although the load itself
    // succeeded.
    qzstandin::WaitDelivered();
    EXPECT_EQ(g_statusCount, 1);
}

TEST_F(QZApiTest, TriggersNumberTheFramesWithTheirDelays)
{
    // Replaces the fixture's points callback with the one that keeps the frame information.
    ASSERT_EQ(QZ_API_RegisterUserCB(kQZCallbackPoints, kQZCallbackPointsFlags,
                                    reinterpret_cast<QZUserCallback>(&sSeen::Points)),
              0);
    m_Camera.SetTriggerPeriodUs(8000.0f);
    ASSERT_EQ(QZ_API_SetOperationMode(&m_Record, 1), 0);
    ASSERT_EQ(QZ_API_StartCam(&m_Record), 0);
    m_Camera.Trigger();
    m_Camera.Trigger();
    qzstandin::WaitDelivered();
    // Delivery is complete, so this is the second frame: trigger number 2, one period of 8000
    // microseconds after the first.
    EXPECT_EQ(sSeen::last.TriggerNumber[0], 2);
    EXPECT_EQ(sSeen::last.TriggerNumber[1], 0);
    EXPECT_EQ(sSeen::last.DelaySinceLastTrigger[0], 8000.0f);
    m_Camera.SetProvidesTriggerCounter(false);
    m_Camera.Trigger();
    qzstandin::WaitDelivered();
    // Without a trigger counter the frame still arrives, but its number is 0.
    EXPECT_EQ(sSeen::last.TriggerNumber[0], 0);
}

}  // namespace
