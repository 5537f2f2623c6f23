/*
 * Runs cSystemTray on a live user-interface thread with the fake clock. Make builds the tray on
 * that thread and TearDown destroys it there, while RecordingOwner supplies the menu's facts and
 * keeps the commands that clicks and menu items run. Icon and tooltip changes asked for from
 * another thread take effect later, so the tests wait for the result and don't read it straight
 * after the call. The watch on the notification area is driven by advancing the clock, and its
 * reaction is read from the captured log.
 */
#include "ui/tray/system_tray.h"

#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>
#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "tests/foundation/global_log_capture.h"
#include "tests/ui/support/ui_fixture.h"

namespace {

// MenuFacts returns the current `facts` by value, so a test may change them up to the moment the
// menu is built.
class RecordingOwner : public ui::ITrayOwner {
public:
    ui::sTrayMenuFacts MenuFacts() override { return facts; }
    void RunCommand(uint32_t command) override { commands.push_back(command); }
    ui::sTrayMenuFacts facts;
    std::vector<uint32_t> commands;
};

class SystemTray : public uitest::UiFixture {
protected:
    // The mover type goes both into the owner's facts and into the tray's constructor, so that
    // icon and menu speak of the same mover.
    void Make(int32_t moverType, ui::cSystemTray::TrayAvailability available = {})
    {
        owner.facts.moverType = moverType;
        OnUi([&] { tray = std::make_unique<ui::cSystemTray>(ui, moverType, owner, available); });
    }
    bool Logged(const std::string& line) const
    {
        // The whole line has to match, including its "Trace|" prefix.
        const auto lines = log.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    testsupport::GlobalLogCapture log;
    void TearDown() override
    {
        // The fixture's members are destroyed on the test's thread, so the tray is released here
        // first, on its own thread.
        OnUi([&] { tray.reset(); });
    }
    RecordingOwner owner;
    std::unique_ptr<ui::cSystemTray> tray;
};

TEST_F(SystemTray, IconsSetFromAnotherThreadShowTheirTrackerForm)
{
    Make(21);
    OnUi([&] { EXPECT_EQ(tray->IconId(), 20218u); });
    // join() ends the calling thread but doesn't prove that the icon has changed. For mover type
    // 21 the requested 20141 appears as 20219, while 0 stays 0.
    std::thread([&] { tray->SetIcon(20141); }).join();
    EXPECT_TRUE(Eventually([&] { return tray->IconId() == 20219u; }));
    std::thread([&] { tray->SetIcon(0); }).join();
    EXPECT_TRUE(Eventually([&] { return tray->IconId() == 0u; }));
}

// While the user-interface thread is busy, an icon or tooltip asked for from
// another thread waits for it: the icon object is changed on that thread only.
TEST_F(SystemTray, ChangesFromAnotherThreadWaitForTheUserInterfaceThread)
{
    Make(21);
    std::promise<void> held;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Parks the user-interface thread until `release` is set. `held` can be captured by reference
    // because the test waits for it before going on; the shared future is copied into the work.
    ASSERT_TRUE(ui.Post([&held, released] {
        held.set_value();
        released.wait();
    }));
    // Without this wait the requests below could be made before the thread is really blocked, and
    // the test would prove nothing.
    held.get_future().wait();
    tray->SetIcon(20141);
    tray->SetTooltip("Connected");
    // Read directly from the test's thread: OnUi would wait for the parked thread, which is
    // released only afterwards. The result is kept and judged after the release.
    const bool unchanged = tray->IconId() == 20218u && tray->Icon().toolTip().isEmpty();
    release.set_value();
    EXPECT_TRUE(unchanged) << "the icon or its tooltip changed on the calling thread";
    EXPECT_TRUE(
        Eventually([&] { return tray->IconId() == 20219u && tray->Icon().toolTip() == "Connected"; }));
}

// The desktop's notification area goes and comes back (its panel restarted): the
// icon shown before is added again.
TEST_F(SystemTray, TheIconIsAddedAgainWhenTheNotificationAreaComesBack)
{
    // Both are atomic because the tray's callback and the test use them from different threads.
    std::atomic<bool> available{true};
    std::atomic<int> looks{0};
    Make(0, [&] {
        ++looks;
        return available.load();
    });
    std::thread([&] { tray->SetIcon(20142); }).join();
    EXPECT_TRUE(Eventually([&] { return tray->IconId() == 20142u; }));
    // One look of the tray's watch on the fake clock.
    const auto look = [&] {
        // The count is taken before the clock moves, so a higher count proves that the watch has
        // asked again since then.
        const int before = looks;
        clock.Advance(std::chrono::milliseconds(ui::cSystemTray::kTrayWatchMs));
        EXPECT_TRUE(Eventually([&] { return looks > before; }));
    };

    available = false;
    // This look must find the area gone. The icon is added again on the change from gone to back,
    // so a single look after the return would show no change.
    look();
    available = true;
    EXPECT_FALSE(Logged("Trace|WM_TASKBARCREATED received"));
    look();
    EXPECT_TRUE(Eventually([&] { return Logged("Trace|WM_TASKBARCREATED received"); }));
    OnUi([&] {
        EXPECT_EQ(tray->IconId(), 20142u);
        EXPECT_TRUE(tray->Icon().isVisible());
    });
}

TEST_F(SystemTray, TooltipIsCutTo127Characters)
{
    Make(7);
    // Of the 200 characters the first 127 remain.
    std::thread([&] { tray->SetTooltip(std::string(200, 'x')); }).join();
    EXPECT_TRUE(Eventually([&] { return tray->Icon().toolTip().size() == 127; }));
}

TEST_F(SystemTray, LeftClickRunsTheToolBoxForAnOrxArm)
{
    Make(0);
    OnUi([&] { tray->OnLeftClick(); });
    EXPECT_EQ(owner.commands, std::vector<uint32_t>{40031});
}

TEST_F(SystemTray, MenuHoldsTheItemsOfTheFactsAndRunsTheirCommands)
{
    Make(21);
    // Set after the tray was made: the menu must use the facts as they are when it is built. Level
    // 20 gives a tracker the short menu.
    owner.facts.profileLevel = 20;
    OnUi([&] {
        auto menu = tray->BuildMenu();
        // Separators are noted as 0, so that their positions are compared too.
        std::vector<uint32_t> commands;
        for (QAction* action : menu->actions())
            commands.push_back(action->isSeparator() ? 0 : action->data().toUInt());
        EXPECT_EQ(commands, (std::vector<uint32_t>{40004, 0, 40011, 40023, 40024, 40012, 40009}));
        EXPECT_EQ(menu->defaultAction()->data().toUInt(), 40004u);
        // Triggering the last item shows that its command travels through the menu to the owner.
        menu->actions().back()->trigger();
    });
    EXPECT_EQ(owner.commands, std::vector<uint32_t>{40009});
}

TEST_F(SystemTray, MenuItemsMeasureIconTextAndSixWithTheCheckMarkRoom)
{
    Make(7);
    OnUi([&] {
        ui::cTrayMenuStyle style;
        QStyleOptionMenuItem option;
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.text = "&Quit";
        option.fontMetrics = QFontMetrics(QApplication::font());
        // The text is measured without the ampersand, which only marks the shortcut letter and
        // takes no room.
        const int textWidth = option.fontMetrics.horizontalAdvance("Quit");
        // The width is 32 for the icon, the text, 6 more, and 24 for the check mark.
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuItem, &option, {}, nullptr),
                  QSize(32 + textWidth + 6 + 24, 36));
        // The option still holds its text, so the fixed 10 by 6 also shows that a separator
        // ignores it.
        option.menuItemType = QStyleOptionMenuItem::Separator;
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuItem, &option, {}, nullptr), QSize(10, 6));
    });
}

}  // namespace
