// The service framework: installing and removing the unit, dispatching commands
// and controls, status reports outside the service manager.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/service/service_manager.h"
#include "service/nt_service.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/service/program_process.h"
#include "tests/service/recording_event_source.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

// The framework with every command recorded instead of carried out.
class RecordingService : public CNTService {
public:
    explicit RecordingService(std::shared_ptr<testsupport::EventEntries> events)
        : CNTService("KeltService", "Halvik Data Server NT Service", 3,
                     "Data Server for Halvik Portable CMMs",
                     std::make_unique<testsupport::RecordingEventSource>(std::move(events)))
    {
    }
    void ServiceMain(int, char**) override
    {
        calls.push_back(IsDebug() ? "ServiceMain debug" : "ServiceMain");
    }
    bool Run() override { return Record("Run"); }
    bool Install() override { return Record("Install"); }
    bool Uninstall() override { return Record("Uninstall"); }
    void ShowHelp() override { calls.push_back("ShowHelp"); }
    bool Stop() override { return Record("Stop"); }
    void OnUserDefinedRequest(uint32_t control) override
    {
        calls.push_back("User " + std::to_string(control));
    }

    bool Record(const char* call)
    {
        calls.push_back(call);
        return answer;
    }
    std::vector<std::string> calls;
    bool answer = false;
};

class NTServiceTest : public testing::Test {
protected:
    std::shared_ptr<testsupport::EventEntries> m_events = std::make_shared<testsupport::EventEntries>();
    testsupport::GlobalLogCapture m_log;
};

TEST_F(NTServiceTest, ProcessShellCommandCarriesOutTheCommand)
{
    struct Case {
        eServiceCommand command;
        const char* call;
        bool result;  // with the command's own answer false
    };
    const Case cases[] = {
        {SERVICE_COMMAND_RUN, "Run", false},
        {SERVICE_COMMAND_INSTALL, "Install", false},
        {SERVICE_COMMAND_UNINSTALL, "Uninstall", false},
        {SERVICE_COMMAND_STOP, "Stop", false},
        {SERVICE_COMMAND_DEBUG, "ServiceMain debug", true},
        {SERVICE_COMMAND_HELP, "ShowHelp", true},
        {SERVICE_COMMAND_IN_PROCESS, "ServiceMain", true},
    };
    for (const Case& c : cases) {
        RecordingService service(m_events);
        CNTServiceCommandLineInfo info;
        info.m_nShellCommand = c.command;
        EXPECT_EQ(service.ProcessShellCommand(info), c.result) << c.call;
        EXPECT_THAT(service.calls, ElementsAre(c.call));
        EXPECT_EQ(service.GetCommand(), c.command);
    }
    // A later command clears the debug flag of an earlier one.
    RecordingService service(m_events);
    CNTServiceCommandLineInfo info;
    info.m_nShellCommand = SERVICE_COMMAND_DEBUG;
    service.ProcessShellCommand(info);
    info.m_nShellCommand = SERVICE_COMMAND_IN_PROCESS;
    service.ProcessShellCommand(info);
    EXPECT_THAT(service.calls, ElementsAre("ServiceMain debug", "ServiceMain"));
}

TEST_F(NTServiceTest, OutsideTheServiceManagerNothingIsReported)
{
    RecordingService service(m_events);
    CNTServiceCommandLineInfo info;

    // In-process: no handler, the reports fail without touching anything.
    service.ProcessShellCommand(info);
    EXPECT_TRUE(service.RegisterCtrlHandler());
    EXPECT_FALSE(service.ReportStatusToSCM(platform::SERVICE_RUNNING, 0, 0, 1, 0));
    EXPECT_EQ(service.GetCurrentState(), platform::SERVICE_STOPPED);

    // Debug: the reports succeed without a call.
    info.m_nShellCommand = SERVICE_COMMAND_DEBUG;
    service.ProcessShellCommand(info);
    EXPECT_TRUE(service.RegisterCtrlHandler());
    EXPECT_TRUE(service.ReportStatusToSCM(platform::SERVICE_RUNNING, 0, 0, 1, 0));
    EXPECT_FALSE(service.HasStatusHandle());

    // Service mode in a process that systemd did not start: no handler.
    info.m_nShellCommand = SERVICE_COMMAND_RUN;
    service.ProcessShellCommand(info);
    EXPECT_FALSE(service.RegisterCtrlHandler());
    EXPECT_THAT(m_log.Lines(), ElementsAre("Error|RegisterCtrlHandler - RegisterServiceCtrlHandler -> 1083"));
}

TEST_F(NTServiceTest, ControlsReachTheirHandlersAndAreFollowedByAStatusReport)
{
    RecordingService service(m_events);
    service.OnServiceControl(128);
    service.OnServiceControl(platform::SERVICE_CONTROL_SHUTDOWN);
    service.OnServiceControl(platform::SERVICE_CONTROL_STOP);
    EXPECT_THAT(service.calls, ElementsAre("User 128"));
    EXPECT_THAT(m_events->Get(), ElementsAre("4 0x4000000B Halvik Data Server NT Service",
                                             "4 0x40000004 Halvik Data Server NT Service"));
    EXPECT_THAT(m_log.Lines(),
                ElementsAre("Error|m_hStatus is null", "Error|m_hStatus is null", "Error|m_hStatus is null"));
}

class InstallTest : public NTServiceTest {
protected:
    InstallTest() { setenv("KELT_SYSTEMD_UNIT_DIR", m_units.Path().c_str(), 1); }
    ~InstallTest() override { unsetenv("KELT_SYSTEMD_UNIT_DIR"); }

    testsupport::TempFolder m_units{"kelt-units"};
    fs::path m_unit = m_units.Path() / "KeltService.service";
};

TEST_F(InstallTest, InstallWritesTheUnitAndUninstallRemovesIt)
{
    CNTService service("KeltService", "Halvik Data Server NT Service", 3,
                       "Data Server for Halvik Portable CMMs",
                       std::make_unique<testsupport::RecordingEventSource>(m_events));
    service.SetProgramPath("/opt/kelt dir/kelt-service");
    ASSERT_TRUE(service.Install());
    const std::string unit = testsupport::ReadWholeFile(m_unit);
    EXPECT_THAT(unit, testing::HasSubstr("\nType=notify\n"));
    EXPECT_THAT(unit, testing::HasSubstr("\nExecStart=\"/opt/kelt dir/kelt-service\" -service\n"));
    EXPECT_THAT(unit, testing::HasSubstr("\nDescription=Data Server for Halvik Portable CMMs\n"));

    // Installing twice fails and changes nothing.
    EXPECT_FALSE(service.Install());
    EXPECT_EQ(testsupport::ReadWholeFile(m_unit), unit);

    ASSERT_TRUE(service.Uninstall());
    EXPECT_FALSE(fs::exists(m_unit));
    EXPECT_FALSE(service.Uninstall());

    EXPECT_THAT(m_log.Lines(),
                ElementsAre("Info|Service: KeltService was successfully installed",
                            "Error|Failed in call to CreateService in Create, GetLastError:1073",
                            "Error|Failed in call to CreateService in Install, GetLastError:1073",
                            "Info|Service: KeltService was successfully uninstalled",
                            "Error|Failed in call to OpenService in OpenService, GetLastError:1060",
                            "Error|Failed in call to OpenService in Uninstall, GetLastError:1060"));
    EXPECT_THAT(m_events->Get(),
                ElementsAre("4 0x40000002 Halvik Data Server NT Service",
                            "4 0x40000003 Halvik Data Server NT Service", "1 0xC0000008 1060"));
}

TEST_F(InstallTest, WithoutAUnitFolderNeitherCommandWorks)
{
    setenv("KELT_SYSTEMD_UNIT_DIR", (m_units.Path() / "missing").c_str(), 1);
    CNTService service("KeltService", "Halvik Data Server NT Service", 3, nullptr,
                       std::make_unique<testsupport::RecordingEventSource>(m_events));
    EXPECT_FALSE(service.Install());
    EXPECT_FALSE(service.Uninstall());
    EXPECT_THAT(m_log.Lines(), ElementsAre("Error|Failed in call to OpenSCManager in Open, GetLastError:3",
                                           "Error|Failed in call to open SCM in Install, GetLastError:3",
                                           "Error|Failed in call to open SCM in Uninstall, GetLastError:3"));
    EXPECT_THAT(m_events->Get(), ElementsAre("1 0xC0000007 3"));
    EXPECT_TRUE(fs::is_empty(m_units.Path()));
}

}  // namespace
