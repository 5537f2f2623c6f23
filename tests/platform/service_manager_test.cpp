// The service manager on systemd: unit files, the control dispatcher and the
// status reports.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/event.h"
#include "platform/service/service_manager.h"
#include "platform/win32_error.h"
#include "tests/support/notify_socket.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using testsupport::ScopedEnv;

// Gives an empty string when the file cannot be opened, so a missing unit shows up as a difference
// from the expected text.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A complete definition in which only the program varies. The second field ends up in the unit's
// heading comment and the third in its Description line.
ServiceDefinition KeltUnit(fs::path program)
{
    return {"KeltService",
            "Halvik Data Server NT Service",
            "Data Server for Halvik Portable CMMs",
            std::move(program),
            {"-service"}};
}

TEST(ServiceUnitText, HoldsTheDescriptionTypeNotifyAndTheQuotedCommand)
{
    EXPECT_EQ(ServiceUnitText(KeltUnit("/opt/kelt/kelt-service")),
              "# Halvik Data Server NT Service\n"
              "[Unit]\n"
              "Description=Data Server for Halvik Portable CMMs\n"
              "\n"
              "[Service]\n"
              "Type=notify\n"
              "ExecStart=\"/opt/kelt/kelt-service\" -service\n"
              "\n"
              "[Install]\n"
              "WantedBy=multi-user.target\n");
}

TEST(ServiceUnitText, QuotesWhatSystemdWouldOtherwiseSplitOrExpand)
{
    // One program path and one argument, with the whole ExecStart line they must give.
    struct Case {
        const char* program;
        const char* argument;
        const char* execStart;
    };
    // Inside the quotes a quote or backslash gets a backslash before it. A percent sign or a
    // dollar sign is doubled, because systemd expands both: /opt/100% becomes /opt/100%%. The
    // program is quoted in each case, an argument only where it needs it, as "two words" does and
    // -service does not.
    const Case cases[] = {
        {"/opt/my kelt/kelt-service", "-service", "ExecStart=\"/opt/my kelt/kelt-service\" -service"},
        {"/opt/a\"b/kelt", "-service", "ExecStart=\"/opt/a\\\"b/kelt\" -service"},
        {"/opt/a\\b/kelt", "-service", "ExecStart=\"/opt/a\\\\b/kelt\" -service"},
        {"/opt/100%/kelt", "-service", "ExecStart=\"/opt/100%%/kelt\" -service"},
        {"/opt/$HOME/kelt", "-service", "ExecStart=\"/opt/$$HOME/kelt\" -service"},
        {"/opt/kelt", "two words", "ExecStart=\"/opt/kelt\" \"two words\""},
    };
    for (const Case& c : cases) {
        ServiceDefinition unit = KeltUnit(c.program);
        unit.arguments = {c.argument};
        const auto text = ServiceUnitText(unit);
        ASSERT_TRUE(text) << c.program;
        // The newline is part of the search, so that extra text after the expected command does
        // not pass.
        EXPECT_NE(text->find(std::string(c.execStart) + "\n"), std::string::npos) << *text;
    }
}

TEST(ServiceUnitText, RefusesControlCharactersAndRelativePaths)
{
    // A line break in the path would end the ExecStart line and let the rest be read as unit lines
    // of its own. The last path has no control character and is refused for being relative.
    const fs::path programs[] = {"/opt/kelt\n[Service]\nExecStartPre=/bin/sh", "/opt/ke\tlt", "kelt-service"};
    for (const fs::path& program : programs) {
        // Cleared each time, so that the code read below must come from this call and not from the
        // one before.
        SetLastError(0);
        EXPECT_FALSE(ServiceUnitText(KeltUnit(program))) << program;
        EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    }
    ServiceDefinition unit = KeltUnit("/opt/kelt");
    // The program is valid here, so the refusal can only come from the line break in the
    // description.
    unit.description = "two\nlines";
    EXPECT_FALSE(ServiceUnitText(unit));
}

// Points the service manager at a temporary folder for the length of one test. The order of the
// members matters: the variable and the unit path are both built from the folder, and the folder
// is destroyed after them.
class ServiceUnitFolderTest : public testing::Test {
protected:
    testsupport::TempFolder m_folder{"kelt-units"};
    ScopedEnv m_env{"KELT_SYSTEMD_UNIT_DIR", m_folder.Path().string()};
    fs::path m_unit = m_folder.Path() / "KeltService.service";
};

TEST_F(ServiceUnitFolderTest, CreateWritesTheUnitOnceAndDeleteRemovesIt)
{
    EXPECT_EQ(ServiceUnitPath("KeltService"), m_unit);
    ASSERT_TRUE(OpenServiceManager());
    ASSERT_TRUE(CreateService(KeltUnit("/opt/kelt/kelt-service")));
    EXPECT_EQ(ReadFile(m_unit), *ServiceUnitText(KeltUnit("/opt/kelt/kelt-service")));
    struct stat info {};
    ASSERT_EQ(stat(m_unit.c_str(), &info), 0);
    // The mask drops the file type bits. The unit must be readable by everyone but writable only
    // by its owner.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_TRUE(OpenService("KeltService"));

    // A second install fails and leaves the first unit as it was.
    EXPECT_FALSE(CreateService(KeltUnit("/other/program")));
    EXPECT_EQ(GetLastError(), kErrorServiceExists);
    EXPECT_EQ(ReadFile(m_unit), *ServiceUnitText(KeltUnit("/opt/kelt/kelt-service")));
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), fs::directory_iterator()), 1);

    ASSERT_TRUE(DeleteService("KeltService"));
    EXPECT_FALSE(fs::exists(m_unit));
    // Deleting again reports the missing service instead of succeeding quietly.
    EXPECT_FALSE(DeleteService("KeltService"));
    EXPECT_EQ(GetLastError(), kErrorServiceDoesNotExist);
    EXPECT_FALSE(OpenService("KeltService"));
    EXPECT_EQ(GetLastError(), kErrorServiceDoesNotExist);
}

TEST_F(ServiceUnitFolderTest, NamesThatAreNoPlainUnitNamesAreRefused)
{
    // Empty, climbing out of the folder, with a separator, and with a space. Creating and deleting
    // must both give the invalid name error, so deleting checks the name before it reports that no
    // such service exists.
    for (const char* name : {"", "../KeltService", "Kelt/Service", "Kelt Service"}) {
        ServiceDefinition unit = KeltUnit("/opt/kelt");
        unit.serviceName = name;
        EXPECT_FALSE(CreateService(unit)) << name;
        EXPECT_EQ(GetLastError(), kErrorInvalidName) << name;
        EXPECT_FALSE(DeleteService(name)) << name;
        EXPECT_EQ(GetLastError(), kErrorInvalidName) << name;
    }
    EXPECT_TRUE(fs::is_empty(m_folder.Path()));
}

TEST(ServiceManager, AMissingUnitFolderCannotBeOpened)
{
    testsupport::TempFolder folder("kelt-units");
    // One path does not exist and the other is a regular file; both must give the same path error.
    for (const fs::path& missing : {folder.Path() / "none", folder.Path() / "file"}) {
        // The temporary stream is closed at the end of this statement, so the file is there before
        // the manager looks at it.
        std::ofstream(folder.Path() / "file") << "x";
        ScopedEnv env("KELT_SYSTEMD_UNIT_DIR", missing.string());
        EXPECT_FALSE(OpenServiceManager()) << missing;
        EXPECT_EQ(GetLastError(), kErrorPathNotFound);
    }
}

TEST(ServiceManager, TheDefaultUnitFolderIsTheSystemOne)
{
    // An empty variable counts as not set, so the default folder applies.
    ScopedEnv env("KELT_SYSTEMD_UNIT_DIR", "");
    EXPECT_EQ(ServiceUnitFolder(), "/etc/systemd/system");
}

TEST(ServiceNotifyText, EachStateHasItsNotification)
{
    // Only the running state carries READY=1 and only the pending stop carries STOPPING=1; the
    // other states send nothing but a status line.
    const std::pair<uint32_t, const char*> cases[] = {
        {SERVICE_START_PENDING, "STATUS=Starting"},
        {SERVICE_RUNNING, "READY=1\nSTATUS=Running"},
        {SERVICE_STOP_PENDING, "STOPPING=1\nSTATUS=Stopping"},
        {SERVICE_STOPPED, "STATUS=Stopped"},
        {SERVICE_PAUSE_PENDING, "STATUS=Pausing"},
        {SERVICE_PAUSED, "STATUS=Paused"},
        {SERVICE_CONTINUE_PENDING, "STATUS=Continuing"},
    };
    for (const auto& [state, text] : cases) {
        ServiceStatus status;
        status.dwCurrentState = state;
        EXPECT_EQ(ServiceNotifyText(status), text) << state;
    }
}

TEST(ServiceDispatcher, OutsideSystemdTheDispatcherCannotStart)
{
    // Without a notify socket the dispatcher fails before it calls the service function, and
    // registering a handler gives the null handle.
    ScopedEnv env("NOTIFY_SOCKET", "");
    bool ran = false;
    EXPECT_FALSE(StartServiceCtrlDispatcher("KeltService", [&] { ran = true; }));
    EXPECT_EQ(GetLastError(), kErrorFailedServiceControllerConnect);
    EXPECT_FALSE(ran);
    EXPECT_EQ(RegisterServiceCtrlHandler("KeltService", [](uint32_t) {}), 0u);
    EXPECT_EQ(GetLastError(), kErrorServiceNotInExe);
}

TEST(ServiceDispatcher, RunsTheServiceOnItsThreadReportsAndTurnsSigtermIntoStop)
{
    testsupport::TempFolder folder("kelt-notify");
    // The socket and the variable naming it are set up before the dispatcher starts, which refuses
    // to run without them.
    testsupport::NotifySocket notify(folder.Path() / "notify");
    ScopedEnv env("NOTIFY_SOCKET", notify.Path().string());

    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id serviceThread;
    // Atomic because the handler need not run on the thread that reads the value.
    std::atomic<uint32_t> control{0};
    Event stopped(ResetMode::Manual);
    bool reported = false;
    // The service function raises SIGTERM itself. By default that signal would end the whole test
    // program, so the dispatcher must have taken it over before it calls the function.
    const bool ok = StartServiceCtrlDispatcher("KeltService", [&] {
        serviceThread = std::this_thread::get_id();
        // A stop that comes before the handler waits for it.
        raise(SIGTERM);
        // Registered in lower case although the dispatcher was started with "KeltService": the
        // names are compared without regard to case.
        const ServiceStatusHandle handle = RegisterServiceCtrlHandler("keltservice", [&](uint32_t code) {
            control = code;
            stopped.Set();
        });
        ServiceStatus status;
        status.dwCurrentState = SERVICE_RUNNING;
        reported = handle != 0 && SetServiceStatus(handle, status);
        // Keeps the service running until the stop arrives, ten seconds at most. After a time-out
        // the check of the control code below fails.
        stopped.Wait(10000);
        // A handle that was not given out is refused and sends nothing: the socket below receives
        // "Stopped" directly after "Running".
        EXPECT_FALSE(SetServiceStatus(handle + 1, status));
        EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
        status.dwCurrentState = SERVICE_STOPPED;
        SetServiceStatus(handle, status);
    });
    ASSERT_TRUE(ok);
    EXPECT_NE(serviceThread, caller);
    EXPECT_TRUE(reported);
    EXPECT_EQ(control, SERVICE_CONTROL_STOP);
    // The notifications have waited in the socket since the service ran and are read in the order
    // they were sent.
    EXPECT_EQ(notify.Receive(5000), "READY=1\nSTATUS=Running");
    EXPECT_EQ(notify.Receive(5000), "STATUS=Stopped");
    // Once the dispatcher has returned no handler can be registered.
    EXPECT_EQ(RegisterServiceCtrlHandler("KeltService", [](uint32_t) {}), 0u);
}

}  // namespace
