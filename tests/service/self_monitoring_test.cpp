// Self-monitoring in the service: its start and stop, and the samples clients push.
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include "monitoring/engine/smart_thread.h"
#include "service/self_monitoring.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/smart_fixture.h"
#include "tests/service/main_thread_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testing::HasSubstr;

// Covers self-monitoring from two sides. The first fixture prepares settings that let a start
// succeed; a test changes one of them before it builds the service object, then starts, inspects
// and closes it. The second fixture brings the monitoring thread up by hand, with an open session
// and one known indicator, and sends encoded samples through the client request path to see which
// are queued and which refused.
class ServiceSelfMonitoringTest : public testing::Test {
protected:
    ServiceSelfMonitoringTest()
    {
        settings.m_Directories.sSmdFiles = folder.Path().string();
        settings.m_General.sKeltInstallationGUID = "G";
        settings.m_SMART.dwExportationPeriod = 0;
        settings.m_SMART.dwPurgePeriod = 0;
        // An arbitrary level that the start test reads back from the thread, showing that the
        // settings reached it.
        settings.m_SMART.lLoggingLevel = 30;
    }

    testsupport::TempFolder folder{"kelt-smd"};
    CKeltSettings settings;
};

TEST_F(ServiceSelfMonitoringTest, TheStartOpensTheDatabaseAndRecordsTheEnvironment)
{
    cServiceSelfMonitoring monitoring(platform::SystemClock(), settings, "1.2.3.4");
    monitoring.Start();
    EXPECT_TRUE(monitoring.Thread().IsInitialized());
    EXPECT_EQ(monitoring.Thread().GetLoggingLevel(), 30);
    EXPECT_NE(monitoring.Thread().GetEnvironmentID(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "current.smd"));
    monitoring.Close();
}

TEST_F(ServiceSelfMonitoringTest, StorageSwitchedOffLeavesSelfMonitoringAsleep)
{
    settings.m_SMART.bStorageEnabled = false;
    cServiceSelfMonitoring monitoring(platform::SystemClock(), settings, "1.2.3.4");
    monitoring.Start();
    EXPECT_FALSE(monitoring.Thread().IsInitialized());
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "current.smd"));
    monitoring.Close();
}

TEST_F(ServiceSelfMonitoringTest, AFailedStartIsLoggedAndTheServiceGoesOn)
{
    // The installation identifier is the one setting removed here, and without it Init fails with
    // the code expected in the log.
    settings.m_General.sKeltInstallationGUID.clear();
    cServiceSelfMonitoring monitoring(platform::SystemClock(), settings, "1.2.3.4");
    testsupport::GlobalLogCapture log;
    monitoring.Start();
    EXPECT_THAT(log.Text(), HasSubstr("Error|SMARTThread.Init -> 0x25145e00"));
    EXPECT_FALSE(monitoring.Thread().IsInitialized());
    monitoring.Close();
}

// Request 5020 carries a whole sample: it is queued as the client sent it, and a
// sample that cannot be stored is answered with result 5 (bad argument).
class IndicatorRequestTest : public testsupport::MainThreadFixture {
protected:
    IndicatorRequestTest()
    {
        settings.m_Directories.sSmdFiles = folder.Path().string();
        settings.m_General.sKeltInstallationGUID = "G";
        settings.m_SMART.dwExportationPeriod = 0;
        settings.m_SMART.dwPurgePeriod = 0;
        EXPECT_EQ(monitoring.Init(nullptr), 0u);
        // A sample needs a definition of its indicator, so 70000 is inserted as enabled, and the
        // definitions are read afterwards to pick up the new row.
        monitoring.DB().Execute(
            "INSERT INTO SM_IndicatorDefinition (IndicatorID, LocalDBSamplingPeriod, Enabled, "
            "Type) VALUES (70000, 0, 1, 1)",
            {});
        monitoring.GetIndicatorDefinitions();
        EXPECT_EQ(monitoring.SelectArm(sSMARTArm{}, sSMARTComponentSet{}), 0u);
        EXPECT_EQ(monitoring.SelectEnvironment(), 0u);
        EXPECT_EQ(monitoring.StartSession(), 0u);
        smart = &monitoring;
        Start();
        Connect();  // the request needs a connected mover
    }
    // Closes while the temporary folder and the environment still exist: members are destroyed
    // only after this body, in reverse order of declaration.
    ~IndicatorRequestTest() override { monitoring.Close(); }

    // Returns the request's result code, or -1 unless exactly one result came, so a missing or
    // doubled answer cannot pass for 0 or 5.
    int32_t Push(const sSMARTIndicatorSample& sample)
    {
        const auto bytes = EncodeIndicatorSample(sample);
        // Drops earlier answers; otherwise a second push would find two results and return -1.
        api.Clear();
        Execute(Request(5020, std::vector<uint8_t>(bytes.begin(), bytes.end())));
        const auto results = Results(5020);
        return results.size() == 1 ? results[0].lResult : -1;
    }

    testsupport::TempFolder folder{"kelt-smd"};
    testsupport::FakeEnvironment environment;
    cSMARTThread monitoring{sSMARTThreadContext{clock, settings, environment, "1", true, false}};
};

TEST_F(IndicatorRequestTest, AClientsSampleIsQueuedWholeOrRefused)
{
    sSMARTIndicatorSample sample;
    sample.IndicatorID = 70000;
    sample.Parameter1 = 3;
    // The third number is the day of the week and the fourth the day: Tuesday 5 March 2024, 06:00,
    // with the end an hour later.
    sample.StartedOn = {2024, 3, 2, 5, 6, 0, 0, 0};
    sample.EndedOn = {2024, 3, 2, 5, 7, 0, 0, 0};
    sample.Value = 12.5;
    sample.ExtraData1 = 1.5;
    EXPECT_EQ(Push(sample), 0);
    // Works off the queued sample until none is left; only then can its value be looked up below.
    ASSERT_EQ(monitoring.ComputeSampleStack(true), ORX_ERROR_NO_MORE_ELEMENT);
    sSMARTIndicatorSample stored;
    ASSERT_TRUE(monitoring.GetCurrentValue(70000, 3, kNoParameter, stored));
    EXPECT_EQ(stored.StartedOn, sample.StartedOn);
    EXPECT_EQ(stored.EndedOn, sample.EndedOn);
    EXPECT_EQ(stored.Value, 12.5);
    EXPECT_EQ(stored.ExtraData1, 1.5);

    sSMARTIndicatorSample bad = sample;
    bad.Value = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Push(bad), 5);
    // Starts again from the good sample, so that the impossible day is the only fault and the
    // infinity is gone.
    bad = sample;
    bad.EndedOn.wDay = 32;
    EXPECT_EQ(Push(bad), 5);
    // The good sample was already taken off the stack, so zero shows that neither refused one was
    // queued.
    EXPECT_EQ(monitoring.GetSampleStackCount(), 0u);
}

}  // namespace
