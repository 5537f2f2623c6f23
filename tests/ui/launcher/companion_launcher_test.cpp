/*
 * Checks which companion program gets started, with which arguments, and when a start is refused.
 * The fixture fills a temporary folder with programs that record their arguments, and gives the
 * launcher this folder, a fake clock and a window that counts calls. A running data collector is
 * imitated by holding its named mutex in the test process, so window calls must carry this
 * process's id. Most tests then compare three things: the returned code, the recorded arguments
 * and the window's counters.
 */
#include "ui/launcher/companion_launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/named/named_objects.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/recording_programs.h"
#include "tests/support/temp_folder.h"

namespace {

using Arguments = testsupport::RecordedArguments;
using testsupport::WriteArgumentRecorder;

std::optional<Arguments> Recorded(const std::filesystem::path& folder, const char* name)
{
    return testsupport::RecordedArgumentsOf(folder, name);
}

// Counts what reaches the data collector's window; every call must name the
// process that holds the data collector's mutex (here the test itself).
class RecordingWindow : public ui::IDataCollectorWindow {
public:
    void BringToFront(uint32_t processId) override
    {
        ++fronts;
        EXPECT_EQ(processId, static_cast<uint32_t>(getpid()));
    }
    void AskToClose(uint32_t processId) override
    {
        ++closeRequests;
        EXPECT_EQ(processId, static_cast<uint32_t>(getpid()));
    }
    int fronts = 0;
    int closeRequests = 0;
};

class CompanionLauncher : public testing::Test {
protected:
    CompanionLauncher()
    {
        // Only the owner may write here. With wider rights the launcher refuses every start with
        // code 5, as AFolderOthersMayWriteIsRefused shows.
        chmod(folder.Path().c_str(), 0755);
        WriteArgumentRecorder(folder.Path(), "KeltDataCollector.exe");
        WriteArgumentRecorder(folder.Path(), "Tarnlet.exe");
        WriteArgumentRecorder(folder.Path(), "KeltToolBox.exe");
    }
    // The launcher is given the address of the fixture's window, so it must not outlive the
    // fixture.
    ui::cCompanionLauncher Launcher(ui::MethodChooser chooser = {})
    {
        return ui::cCompanionLauncher({folder.Path(), folder.Path()}, clock, nullptr, &window,
                                      std::move(chooser));
    }
    static ui::sScriptRequest Request(int32_t kind, int32_t method)
    {
        ui::sScriptRequest request;
        request.nKind = kind;
        request.nMethod = method;
        return request;
    }

    testsupport::TempFolder folder{"kelt-companions", testsupport::TempBase::Trusted};
    platform::FakeClock clock;
    RecordingWindow window;
};

TEST_F(CompanionLauncher, CalibrationWithAChosenMethodPlaysItsScript)
{
    // The request carries method 0, which leaves the choice to this function. It answers 21 only
    // for probe type 2, so the expected script also proves that the probe type was passed on.
    auto launcher = Launcher([](int32_t probeType, int32_t, int32_t, int32_t) -> std::optional<int32_t> {
        return probeType == 2 ? 21 : 0;
    });
    EXPECT_EQ(launcher.ExecuteScript(Request(1, 0), 2, 0, false, 0, 0, 0, 0), 0u);
    EXPECT_EQ(Recorded(folder.Path(), "KeltDataCollector.exe"),
              (Arguments{"-script=Accessories\\Contact probe calibration - Sphere with reference.sc",
                         "-playscript"}));
}

TEST_F(CompanionLauncher, CheckOfAListProbeShowsTheDiagnosticsList)
{
    auto launcher = Launcher();
    // Kind 4 is the check. For this probe type it opens the diagnostics list instead of playing a
    // script.
    EXPECT_EQ(launcher.ExecuteScript(Request(4, 0), 24, 61, false, 0, 0, 0, 0), 0u);
    EXPECT_EQ(Recorded(folder.Path(), "KeltDataCollector.exe"), (Arguments{"-showDiagnosticsList"}));
}

TEST_F(CompanionLauncher, RefusedKindStartsNothing)
{
    auto launcher = Launcher();
    EXPECT_EQ(launcher.ExecuteScript(Request(2, 0), 2, 0, false, 0, 0, 0, 0), 0x25145E00u);
    // The recorder writes this file when it runs, so its absence shows that nothing was started.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "KeltDataCollector.exe.args"));
}

TEST_F(CompanionLauncher, CancelledMethodChoiceIsAbortedAndStartsNothing)
{
    auto launcher = Launcher([](int32_t, int32_t, int32_t, int32_t) { return std::optional<int32_t>(); });
    // An empty choice has its own code, different from the 0x25145E00 of a refused kind.
    EXPECT_EQ(launcher.ExecuteScript(Request(1, 0), 2, 0, false, 0, 0, 0, 0), 0x25145E22u);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "KeltDataCollector.exe.args"));
}

TEST_F(CompanionLauncher, ARunningDataCollectorPlayingAScriptStaysInFront)
{
    // The mutex must be held until the test ends, since it is what makes the data collector count
    // as running.
    const auto registration = platform::NamedMutex::Create("Global\\KeltDataCollectorMutex", true,
                                                           platform::ObjectAccess::KeltGroup);
    // Created already set, which tells the launcher that a script is playing. The data collector
    // is then brought to the front once and never asked to close.
    const auto running =
        platform::NamedEvent::Create("Global\\KeltDataCollectorScriptRunningEvent",
                                     platform::ResetMode::Manual, true, platform::ObjectAccess::KeltGroup);
    auto launcher = Launcher();
    EXPECT_EQ(launcher.ExecuteScript(Request(4, 0), 2, 0, false, 0, 0, 0, 0), 0x25145E1Cu);
    EXPECT_EQ(window.fronts, 1);
    EXPECT_EQ(window.closeRequests, 0);
}

TEST_F(CompanionLauncher, ARunningDataCollectorThatStaysIsAskedFiveTimesOneSecondApart)
{
    const auto registration = platform::NamedMutex::Create("Global\\KeltDataCollectorMutex", true,
                                                           platform::ObjectAccess::KeltGroup);
    auto launcher = Launcher();
    const uint32_t start = clock.TickCount();
    EXPECT_EQ(launcher.ExecuteScript(Request(4, 0), 2, 0, false, 0, 0, 0, 0), 0x25145E1Cu);
    EXPECT_EQ(window.closeRequests, 5);
    // The test never advances the clock, so the whole difference comes from the launcher's own
    // waits: 5 requests * 1000 ms = 5000 ms.
    EXPECT_EQ(clock.TickCount() - start, 5000u);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "KeltDataCollector.exe.args"));
}

TEST_F(CompanionLauncher, TheMenuOnlyBringsARunningDataCollectorToTheFront)
{
    const auto registration = platform::NamedMutex::Create("Global\\KeltDataCollectorMutex", true,
                                                           platform::ObjectAccess::KeltGroup);
    auto launcher = Launcher();
    // A start without a script has no need to replace the running data collector, so no close
    // request is sent.
    EXPECT_EQ(launcher.ExecuteDataCollector(nullptr, false), 0x25145E1Cu);
    EXPECT_EQ(window.fronts, 1);
    EXPECT_EQ(window.closeRequests, 0);
}

// The menu and a client's request start the data collector at the same moment:
// one starts it, the other finds it starting (it registers its mutex only once it
// runs). One that never registers counts as gone 5 seconds after its start.
TEST_F(CompanionLauncher, OfTwoStartsAtOnceOnlyOneStartsTheDataCollector)
{
    auto launcher = Launcher();
    std::atomic<int> started{0};
    // Only a return of 0 counts as a start. Both threads add to the counter, hence the atomic.
    const auto start = [&] { started += launcher.ExecuteDataCollector(nullptr, false) == 0 ? 1 : 0; };
    std::thread menu(start);
    std::thread request(start);
    menu.join();
    request.join();
    EXPECT_EQ(started, 1);
    // The recorder never creates the mutex, so only the remembered start keeps this call from
    // starting a second one. The fake clock stands still, so no time has passed since.
    EXPECT_EQ(launcher.ExecuteDataCollector(nullptr, false), 0x25145E1Cu);
    // Exactly 5000 ms after the start the wait for the mutex is over, and a new start is allowed.
    clock.Advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(launcher.ExecuteDataCollector(nullptr, false), 0u);
}

TEST_F(CompanionLauncher, AFolderOthersMayWriteIsRefused)
{
    chmod(folder.Path().c_str(), 0777);
    auto launcher = Launcher();
    EXPECT_EQ(launcher.ExecuteDataCollector(nullptr, false), 5u);
    EXPECT_EQ(launcher.StartTarnlet(), 5u);
}

// The folder's parents and the program file count too: what others could change
// or replace is not started, and the log says why.
TEST_F(CompanionLauncher, AProgramOthersCouldChangeOrReplaceIsRefused)
{
    // The programs lie one level deeper, so that folder.Path() is only a parent of the launcher's
    // folder and can be spoilt on its own.
    const std::filesystem::path programs = folder.Path() / "programs";
    std::filesystem::create_directories(programs);
    chmod(programs.c_str(), 0755);
    WriteArgumentRecorder(programs, "Tarnlet.exe");
    const std::filesystem::path program = programs / "Tarnlet.exe";
    // The first case opens the parent folder to everyone, the second the program file to everyone,
    // the third the file to its group only. `faulty` is the path the log must name.
    const struct {
        std::filesystem::path spoilt;
        unsigned mode;
        std::filesystem::path faulty;
    } cases[] = {{folder.Path(), 0777, folder.Path()}, {program, 0777, program}, {program, 0775, program}};
    ui::cCompanionLauncher launcher({programs, programs}, clock, nullptr, &window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoilt.string());
        ASSERT_EQ(chmod(c.spoilt.c_str(), c.mode), 0);
        // A new capture for each case, so that a message from an earlier case cannot satisfy the
        // check.
        testsupport::GlobalLogCapture log;
        EXPECT_EQ(launcher.StartTarnlet(), 5u);
        EXPECT_THAT(log.Text(), testing::HasSubstr("Program '" + program.string() + "' is not trusted: '" +
                                                   c.faulty.string() + "' may be written by"));
        // Restoring the mode leaves one fault per case and lets the start after the loop succeed.
        ASSERT_EQ(chmod(c.spoilt.c_str(), 0755), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(programs / "Tarnlet.exe.args"));
    // This start succeeds with the same launcher, so the refusals above came from the changed
    // modes and not from the setup.
    EXPECT_EQ(launcher.StartTarnlet(), 0u);
    EXPECT_EQ(Recorded(programs, "Tarnlet.exe"), Arguments{});
}

TEST_F(CompanionLauncher, ARelativeFolderIsRefused)
{
    ui::cCompanionLauncher launcher({"relative", "relative"}, clock);
    EXPECT_EQ(launcher.ExecuteDataCollector(nullptr, false), 5u);
}

TEST_F(CompanionLauncher, ToolBoxStartsWithDisplayFormThenIsActivated)
{
    auto launcher = Launcher();
    EXPECT_EQ(launcher.ActivateToolBox(), ui::eToolBoxStart::Started);
    EXPECT_EQ(Recorded(folder.Path(), "KeltToolBox.exe"), (Arguments{"DISPLAYFORM"}));

    // Created only now, because the event's existence makes the launcher activate the tool box
    // instead of starting it. It begins unset, so finding it set below proves that the launcher
    // signalled it.
    const auto toolBox =
        platform::NamedEvent::Create("Global\\KeltToolBoxActivateEvent", platform::ResetMode::Manual, false,
                                     platform::ObjectAccess::KeltGroup);
    EXPECT_EQ(launcher.ActivateToolBox(), ui::eToolBoxStart::Activated);
    EXPECT_TRUE(toolBox->IsSet());
}

TEST_F(CompanionLauncher, QuickMeasureStartsWithoutArguments)
{
    auto launcher = Launcher();
    EXPECT_EQ(launcher.StartTarnlet(), 0u);
    // An absent record is an empty optional, which does not equal an empty list, so this also
    // proves that the program ran.
    EXPECT_EQ(Recorded(folder.Path(), "Tarnlet.exe"), Arguments{});
}

}  // namespace
