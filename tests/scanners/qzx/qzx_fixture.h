#pragma once
// A QZx driver over the camera library stand-in with a simulated camera, on a
// fresh root (registry, profiles, Temp folder), loopback addresses only. The
// worker's steps run on the test thread (RunStep) unless a test starts the thread.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/log/logging_level.h"
#include "foundation/operator/ui_services.h"
#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "scanners/qzx/qzx.h"
#include "scanners/qzx/qzx_description.h"
#include "scanners/settings/profile_qzx.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/qzx/simulated_qz_camera.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_translations.h"
#include "tests/support/wait_for.h"
#include "vendorlibs/qzx/qz_standin.h"

// Counts the notices a driver shows.
class cCountingMessageBox : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string&, uint32_t) override
    {
        texts.push_back(text);
        return 1;
    }
    std::vector<std::string> texts;
};

using testsupport::WaitFor;

// A driver whose settings lock a test can try.
class cOpenQZx : public CQZx {
public:
    using CQZx::CQZx;
    std::recursive_mutex& SettingsLock() { return m_csSettings; }
};

class QZxTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("KELT_ROOT", m_Root.Path().c_str(), 1);
        KeltSettings.m_Directories.sScanningProfiles =
            platform::FromNativePath(m_Root.Path() / "ScanningProfiles");
        testsupport::LoadTestTranslations(
            {10003, 10116, 10176, 10180, 10181, 11005, 30044, 30045, 30046, 30047, 30048, 30061, 30062, 30064,
             30073, 30110, 30111, 30132, 30136},
            "qzx.trans");
        // The stored profiles with their defaults, as the service start makes them.
        ASSERT_EQ(m_Settings.CreateDefault(), 0u);
        ASSERT_EQ(m_Settings.ReadMoverScanner(0, 12), 0u);
        MoverScanner().sCommunication_IPAddress = "127.0.0.1";
        MoverScanner().wCommunication_Port = 4040;
        MoverScanner().dwDisplayMode = 0;
        qzstandin::Reset();
        qzstandin::AttachCamera(&m_Camera);
    }
    void TearDown() override
    {
        if (m_pDriver != nullptr && qzstandin::IsInitialized() && m_pDriver->HasEnded())
            m_pDriver->OnUninitialize();
        m_pDriver.reset();
        qzstandin::AttachCamera(nullptr);
        qzstandin::Reset();
    }

    cMoverScanner& MoverScanner() { return *m_Settings.GetMoverScanner(); }
    cScannerQzx& Profile() { return dynamic_cast<cScannerQzx&>(m_Settings.GetScanner()); }
    std::filesystem::path TempFolder() const { return m_Root.Path() / "Temp"; }

    CQZx& MakeDriver(int32_t generation = 4, platform::Clock* clock = nullptr)
    {
        sQZxOptions options;
        options.tempFolder = TempFolder();
        options.isWireless = [this] { return m_bWireless; };
        options.messageBox = &m_MessageBox;
        platform::Clock& used = clock != nullptr ? *clock : platform::SystemClock();
        m_pDriver = std::make_unique<cOpenQZx>(sScannerServices{used, m_Settings, m_ServiceLevel}, generation,
                                               std::move(options));
        return *m_pDriver;
    }
    // The worker's first steps on the test thread: the library started, then
    // steps until the status is `wanted` (at most `steps` passes).
    bool StepUntil(uint32_t wanted, int steps = 5)
    {
        for (int i = 0; i < steps && m_pDriver->GetStatus() != wanted; ++i) {
            qzstandin::RefreshConnection();
            m_pDriver->RunStep(false);
        }
        return m_pDriver->GetStatus() == wanted;
    }
    // A driver whose camera is set up (status 4). On another clock than the
    // system's, the waits for the camera would not wait: a first set-up on the
    // system clock leaves the correction tables on disk, so that the second one
    // needs no load from the camera's flash.
    CQZx& ConnectedDriver(int32_t generation = 4, platform::Clock* clock = nullptr)
    {
        if (clock != nullptr) {
            ConnectedDriver(generation);
            m_pDriver->OnUninitialize();
            m_pDriver.reset();
        }
        CQZx& driver = MakeDriver(generation, clock);
        EXPECT_TRUE(driver.OnInitialize());
        driver.SetScannerStatus(QZX_STATUS_WAITING_FOR_CAMERA);
        EXPECT_TRUE(StepUntil(QZX_STATUS_RUNNING)) << m_Log.Text();
        qzstandin::ClearCalls();
        return driver;
    }
    bool Logged(const std::string& text) const { return m_Log.Text().find(text) != std::string::npos; }
    static bool Called(const std::string& call)
    {
        for (const std::string& c : qzstandin::Calls())
            if (c == call) return true;
        return false;
    }
    static int CountCalls(const std::string& prefix)
    {
        int n = 0;
        for (const std::string& c : qzstandin::Calls()) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    testsupport::TempFolder m_Root{"kelt-qzx"};
    testsupport::GlobalLogCapture m_Log;
    cLoggingLevel m_ServiceLevel;
    cScanningSettings m_Settings;
    cSimulatedQZCamera m_Camera;
    cCountingMessageBox m_MessageBox;
    bool m_bWireless = false;
    std::unique_ptr<cOpenQZx> m_pDriver;
};
