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

#include "movers/mover_factory.h"
#include "platform/desktop/qt/ui_thread.h"
#include "service/access/access_control.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/service/main_thread_fixture.h"
#include "tests/service/test_gate.h"
#include "tests/support/wait_for.h"
#include "ui/status/status_widget.h"
#include "ui/ui_services.h"

namespace {

using testsupport::MainThreadFixture;

class RecordingDisplay : public ui::IOnScreenDisplay {
public:
    void SetText(const std::string&, ui::COLORREF) override {}
};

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
        ++requests;
        return {};
    }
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
    ASSERT_TRUE(CyclesUntil([&] { return recording.requests > 0; }));
    EXPECT_EQ(recording.display.load(), &display);
    EXPECT_EQ(recording.scripts.load(), &scripts);
}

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
    EXPECT_EQ(log.Lines().back(), "Warn|User requested service stop");
}

TEST(ServiceTrayOwner, TheEncoderErrorItemSwitchesTheDisplayFlag)
{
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
    ASSERT_TRUE(desktop.Send([&] {
        owner.RunCommand(ui::kCmdStatusWidget);
        running = owner.StatusWidget()->IsRunning();
        checked = owner.MenuFacts().statusWidgetRunning;
    }));
    EXPECT_TRUE(running);
    EXPECT_TRUE(checked);
    ASSERT_TRUE(desktop.Send([&] {
        owner.RunCommand(ui::kCmdStatusWidget);
        running = owner.StatusWidget()->IsRunning();
        checked = owner.MenuFacts().statusWidgetRunning;
    }));
    EXPECT_FALSE(running);
    EXPECT_FALSE(checked);
    desktop.Quit();
    desktop.Join();
}

// A mover whose reset and set-up open a dialog (they wait at the gate until the
// test closes it) and whose sensor is present and on.
class DialogMover : public cSimulatedMover {
public:
    DialogMover(const sMoverContext& context, eMoverType type, std::shared_ptr<sSimulatedMoverState> state,
                testsupport::cGate& dialog)
        : cSimulatedMover(context, type, std::move(state)), m_dialog(dialog)
    {
    }
    bool ResetArm() override
    {
        m_dialog.Enter();
        return false;
    }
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

private:
    testsupport::cGate& m_dialog;
};

class DialogMoverFactory : public IMoverFactory {
public:
    explicit DialogMoverFactory(cSimulatedMoverFactory& simulated) : m_simulated(simulated) {}
    sMoverObjects Create(eMoverType type, const sMoverContext& context) override
    {
        sMoverObjects objects = m_simulated.Create(type, context);
        objects.pMover = std::make_unique<DialogMover>(context, type, m_simulated.State(), dialog);
        objects.pOperations.reset();
        return objects;
    }
    testsupport::cGate dialog;  // the dialog the mover's reset and set-up open

private:
    cSimulatedMoverFactory& m_simulated;
};

class RecordingBox : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        std::lock_guard lock(mutex);
        shown.push_back(caption + "|" + text + "|" + std::to_string(flags));
        return 1;
    }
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
        moverFactory = &dialogs;
        api.clientTypes = {1};  // a client needs the mover
    }
    ~ServiceTrayCommands() override
    {
        dialogs.dialog.Release();
        if (menu.joinable()) menu.join();
    }

    cServiceTrayOwner MakeOwner(int32_t moverType)
    {
        return cServiceTrayOwner(
            sTrayOwnerServices{.moverType = moverType, .access = GlobalAccessControl(), .pMessageBox = &box});
    }

    DialogMoverFactory dialogs{factory};
    RecordingBox box;
    std::thread menu;  // the user-interface thread running a command
};

// While the reset dialog is open the main loop goes on and takes its mover lock:
// the command holds no lock of the main thread.
TEST_F(ServiceTrayCommands, TheResetDialogRunsWithoutTheMainThreadsLock)
{
    Start();
    Connect();
    cServiceTrayOwner owner = MakeOwner(MOVER_ORX_USB);
    owner.AttachMainThread(thread.get(), &api);
    menu = std::thread([&] { owner.RunCommand(ui::kCmdReset); });
    ASSERT_TRUE(dialogs.dialog.WaitEntered());

    std::atomic<bool> taken{false};
    std::thread other([&] {
        const sMoverRef mover = thread->TakeMover();
        taken = static_cast<bool>(mover);
    });
    const bool free = testsupport::WaitFor([&] { return taken.load(); });
    dialogs.dialog.Release();
    other.join();
    menu.join();
    ASSERT_TRUE(free) << "the mover lock was held while the dialog was open";
    EXPECT_TRUE(Cycles(5));
    // The mover's reset failed: the operator is told.
    EXPECT_EQ(box.Shown().size(), 1u);
}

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
    owner.AttachMainThread(nullptr, nullptr);
    EXPECT_FALSE(owner.MenuFacts().connected);
}

TEST_F(ServiceTrayCommands, CalibratingWithoutAMoverTellsTheOperator)
{
    testsupport::GlobalLogCapture log;
    cServiceTrayOwner owner = MakeOwner(MOVER_ORX_USB);
    owner.RunCommand(ui::kCmdCalibrateProbe);
    ASSERT_EQ(box.Shown().size(), 1u);
    EXPECT_EQ(box.Shown()[0], "KeltService|PCMM is null|" + std::to_string(0x10030));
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
    EXPECT_FALSE(facts.connectionState.empty());
    EXPECT_TRUE(facts.armInfoFilled);
}

}  // namespace
