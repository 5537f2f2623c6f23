// The service's side of the desktop windows: the main thread hands the on-screen
// display to the movers it makes, and the menu's Quit stops the service.
#include "service/service_tray.h"

#include <gtest/gtest.h>

#include <atomic>

#include "movers/mover_factory.h"
#include "service/access/access_control.h"
#include "tests/service/main_thread_fixture.h"
#include "ui/ui_services.h"

namespace {

using testsupport::MainThreadFixture;

class RecordingDisplay : public ui::IOnScreenDisplay {
public:
    void SetText(const std::string&, ui::COLORREF) override {}
};

// Makes no mover; keeps the display each request for one came with.
class DisplayRecordingFactory : public IMoverFactory {
public:
    sMoverObjects Create(eMoverType, const sMoverContext& context) override
    {
        display = context.pOSD;
        ++requests;
        return {};
    }
    std::atomic<ui::IOnScreenDisplay*> display{nullptr};
    std::atomic<int> requests{0};
};

class ServiceTray : public MainThreadFixture {};

TEST_F(ServiceTray, TheMainThreadHandsTheDisplayToTheMoversItMakes)
{
    RecordingDisplay display;
    DisplayRecordingFactory recording;
    thread = std::make_unique<cMainThread>(sMainThreadServices{.clock = clock,
                                                               .settings = settings,
                                                               .global = global,
                                                               .moverFactory = recording,
                                                               .pTray = &tray,
                                                               .pOSD = &display});
    thread->SetAPIServer(&api);
    thread->OnInitialize();
    thread->BeginRun();
    ASSERT_TRUE(CyclesUntil([&] { return recording.requests > 0; }));
    EXPECT_EQ(recording.display.load(), &display);
}

TEST(ServiceTrayOwner, QuitStopsTheServiceAndNoOtherCommandDoes)
{
    int quits = 0;
    cServiceTrayOwner owner(MOVER_ORX_USB, GlobalAccessControl(), [&] { ++quits; });
    for (uint32_t command : {ui::kCmdAbout, ui::kCmdSetup, ui::kCmdReset, ui::kCmdShowLog})
        owner.RunCommand(command);
    EXPECT_EQ(quits, 0);
    owner.RunCommand(ui::kCmdQuit);
    EXPECT_EQ(quits, 1);
}

}  // namespace
