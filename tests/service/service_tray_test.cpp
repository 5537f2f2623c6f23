// The service's side of the desktop windows: the main thread hands the on-screen
// display and the script start to the movers it makes, the menu's facts come from
// the mover, and its commands reach the mover without the main thread's lock.
#include "service/service_tray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "foundation/log/zenlog.h"
#include "foundation/operator/ui_services.h"
#include "movers/control_panel.h"
#include "movers/mover_factory.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/qt/ui_thread.h"
#include "platform/folders.h"
#include "platform/named/named_objects.h"
#include "scanners/settings/mover_scanner.h"
#include "scanners/settings/scanner_profile.h"
#include "scanners/settings/scanning_settings.h"
#include "service/access/access_control.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/movers/mover_doubles.h"
#include "tests/service/main_thread_fixture.h"
#include "tests/service/test_gate.h"
#include "tests/support/recording_programs.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_translations.h"
#include "tests/support/wait_for.h"
#include "ui/launcher/companion_launcher.h"
#include "ui/status/status_widget.h"

namespace {

using testsupport::MainThreadFixture;

// The text is thrown away: the test compares only the address of this object with the one that
// reached the factory.
class RecordingDisplay : public ui::IOnScreenDisplay {
public:
    void SetText(const std::string&, ui::COLORREF) override {}
};

// Runs nothing and answers 0. Like the display above, it is there to be recognised by its address.
class NoScripts : public ui::IScriptRunner {
public:
    ResultCode ExecuteScript(const ui::sScriptRequest&, int32_t, int32_t, bool, int32_t, int32_t, uint32_t,
                             int32_t) override
    {
        return 0;
    }
};

// Makes no mover; keeps the display and script runner each request for one came with.
class ContextRecordingFactory : public IMoverFactory {
public:
    sMoverObjects Create(eMoverType, const sMoverContext& context) override
    {
        display = context.pOSD;
        scripts = context.pScriptRunner;
        // Counted last, after both pointers are stored. A reader that sees requests above 0
        // therefore also sees the display and script runner of that request; counting first would
        // let it read a null pointer.
        ++requests;
        return {};
    }
    // Atomic, as are the two fields below, so that the thread that calls Create can write them
    // while the test reads them.
    std::atomic<ui::IOnScreenDisplay*> display{nullptr};
    std::atomic<ui::IScriptRunner*> scripts{nullptr};
    std::atomic<int> requests{0};
};

class ServiceTray : public MainThreadFixture {};

TEST_F(ServiceTray, TheMainThreadHandsTheDisplayAndTheScriptStartToTheMoversItMakes)
{
    RecordingDisplay display;
    NoScripts scripts;
    ContextRecordingFactory recording;
    // Replaces the fixture's thread with one built from the fixture's clock, settings, global and
    // tray, but with this test's own factory, display and script runner.
    thread = std::make_unique<cMainThread>(sMainThreadServices{.clock = clock,
                                                               .settings = settings,
                                                               .global = global,
                                                               .moverFactory = recording,
                                                               .pTray = &tray,
                                                               .pOSD = &display,
                                                               .pScriptRunner = &scripts});
    thread->SetAPIServer(&api);
    thread->OnInitialize();
    thread->BeginRun();
    // Any number above 0 will do, because Create returns an empty set of objects and the main
    // thread may ask for a mover again.
    ASSERT_TRUE(CyclesUntil([&] { return recording.requests > 0; }));
    EXPECT_EQ(recording.display.load(), &display);
    EXPECT_EQ(recording.scripts.load(), &scripts);
}

// The owner gets neither a message box nor a launcher and no main thread is attached, so the four
// commands in the loop must cope without them. The count stays 0 through the loop and becomes 1
// with the quit command.
TEST(ServiceTrayOwner, QuitStopsTheServiceAndNoOtherCommandDoes)
{
    testsupport::GlobalLogCapture log;
    int quits = 0;
    cServiceTrayOwner owner(sTrayOwnerServices{
        .moverType = MOVER_ORX_USB, .access = GlobalAccessControl(), .quit = [&] { ++quits; }});
    for (uint32_t command : {ui::kCmdAbout, ui::kCmdSetup, ui::kCmdReset, ui::kCmdShowLog})
        owner.RunCommand(command);
    EXPECT_EQ(quits, 0);
    owner.RunCommand(ui::kCmdQuit);
    EXPECT_EQ(quits, 1);
    // The warning must be the last captured line, so anything logged after it while quitting would
    // fail this check.
    EXPECT_EQ(log.Lines().back(), "Warn|User requested service stop");
}

TEST(ServiceTrayOwner, TheEncoderErrorItemSwitchesTheDisplayFlag)
{
    // The owner switches this flag through a pointer. It is declared before the owner and so is
    // destroyed after it. The two commands take it from false to true and back to false.
    std::atomic<bool> shown{false};
    cServiceTrayOwner owner(sTrayOwnerServices{.moverType = MOVER_ORX_USB,
                                               .userClass = 2,
                                               .access = GlobalAccessControl(),
                                               .pEncoderErrors = &shown});
    owner.RunCommand(ui::kCmdEncoderErrors);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(owner.MenuFacts().encoderErrorsShown);
    owner.RunCommand(ui::kCmdEncoderErrors);
    EXPECT_FALSE(shown);
}

// "Display arm status" twice starts and then stops the status widget; the item is
// checked while it runs. The menu's commands run on the user-interface thread.
TEST(ServiceTrayOwner, DisplayArmStatusStartsAndThenStopsTheStatusWidget)
{
    platform::FakeClock clock;
    platform::cUiThread desktop(clock);
    ASSERT_TRUE(desktop.Start());
    cServiceTrayOwner owner(sTrayOwnerServices{.moverType = MOVER_ORX_USB,
                                               .access = GlobalAccessControl(),
                                               .pUiThread = &desktop,
                                               .pClock = &clock});
    bool running = false;
    bool checked = false;
    // The command and both reads happen in one call on the desktop thread. The results go into
    // plain bools, so the checks below rely on Send returning only after the function has run.
    ASSERT_TRUE(desktop.Send([&] {
        owner.RunCommand(ui::kCmdStatusWidget);
        running = owner.StatusWidget()->IsRunning();
        checked = owner.MenuFacts().statusWidgetRunning;
    }));
    EXPECT_TRUE(running);
    EXPECT_TRUE(checked);
    // The same command again: the owner decides between start and stop by whether the widget runs,
    // so this second call must turn both values from true to false.
    ASSERT_TRUE(desktop.Send([&] {
        owner.RunCommand(ui::kCmdStatusWidget);
        running = owner.StatusWidget()->IsRunning();
        checked = owner.MenuFacts().statusWidgetRunning;
    }));
    EXPECT_FALSE(running);
    EXPECT_FALSE(checked);
    // The desktop thread is ended here, while the owner still exists. The owner is declared after
    // the desktop and would otherwise be destroyed first, with the thread still running.
    desktop.Quit();
    desktop.Join();
}

// What the tray's commands asked of the mover.
struct sTrayMoverCalls {
    std::atomic<int> settingsApplied{0};
    std::atomic<int> sensorSwitches{0};
    // Starts as true so that a later false can only come from a recorded request to switch the
    // sensor off.
    std::atomic<bool> sensorSwitchedOn{true};
    std::atomic<ResultCode> sensorResult{0};  // the answer to a sensor switch
};

// A mover whose reset and set-up open a dialog (they wait at the gate until the
// test closes it), whose sensor is present and on, and which records the sensor
// switches and settings changes it is asked for.
class DialogMover : public cSimulatedMover {
public:
    // The gate and the call record are held by reference and belong to the factory, so the factory
    // must outlive the movers it makes.
    DialogMover(const sMoverContext& context, eMoverType type, std::shared_ptr<sSimulatedMoverState> state,
                testsupport::cGate& dialog, sTrayMoverCalls& calls)
        : cSimulatedMover(context, type, std::move(state)), m_dialog(dialog), m_calls(calls)
    {
    }
    // Blocks its caller at the gate until the test releases it, then reports failure. That false
    // is what makes the owner show a box after a reset.
    bool ResetArm() override
    {
        m_dialog.Enter();
        return false;
    }
    // Also reports failure once the gate opens, but no box is expected for it: the Setup row of
    // the command table has 0 boxes.
    bool DisplaySetup() override
    {
        m_dialog.Enter();
        return false;
    }
    ResultCode SensorStatus(uint8_t& present, uint8_t& on) override
    {
        present = 1;
        on = 1;
        return 0;
    }
    // The request is recorded before the answer is given, so a refused switch counts too. The
    // sensor test relies on this when it expects two requests, the second of them refused.
    ResultCode SensorOnOff(bool on) override
    {
        ++m_calls.sensorSwitches;
        m_calls.sensorSwitchedOn = on;
        return m_calls.sensorResult;
    }
    ResultCode ApplySettingsChanges() override
    {
        ++m_calls.settingsApplied;
        return 0;
    }

private:
    testsupport::cGate& m_dialog;
    sTrayMoverCalls& m_calls;
};

class DialogMoverFactory : public IMoverFactory {
public:
    explicit DialogMoverFactory(cSimulatedMoverFactory& simulated) : m_simulated(simulated) {}
    // Lets the simulated factory build its full set, then puts a DialogMover with that factory's
    // state in place of the mover. Whatever came in pOperations beside the replaced mover is
    // dropped rather than handed on with the new one.
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override
    {
        sMoverObjects objects = m_simulated.Create(type, context);
        objects.pMover = std::make_unique<DialogMover>(context, type, m_simulated.State(), dialog, calls);
        objects.pOperations.reset();
        return objects;
    }
    testsupport::cGate dialog;  // the dialog the mover's reset and set-up open
    // Kept in the factory and not in the mover, so the counts survive when Create is called again
    // and a new mover takes over.
    sTrayMoverCalls calls;

private:
    cSimulatedMoverFactory& m_simulated;
};

class RecordingBox : public ui::IMessageBox {
public:
    // Returns 1 at once without waiting for anyone. The flags are written in decimal: a box with
    // flags 0x10030 is kept as "caption|text|65584", which is why the expected texts go through
    // std::to_string.
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        std::lock_guard lock(mutex);
        shown.push_back(caption + "|" + text + "|" + std::to_string(flags));
        return 1;
    }
    // Returns a copy made under the lock, so a test can look through it while a command on another
    // thread adds a box.
    std::vector<std::string> Shown()
    {
        std::lock_guard lock(mutex);
        return shown;
    }
    std::mutex mutex;
    std::vector<std::string> shown;
};

class ServiceTrayCommands : public MainThreadFixture {
protected:
    ServiceTrayCommands()
    {
        // Must be set before a test calls Start, so that the main thread gets its movers from the
        // dialog factory.
        moverFactory = &dialogs;
        api.clientTypes = {1};  // a client needs the mover
    }
    // The gate is opened before the join. If a test ends early, the menu thread may still wait at
    // the gate, and joining it first would never return. Tests that never started the thread, or
    // joined it themselves, are skipped by the joinable check.
    ~ServiceTrayCommands() override
    {
        dialogs.dialog.Release();
        if (menu.joinable()) menu.join();
    }

    // The owner comes without a main thread; a test that needs the mover must call
    // AttachMainThread itself. It is built directly in the caller's variable, so it is neither
    // copied nor moved.
    cServiceTrayOwner MakeOwner(int32_t moverType)
    {
        return cServiceTrayOwner(
            sTrayOwnerServices{.moverType = moverType, .access = GlobalAccessControl(), .pMessageBox = &box});
    }

    // Wraps the base fixture's simulated factory, which already exists at this point because base
    // members are constructed first.
    DialogMoverFactory dialogs{factory};
    RecordingBox box;
    std::thread menu;  // the user-interface thread running a command
};

// A menu command that opens a dialog, with the mover type that offers it and the
// boxes that follow its end.
struct sDialogCommand {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits or underscores.
    const char* name;
    uint32_t command;
    int32_t moverType;
    size_t boxes;
};

class ServiceTrayDialogs : public ServiceTrayCommands, public testing::WithParamInterface<sDialogCommand> {};

// While a command's dialog is open (the mover's reset or set-up, the about box,
// the choice of a calibration method) the main loop goes on and takes its mover
// lock: the command holds no lock of the main thread.
TEST_P(ServiceTrayDialogs, RunWithoutTheMainThreadsLock)
{
    Start();
    Connect();
    platform::FakeClock launcherClock;
    ui::cCompanionLauncher launcher({}, launcherClock, nullptr, nullptr,
                                    [this](int32_t, int32_t, int32_t, int32_t) -> std::optional<int32_t> {
                                        // The choice of a calibration method waits at the same
                                        // gate as the mover's reset and set-up and the about box.
                                        // One WaitEntered below thus serves all four commands.
                                        dialogs.dialog.Enter();
                                        return std::nullopt;  // cancelled: nothing starts
                                    });
    cServiceTrayOwner owner(sTrayOwnerServices{.moverType = GetParam().moverType,
                                               .access = GlobalAccessControl(),
                                               .pLauncher = &launcher,
                                               .pMessageBox = &box,
                                               .showAbout = [this] { dialogs.dialog.Enter(); }});
    owner.AttachMainThread(thread.get(), &api);
    // Stands in for the user-interface thread. The command blocks in its dialog, so running it on
    // the test's own thread would leave nobody to open the gate.
    menu = std::thread([&] { owner.RunCommand(GetParam().command); });
    // The lock is tried only once the dialog is open; an earlier try could succeed before the
    // command had got that far and would prove nothing.
    ASSERT_TRUE(dialogs.dialog.WaitEntered());

    std::atomic<bool> taken{false};
    // The mover is taken on a thread of its own, so that a held lock shows up as a timed-out wait
    // and does not hang the test. An empty reference leaves taken false and fails the test as
    // well.
    std::thread other([&] {
        const sMoverRef mover = thread->TakeMover();
        taken = static_cast<bool>(mover);
    });
    // The result is only stored here and checked after both joins. A failed ASSERT returns at
    // once, and destroying the still joinable thread would end the whole test program.
    const bool free = testsupport::WaitFor([&] { return taken.load(); });
    dialogs.dialog.Release();
    other.join();
    // Joined before the boxes are counted, because a reset shows its box only after its dialog has
    // ended.
    menu.join();
    ASSERT_TRUE(free) << "the mover lock was held while the dialog was open";
    EXPECT_TRUE(Cycles(5));
    // The mover's reset failed: the operator is told.
    EXPECT_EQ(box.Shown().size(), GetParam().boxes);
}

// Each row gives one test, named for example
// Commands/ServiceTrayDialogs.RunWithoutTheMainThreadsLock/Reset. Set-up is run with another mover
// type than the other three, and only the reset ends with a box.
INSTANTIATE_TEST_SUITE_P(Commands, ServiceTrayDialogs,
                         testing::Values(sDialogCommand{"Reset", ui::kCmdReset, MOVER_ORX_USB, 1},
                                         sDialogCommand{"Setup", ui::kCmdSetup, MOVER_QUOLLA_WIFI, 0},
                                         sDialogCommand{"About", ui::kCmdAbout, MOVER_ORX_USB, 0},
                                         sDialogCommand{"CalibrationMethod", ui::kCmdCalibrateProbe,
                                                        MOVER_ORX_USB, 0}),
                         [](const testing::TestParamInfo<sDialogCommand>& info) { return info.param.name; });

TEST_F(ServiceTrayCommands, TheMenuShowsWhatTheConnectedMoverOffers)
{
    Start();
    Connect();
    cServiceTrayOwner owner = MakeOwner(MOVER_ORX_USB);
    EXPECT_FALSE(owner.MenuFacts().connected);  // no main thread attached yet
    owner.AttachMainThread(thread.get(), &api);
    const ui::sTrayMenuFacts facts = owner.MenuFacts();
    EXPECT_TRUE(facts.connected);
    EXPECT_TRUE(facts.probeKnown);
    EXPECT_EQ(facts.snapshotProbeType, 2);
    EXPECT_TRUE(facts.sensorPresent);
    EXPECT_TRUE(facts.sensorOn);
    // Null pointers detach the main thread again, after which the facts must go back to not
    // connected although the mover still exists.
    owner.AttachMainThread(nullptr, nullptr);
    EXPECT_FALSE(owner.MenuFacts().connected);
}

// Neither Start nor AttachMainThread is called, so the owner has no way to a mover and must report
// that in a box and in the log.
TEST_F(ServiceTrayCommands, CalibratingWithoutAMoverTellsTheOperator)
{
    testsupport::GlobalLogCapture log;
    cServiceTrayOwner owner = MakeOwner(MOVER_ORX_USB);
    owner.RunCommand(ui::kCmdCalibrateProbe);
    ASSERT_EQ(box.Shown().size(), 1u);
    EXPECT_EQ(box.Shown()[0], "KeltService|PCMM is null|" + std::to_string(0x10030));
    // Only the start and the end of the line are compared, so what stands between the brackets may
    // vary, and other lines may be logged around it.
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged = logged || (line.starts_with("Error|cSystemTray::OnMnuCalibrateProbe(") &&
                            line.ends_with(") - PCMM is null"));
    EXPECT_TRUE(logged);
}

TEST_F(ServiceTrayCommands, TheStatusWidgetReadsTheMoverAndTheServer)
{
    Start();
    Connect();
    platform::FakeClock widgetClock;
    cServiceTrayOwner owner(sTrayOwnerServices{
        .moverType = MOVER_ORX_USB, .access = GlobalAccessControl(), .pClock = &widgetClock});
    owner.AttachMainThread(thread.get(), &api);
    const ui::sStatusFacts facts = owner.StatusFacts();
    EXPECT_TRUE(facts.moverExists);
    EXPECT_EQ(facts.configuredMoverType, MOVER_ORX_USB);
    EXPECT_EQ(facts.clients, 1);
    EXPECT_EQ(facts.connectionState, thread->GetConnectionStateText());
    // Without this check two empty texts would pass the comparison above.
    EXPECT_FALSE(facts.connectionState.empty());
    EXPECT_TRUE(facts.armInfoFilled);
}

// The texts of the tray's boxes and balloons, as "T<id>".
void LoadTrayTexts()
{
    testsupport::LoadTestTranslations({30004, 30006, 30100, 30108, 30109}, "tray.trans");
}

bool LoggedLineStartingWith(const testsupport::GlobalLogCapture& log, const std::string& start)
{
    for (const std::string& line : log.Lines())
        if (line.starts_with(start)) return true;
    return false;
}

// Decimal texts, because RecordingBox writes the flags in decimal; the second constant is "65584".
const std::string kTrayErrorBox = std::to_string(platform::MB_ICONERROR);
const std::string kTrayHandlerBox = std::to_string(0x10030);

// "Sensor off" switches the mover's sensor off; a refusal is logged and shown.
TEST_F(ServiceTrayCommands, SensorOffSwitchesTheMoversSensorOffAndShowsARefusal)
{
    LoadTrayTexts();
    testsupport::GlobalLogCapture log;
    Start();
    Connect();
    cServiceTrayOwner owner = MakeOwner(MOVER_ORX_USB);
    owner.AttachMainThread(thread.get(), &api);
    // The checks compare with this count, so they hold whatever Start and Connect have already
    // asked of the sensor.
    const int before = dialogs.calls.sensorSwitches;

    owner.RunCommand(ui::kCmdSensorOff);
    EXPECT_EQ(dialogs.calls.sensorSwitches, before + 1);
    EXPECT_FALSE(dialogs.calls.sensorSwitchedOn);
    EXPECT_TRUE(box.Shown().empty());

    // From here on the mover refuses. The first command was answered with 0 and showed nothing, so
    // the single box expected below belongs to the second one.
    dialogs.calls.sensorResult = ORX_ERROR_NOT_CONNECTED;
    owner.RunCommand(ui::kCmdSensorOff);
    EXPECT_EQ(dialogs.calls.sensorSwitches, before + 2);
    EXPECT_EQ(box.Shown(), std::vector<std::string>{"KeltService|T30100|" + kTrayHandlerBox});
    EXPECT_TRUE(LoggedLineStartingWith(log, "Error|SensorOnOff -> 0x25145e04 ("));
}

// Reloading the scanner settings reads both back from the registry and the
// profile, then has the mover apply them.
TEST_F(ServiceTrayCommands, ReloadingTheScannerSettingsRereadsThemAndHasTheMoverApplyThem)
{
    Start();
    Connect();
    cScanningSettings scanning;
    ASSERT_EQ(scanning.CreateDefault(), 0u);
    ASSERT_EQ(scanning.ReadMoverScanner(MOVER_ORX_USB, 12), 0u);
    ASSERT_EQ(scanning.ReadScanner(3, true), 0u);
    const uint32_t idleTime = scanning.GetMoverScanner()->dwIdleTime;
    const double tolerance = scanning.GetScanner().dInterpolationTolerance0;
    // Both values are changed in memory only and never saved. If the reload really reads them
    // again, the old values come back; if it only called the mover, the values raised by 1 would
    // remain.
    scanning.GetMoverScanner()->dwIdleTime = idleTime + 1;
    scanning.GetScanner().dInterpolationTolerance0 = tolerance + 1;

    cServiceTrayOwner owner(sTrayOwnerServices{.moverType = MOVER_ORX_USB,
                                               .access = GlobalAccessControl(),
                                               .pMessageBox = &box,
                                               .pScanning = &scanning});
    owner.AttachMainThread(thread.get(), &api);
    const int before = dialogs.calls.settingsApplied;
    owner.RunCommand(ui::kCmdReloadScannerSettings);
    EXPECT_EQ(dialogs.calls.settingsApplied, before + 1);
    EXPECT_EQ(scanning.GetMoverScanner()->dwIdleTime, idleTime);
    EXPECT_EQ(scanning.GetScanner().dInterpolationTolerance0, tolerance);
    EXPECT_TRUE(box.Shown().empty());
}

// Without scanning settings nothing is applied and the operator is told why.
TEST_F(ServiceTrayCommands, ReloadingWithoutScannerSettingsShowsWhatIsMissing)
{
    Start();
    Connect();
    // Nothing is created or read into this object, unlike in the test above. The owner gets a
    // valid pointer to settings that have no mover scanner, and must notice that before it asks
    // the mover to apply anything.
    cScanningSettings none;
    cServiceTrayOwner owner(sTrayOwnerServices{.moverType = MOVER_ORX_USB,
                                               .access = GlobalAccessControl(),
                                               .pMessageBox = &box,
                                               .pScanning = &none});
    owner.AttachMainThread(thread.get(), &api);
    const int before = dialogs.calls.settingsApplied;
    owner.RunCommand(ui::kCmdReloadScannerSettings);
    EXPECT_EQ(dialogs.calls.settingsApplied, before);
    EXPECT_EQ(box.Shown(),
              std::vector<std::string>{"KeltService|m_pMoverScanner != NULL|" + kTrayHandlerBox});
}

class ServiceTrayPrograms : public testing::Test {
protected:
    ServiceTrayPrograms()
    {
        LoadTrayTexts();
        // Only the owner may write to the folder; group and others may read and enter it.
        chmod(programs.Path().c_str(), 0755);
    }

    // The order of these members matters: the launcher is built from the folder's path and the
    // clock, so both must be declared before it.
    testsupport::TempFolder programs{"kelt-tray-programs", testsupport::TempBase::Trusted};
    platform::FakeClock clock;
    ui::cCompanionLauncher launcher{{programs.Path(), programs.Path()}, clock};
    moverstest::FakeSMART smart;
    testsupport::RecordingTray area;
    RecordingBox box;
};

// The tool box is started with DISPLAYFORM when it does not run (a balloon says
// so, and another one when it cannot be started); a running one is activated
// through its event and the use is counted.
TEST_F(ServiceTrayPrograms, TheToolBoxIsStartedWhenItDoesNotRunAndActivatedWhenItDoes)
{
    cServiceTrayOwner owner(
        sTrayOwnerServices{.access = GlobalAccessControl(), .pLauncher = &launcher, .pSMART = &smart});
    owner.AttachNotificationArea(&area);

    // The folder is still empty, so the start fails: the first balloon announces it and the second
    // says that it did not work.
    owner.RunCommand(ui::kCmdToolBox);
    EXPECT_EQ(area.balloons, (std::vector<std::string>{"T30108", "T30109"})) << "no tool box program";

    area.balloons.clear();
    // Puts a program of that name into the folder that records the arguments it is started with.
    testsupport::WriteArgumentRecorder(programs.Path(), "KeltToolBox.exe");
    owner.RunCommand(ui::kCmdToolBox);
    EXPECT_EQ(testsupport::RecordedArgumentsOf(programs.Path(), "KeltToolBox.exe"),
              testsupport::RecordedArguments{"DISPLAYFORM"});
    EXPECT_EQ(area.balloons, std::vector<std::string>{"T30108"});
    EXPECT_TRUE(smart.indicators.empty());

    area.balloons.clear();
    // The event's existence is what makes the tool box count as running; no program is started for
    // it. With manual reset it stays set after the command signals it, so the check below can
    // still see it.
    const auto running =
        platform::NamedEvent::Create("Global\\KeltToolBoxActivateEvent", platform::ResetMode::Manual, false,
                                     platform::ObjectAccess::KeltGroup);
    owner.RunCommand(ui::kCmdToolBox);
    EXPECT_TRUE(running->IsSet());
    // Exactly one use is counted, and only for the activation: the list was still empty after the
    // start above.
    EXPECT_EQ(smart.indicators, (std::vector<std::pair<uint32_t, double>>{{100100, 1.0}}));
    EXPECT_TRUE(area.balloons.empty());
}

// The control panel is started at its first section; when it cannot be, the
// operator is told.
TEST_F(ServiceTrayPrograms, TheControlPanelStartsAtItsFirstSectionOrTheOperatorIsTold)
{
    // The callback passes on the section the owner chooses and looks for the program in the test's
    // folder. Section 0 arrives at the program as "-section=0".
    cServiceTrayOwner owner(sTrayOwnerServices{
        .access = GlobalAccessControl(), .pMessageBox = &box, .openControlPanel = [this](uint32_t section) {
            return OpenControlPanel(section, nullptr, nullptr, programs.Path());
        }});

    owner.RunCommand(ui::kCmdControlPanel);
    EXPECT_EQ(box.Shown(), std::vector<std::string>{"KeltService|T30004|" + kTrayErrorBox})
        << "no control panel program";

    testsupport::WriteArgumentRecorder(programs.Path(), kControlPanelProgram);
    owner.RunCommand(ui::kCmdControlPanel);
    EXPECT_EQ(testsupport::RecordedArgumentsOf(programs.Path(), kControlPanelProgram),
              testsupport::RecordedArguments{"-section=0"});
    // Still the one box from the failed first try, so the successful start added none.
    EXPECT_EQ(box.Shown().size(), 1u);
}

// "Show log" opens the logger's file; when that fails it is logged and shown.
TEST_F(ServiceTrayPrograms, AFailedLogOpeningIsLoggedAndShown)
{
    testsupport::GlobalLogCapture log;
    std::vector<std::filesystem::path> opened;
    // The callback reads this variable by reference, so the test can change the outcome between
    // two commands: 0 counts as opened, and the 2 set later counts as a failure.
    uint32_t answer = 0;
    cServiceTrayOwner owner(sTrayOwnerServices{.access = GlobalAccessControl(),
                                               .pMessageBox = &box,
                                               .openLog = [&](const std::filesystem::path& file) {
                                                   opened.push_back(file);
                                                   return answer;
                                               }});
    const std::string logFile = GlobalZenlog().m_sFilePath;

    owner.RunCommand(ui::kCmdShowLog);
    EXPECT_TRUE(box.Shown().empty());

    answer = 2;
    owner.RunCommand(ui::kCmdShowLog);
    // The callback receives the path in its native form, while the log line below carries the path
    // as the logger holds it. The same file is expected twice, since the failed opening was tried
    // as well.
    const std::filesystem::path expected = platform::ToNativePath(logFile);
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{expected, expected}));
    EXPECT_EQ(box.Shown(), std::vector<std::string>{"KeltService|T30006|" + kTrayErrorBox});
    EXPECT_TRUE(LoggedLineStartingWith(log, "Error|ShellExecute('" + logFile + "'') -> 2"));
}

}  // namespace
