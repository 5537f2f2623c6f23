#include "ui/tray/system_tray.h"

#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>
#include <thread>
#include <vector>

#include "tests/ui/support/ui_fixture.h"

namespace {

class RecordingOwner : public ui::ITrayOwner {
public:
    ui::sTrayMenuFacts MenuFacts() override { return facts; }
    void RunCommand(uint32_t command) override { commands.push_back(command); }
    ui::sTrayMenuFacts facts;
    std::vector<uint32_t> commands;
};

class SystemTray : public uitest::UiFixture {
protected:
    void Make(int32_t moverType)
    {
        owner.facts.moverType = moverType;
        OnUi([&] { tray = std::make_unique<ui::cSystemTray>(ui, moverType, owner); });
    }
    void TearDown() override
    {
        OnUi([&] { tray.reset(); });
    }
    RecordingOwner owner;
    std::unique_ptr<ui::cSystemTray> tray;
};

TEST_F(SystemTray, IconsSetFromAnotherThreadShowTheirTrackerForm)
{
    Make(21);
    OnUi([&] { EXPECT_EQ(tray->IconId(), 20218u); });
    std::thread([&] { tray->SetIcon(20141); }).join();
    EXPECT_TRUE(Eventually([&] { return tray->IconId() == 20219u; }));
    std::thread([&] { tray->SetIcon(0); }).join();
    EXPECT_TRUE(Eventually([&] { return tray->IconId() == 0u; }));
}

TEST_F(SystemTray, TooltipIsCutTo127Characters)
{
    Make(7);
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
    owner.facts.profileLevel = 20;
    OnUi([&] {
        auto menu = tray->BuildMenu();
        std::vector<uint32_t> commands;
        for (QAction* action : menu->actions())
            commands.push_back(action->isSeparator() ? 0 : action->data().toUInt());
        EXPECT_EQ(commands, (std::vector<uint32_t>{40004, 0, 40011, 40023, 40024, 40012, 40009}));
        EXPECT_EQ(menu->defaultAction()->data().toUInt(), 40004u);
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
        const int textWidth = option.fontMetrics.horizontalAdvance("Quit");
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuItem, &option, {}, nullptr),
                  QSize(32 + textWidth + 6 + 24, 36));
        option.menuItemType = QStyleOptionMenuItem::Separator;
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuItem, &option, {}, nullptr), QSize(10, 6));
    });
}

}  // namespace
