// The service object in this process: the "stop" command against instances that
// end or do not, the pause and continue controls, and one whole start and stop.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/orchestrator.h"
#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"
#include "platform/desktop/audible_sound_output.h"
#include "platform/folders.h"
#include "platform/named/named_objects.h"
#include "platform/process/process_info.h"
#include "platform/registry/registry.h"
#include "platform/windows/windows.h"
#include "service/global.h"
#include "service/kelt_service.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/service/installation_guid.h"
#include "tests/service/program_process.h"
#include "tests/service/recording_event_source.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "ui/shell/tray_and_osd.h"

namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::ElementsAre;
using testing::IsSubsetOf;

// A fake clock that runs a hook at every wait (so at every Sleep).
class HookClock : public platform::FakeClock {
public:
    uint32_t WaitAny(std::span<platform::Event* const> events, uint32_t timeoutMs) override
    {
        ++sleeps;
        if (onWait) onWait(sleeps);
        return FakeClock::WaitAny(events, timeoutMs);
    }
    std::function<void(int)> onWait;
    int sleeps = 0;
};

class KeltServiceTest : public testing::Test {
protected:
    std::unique_ptr<CKeltService> MakeService(platform::Clock& clock)
    {
        return std::make_unique<CKeltService>(clock,
                                              std::make_unique<testsupport::RecordingEventSource>(m_events));
    }

    // Translations where the settings' default folders (under this test's KELT_ROOT)
    // look for them; the path of a program in a folder of its own.
    std::string PrepareStart()
    {
        KeltSettings = CKeltSettings();
        const fs::path translations = platform::CommonDocumentsFolder() / "Halvik/Kelt/Translations";
        fs::create_directories(translations);
        for (const auto& file : fs::directory_iterator(fs::path(KELT_SOURCE_DIR) / "data/Translations"))
            fs::copy_file(file.path(), translations / file.path().filename(),
                          fs::copy_options::overwrite_existing);
        return (m_programFolder.Path() / "KeltService").string();
    }

    // Waits until the service logged that its start is over.
    bool WaitForStartedLine()
    {
        return testsupport::WaitFor(
            [&] {
                const auto lines = m_log.Lines();
                return std::find(lines.begin(), lines.end(), "Info|*** Service started") != lines.end();
            },
            30000);
    }

    std::shared_ptr<testsupport::EventEntries> m_events = std::make_shared<testsupport::EventEntries>();
    testsupport::GlobalLogCapture m_log;
    testsupport::TempFolder m_programFolder{"kelt-program"};
};

// Whatever fails in a test, the service it runs on a thread of its own is stopped
// and the thread joined.
struct ServiceThreadJoiner {
    ~ServiceThreadJoiner()
    {
        if (!ended) service.OnServiceControl(platform::SERVICE_CONTROL_STOP);
        if (thread.joinable()) thread.join();
    }
    CKeltService& service;
    std::thread& thread;
    std::atomic<bool>& ended;
};

CNTServiceCommandLineInfo DebugCommand()
{
    CNTServiceCommandLineInfo debug;
    debug.m_nShellCommand = SERVICE_COMMAND_DEBUG;
    return debug;
}

// A service of `program` run in debug mode on a thread of its own; whatever fails
// in a test, it is stopped and the thread joined when the run goes.
struct DebugRun {
    DebugRun(std::unique_ptr<CKeltService> made, const std::string& program) : service(std::move(made))
    {
        service->SetProgramPath(program);
        thread = std::thread([this] {
            service->ProcessShellCommand(DebugCommand());
            ended = true;
        });
    }
    std::unique_ptr<CKeltService> service;
    std::atomic<bool> ended{false};
    std::thread thread;
    const ServiceThreadJoiner joiner{*service, thread, ended};  // goes first
};

TEST_F(KeltServiceTest, StopWithNoInstanceRunningAnswersAtOnce)
{
    HookClock clock;
    EXPECT_TRUE(MakeService(clock)->Stop());
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_THAT(m_log.Lines(),
                ElementsAre("Trace|Trying to stop service...", "Trace|Service is not running"));
    // The stop command leaves no event behind.
    EXPECT_EQ(platform::NamedEvent::Open(CKeltService::kStopEventName), nullptr);
}

TEST_F(KeltServiceTest, StopSetsTheEventAndWaitsUntilTheInstanceClosesIt)
{
    // The running instance: it holds the stop event and closes it during the third wait.
    auto instanceEvent = platform::NamedEvent::Create(
        CKeltService::kStopEventName, platform::ResetMode::Manual, false, platform::ObjectAccess::KeltGroup);
    ASSERT_TRUE(instanceEvent);
    bool sawSet = false;
    HookClock clock;
    clock.onWait = [&](int sleeps) {
        sawSet = sawSet || instanceEvent->IsSet();
        if (sleeps == 3) instanceEvent.reset();
    };
    EXPECT_TRUE(MakeService(clock)->Stop());
    EXPECT_TRUE(sawSet);
    EXPECT_EQ(clock.sleeps, 3);
    EXPECT_THAT(m_log.Lines(),
                ElementsAre("Trace|Trying to stop service...", "Trace|Service is running -> Stop it",
                            "Trace|Stop event set", "Trace|Service has correctly been stopped"));
}

TEST_F(KeltServiceTest, StopGivesUpAfterTwentyWaitsOfHalfASecond)
{
    auto instanceEvent = platform::NamedEvent::Create(
        CKeltService::kStopEventName, platform::ResetMode::Manual, false, platform::ObjectAccess::KeltGroup);
    HookClock clock;
    const uint32_t start = clock.TickCount();
    EXPECT_FALSE(MakeService(clock)->Stop());
    EXPECT_EQ(clock.sleeps, 20);
    EXPECT_EQ(clock.TickCount() - start, 10000u);
    EXPECT_TRUE(instanceEvent->IsSet());
    const auto lines = m_log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(),
                testing::MatchesRegex(R"(Error\|CKeltService::Stop\([0-9]+\) - Service can't be stopped!)"));
}

TEST(KeltService, TheKinematicModelLibraryMustBeAtLeast41)
{
    const auto version = [](uint64_t major, uint64_t minor, uint64_t build, uint64_t revision) {
        return major << 48 | minor << 32 | build << 16 | revision;
    };
    const std::pair<uint64_t, bool> cases[] = {
        {version(4, 1, 0, 0), true},          {version(4, 1, 7, 3), true},  {version(5, 0, 0, 0), true},
        {version(4, 0, 65535, 65535), false}, {version(3, 9, 0, 0), false}, {0, false},
    };
    for (const auto& [value, accepted] : cases)
        EXPECT_EQ(CKeltService::IsKinematicLibraryAccepted(value), accepted) << std::hex << value;
}

TEST_F(KeltServiceTest, PauseAndContinueSwitchThePausedFlag)
{
    platform::FakeClock clock;
    auto service = MakeService(clock);
    service->OnPause();
    EXPECT_TRUE(service->IsPaused());
    EXPECT_EQ(service->GetCurrentState(), platform::SERVICE_PAUSE_PENDING);  // no status handle to report to
    service->OnContinue();
    EXPECT_FALSE(service->IsPaused());
    EXPECT_EQ(service->GetCurrentState(), platform::SERVICE_CONTINUE_PENDING);
    EXPECT_THAT(m_events->Get(), ElementsAre("4 0x40000005 Halvik Data Server NT Service",
                                             "4 0x40000006 Halvik Data Server NT Service"));
    EXPECT_THAT(m_log.Lines(),
                ElementsAre("Info|*** Service pause request", "Info|*** Service continue request"));
}

// The whole start and stop in this process, on a thread of its own as the service
// manager would run it. Runs once per process: translations load only once.
TEST_F(KeltServiceTest, StartsRunsAndStopsInOrder)
{
    const std::string program = PrepareStart();
    // A tracker that no client needs: the main loop, on the fake clock, idles.
    KeltSettings.m_Arm.eType = MOVER_TRACKER_MX;
    // Left by a run that did not stop properly.
    std::ofstream(program + ".run") << "old";

    platform::FakeClock clock;
    auto service = MakeService(clock);
    service->SetProgramPath(program);
    const CNTServiceCommandLineInfo debug = DebugCommand();

    // 25 messages wait in the service thread's queue before its pump starts.
    Global().SetLoggingLevel(10);
    std::atomic<uint32_t> threadId{0};
    std::atomic<bool> posted{false}, ended{false};
    std::thread serviceThread([&] {
        platform::MSG msg;
        platform::PeekMessage(msg, platform::PM_NOREMOVE);  // makes the queue
        threadId = platform::CurrentThreadId();
        while (!posted) std::this_thread::yield();
        service->ProcessShellCommand(debug);
        ended = true;
    });
    // Whatever fails below, the service is stopped and its thread joined.
    const ServiceThreadJoiner joiner{*service, serviceThread, ended};
    ASSERT_TRUE(testsupport::WaitFor([&] { return threadId != 0u; }, 5000));
    for (int i = 0; i < 25; ++i) platform::PostThreadMessage(threadId, platform::WM_USER, 0, 0);
    posted = true;

    ASSERT_TRUE(
        testsupport::WaitFor([&] { return platform::FindWindow("KELT_SERVICEMESSAGEWINDOW") != 0; }, 20000));
    EXPECT_NE(service->GetAPIServer(), nullptr);
    EXPECT_TRUE(fs::exists(program + ".run"));
    platform::RegKey accessControl;  // made by the access control's start
    EXPECT_EQ(accessControl.Open(platform::HKEY_LOCAL_MACHINE, "Software\\Halvik\\Kelt\\AccessControlV3"),
              0u);
    // The scanning branches and built-in profiles are made at start.
    platform::RegKey scanning;
    EXPECT_EQ(
        scanning.Open(platform::HKEY_LOCAL_MACHINE, "Software\\Halvik\\Kelt\\Scanning\\Qbk.Wvn\\Brx58kt"),
        0u);
    EXPECT_TRUE(fs::exists(platform::ToNativePath(KeltSettings.m_Directories.sScanningProfiles) /
                           "Orx.Qz/Qz4/BuiltIn.CalibrationSphere.xml"));
    // 10, 10 and 5 messages: two full rounds, taken one after the other.
    const auto fullRounds = [&] {
        const auto lines = m_log.Lines();
        return std::count(lines.begin(), lines.end(), "Trace|Message queue not empty!");
    };
    EXPECT_TRUE(testsupport::WaitFor([&] { return fullRounds() == 2; }, 5000));

    // A second instance gives up at once and leaves the first alone.
    {
        auto second = MakeService(clock);
        second->SetProgramPath(program + "-second");
        second->ProcessShellCommand(debug);
        EXPECT_FALSE(fs::exists(program + "-second.run"));
        EXPECT_FALSE(ended);
        EXPECT_NE(service->GetAPIServer(), nullptr);
    }

    // The stop control sets the stop event, which ends the pump.
    service->OnServiceControl(platform::SERVICE_CONTROL_STOP);
    ASSERT_TRUE(testsupport::WaitFor([&] { return ended.load(); }, 30000));
    Global().SetLoggingLevel(0);

    EXPECT_FALSE(fs::exists(program + ".run"));
    EXPECT_EQ(service->GetAPIServer(), nullptr);
    EXPECT_EQ(platform::NamedEvent::Open(CKeltService::kStopEventName), nullptr);
    EXPECT_THAT(m_events->Get(), ElementsAre("4 0x40000001 Halvik Data Server NT Service",
                                             "4 0x40000004 Halvik Data Server NT Service"));
    const auto lines = m_log.Lines();
    const std::vector<std::string> order = {
        "Info|*** Service v is starting ...", "Fatal|Last time, process didn't stop properly",
        "Trace|Using Kinetra.dll v4.1.0.0",   "Trace|ScanningSettings.CreateDefault -> OK",
        "Info|*** Service started",           "Warn|Application has already been started",
        "Info|*** Service stop request",      "Info|*** Service stopping ...",
        "Info|*** Service stopped",
    };
    std::vector<std::string> seen;
    for (const std::string& line : lines)
        if (std::find(order.begin(), order.end(), line) != order.end()) seen.push_back(line);
    // The second instance's start line comes before its refusal.
    std::vector<std::string> expected = order;
    expected.insert(expected.begin() + 5, order[0]);
    EXPECT_EQ(seen, expected);
}

// On a desktop (offscreen here) the whole start makes the notification-area icon,
// the on-screen display and the sound output that plays aloud; the stop ends them.
TEST_F(KeltServiceTest, OnADesktopTheStartMakesTheIconTheDisplayAndTheAudibleSounds)
{
    const std::string program = PrepareStart();
    KeltSettings.m_Arm.eType = MOVER_TRACKER_MX;
    setenv("DISPLAY", ":kelt-offscreen", 1);
    struct DisplayUnset {
        ~DisplayUnset() { unsetenv("DISPLAY"); }
    } displayUnset;

    platform::FakeClock clock;
    DebugRun run(MakeService(clock), program);
    CKeltService* service = run.service.get();
    ASSERT_TRUE(WaitForStartedLine());
    ui::cTrayAndOSD* windows = service->GetDesktopWindows();
    ASSERT_NE(windows, nullptr);
    EXPECT_TRUE(windows->HasTray());
    EXPECT_NE(windows->OSD(), nullptr);  // the display is on by default
    EXPECT_NE(dynamic_cast<platform::AudibleSoundOutput*>(&platform::CurrentSoundOutput()), nullptr);

    service->OnServiceControl(platform::SERVICE_CONTROL_STOP);
    ASSERT_TRUE(testsupport::WaitFor([&] { return run.ended.load(); }, 30000));
    EXPECT_EQ(service->GetDesktopWindows(), nullptr);
    EXPECT_EQ(dynamic_cast<platform::AudibleSoundOutput*>(&platform::CurrentSoundOutput()), nullptr);
}

// The start pause: the first wait of a second with nothing to wait for. It lasts
// (real time, bounded) until the self-monitoring database exists and records
// whether it came within the pause.
class StartPauseClock : public platform::FakeClock {
public:
    uint32_t WaitAny(std::span<platform::Event* const> events, uint32_t timeoutMs) override
    {
        if (events.empty() && timeoutMs == 1000 && !paused.exchange(true)) {
            fs::path smd;
            {
                std::lock_guard lock(KeltSettings.Lock());
                smd = platform::ToNativePath(KeltSettings.m_Directories.sSmdFiles) / "current.smd";
            }
            databaseMadeInPause = testsupport::WaitFor([&] { return fs::exists(smd); }, 10000);
        }
        return FakeClock::WaitAny(events, timeoutMs);
    }
    std::atomic<bool> paused{false};
    std::atomic<bool> databaseMadeInPause{false};
};

// The self-monitoring starts while the start pause runs, not after it: making and
// opening its database would otherwise add to the time before the first position.
TEST_F(KeltServiceTest, TheSelfMonitoringStartsDuringTheStartPause)
{
    const std::string program = PrepareStart();
    KeltSettings.m_Arm.eType = MOVER_TRACKER_MX;
    // Stored settings with the installation's identifier, with which the
    // self-monitoring starts (the installer writes it).
    ASSERT_TRUE(KeltSettings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
    ASSERT_TRUE(testsupport::WriteInstallationGUID());

    StartPauseClock clock;
    DebugRun run(MakeService(clock), program);
    CKeltService* service = run.service.get();
    ASSERT_TRUE(WaitForStartedLine());
    EXPECT_TRUE(clock.paused);
    EXPECT_TRUE(clock.databaseMadeInPause);
    EXPECT_THAT(m_log.Lines(), testing::Not(Contains(testing::HasSubstr("SMARTThread.Init"))))
        << "the self-monitoring started without an error";

    service->OnServiceControl(platform::SERVICE_CONTROL_STOP);
    ASSERT_TRUE(testsupport::WaitFor([&] { return run.ended.load(); }, 30000));
}

// A kinematic model library older than 4.1 ends the start, and the whole shutdown
// runs: the run marker goes, so the next start reports no crash.
TEST_F(KeltServiceTest, ATooOldKinematicLibraryEndsTheStartWithTheWholeShutdown)
{
    const std::string program = PrepareStart();
    platform::FakeClock clock;
    auto service = MakeService(clock);
    service->SetProgramPath(program);
    service->SetKinematicVersionSource([] { return uint64_t{4} << 48; });  // 4.0.0.0
    service->ProcessShellCommand(DebugCommand());

    EXPECT_FALSE(fs::exists(program + ".run"));
    EXPECT_EQ(service->GetAPIServer(), nullptr);
    EXPECT_EQ(platform::NamedEvent::Open(CKeltService::kStopEventName), nullptr);
    const auto lines = m_log.Lines();
    EXPECT_THAT(lines,
                Contains("Error|Application requires a newer Kinetra.dll (min version required is 4.1.0.0)"));
    EXPECT_THAT(lines, Contains("Info|*** Service stopped"));
    EXPECT_THAT(lines, testing::Not(Contains("Info|*** Service started")));
}

// A runtime folder that others may change is refused before anything is made.
TEST_F(KeltServiceTest, AnUnsafeRuntimeFolderIsRefusedNamingTheFolder)
{
    const std::string program = PrepareStart();
    const fs::path runtime = platform::RuntimeDir();
    ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
    platform::FakeClock clock;
    auto service = MakeService(clock);
    service->SetProgramPath(program);
    service->ProcessShellCommand(DebugCommand());
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);

    EXPECT_FALSE(fs::exists(program + ".run"));
    EXPECT_EQ(platform::NamedEvent::Open(CKeltService::kStopEventName), nullptr);
    EXPECT_THAT(m_log.Lines(), Contains("Error|The service cannot use its runtime folder: Folder '" +
                                        runtime.string() + "' may be written by every user"));
}

}  // namespace
