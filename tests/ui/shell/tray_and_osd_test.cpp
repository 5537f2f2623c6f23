// The icon and the display a server keeps on the desktop: made on a desktop,
// the display only when enabled and placed as asked; nothing without a desktop;
// gone at End, after which callers reach nothing.
#include "ui/shell/tray_and_osd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/desktop/qt/ui_thread.h"
#include "ui/desktop/desktop_services.h"
#include "ui/osd/osd_window.h"
#include "ui/tray/tray_menu_items.h"

namespace {

// Answers the icon's menu with default facts and drops every command, so nothing these tests see
// comes from a menu owner.
class NoMenu : public ui::ITrayOwner {
public:
    ui::sTrayMenuFacts MenuFacts() override { return {}; }
    void RunCommand(uint32_t) override {}
};

// The reader owns the map through its capture, so the pointer it returns stays good only while
// that reader lives. An absent name gives null, as getenv does; an empty map therefore stands for
// a machine with no DISPLAY.
platform::EnvironmentReader Environment(std::map<std::string, std::string> variables)
{
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

// The display windows alive, and the alignment of the first (user-interface thread).
struct sOSDWindows {
    int count = 0;
    // Left is also what remains when no window was found, so the alignment means something only
    // when count is above zero.
    ui::eOSDAlign align = ui::eOSDAlign::Left;
};

// Widgets may be touched only on the user-interface thread, so the walk is sent there. It fills a
// local by reference, which relies on Send returning after the work has run.
sOSDWindows OSDWindows(ui::cDesktopServices& desktop)
{
    sOSDWindows found;
    EXPECT_TRUE(desktop.UiThread()->Send([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* osd = dynamic_cast<ui::cOSDWnd*>(window)) {
                // The old count is compared, so only the first window sets the alignment while
                // later ones still add to the count.
                if (found.count++ == 0) found.align = osd->Align();
            }
    }));
    return found;
}

// The clock and the menu outlive the desktop and windows each test makes as locals; of those, the
// windows are declared last and so go first.
class TrayAndOSD : public ::testing::Test {
protected:
    platform::FakeClock clock;
    NoMenu menu;
};

TEST_F(TrayAndOSD, WithoutADesktopNothingIsMade)
{
    ui::cDesktopServices desktop(clock, Environment({}));
    // The display is asked for here, so its absence comes from the missing desktop and not from
    // the flag.
    ui::cTrayAndOSD windows(desktop, true, 4, 1, menu);
    EXPECT_FALSE(windows.HasTray());
    EXPECT_EQ(windows.OSD(), nullptr);
    windows.SetIcon(20141);  // reaches nothing
    windows.SetTooltip("text");
    windows.ShowBalloon("KeltService", "text");
}

TEST_F(TrayAndOSD, OnADesktopTheIconAndTheDisplayPlacedByItsPositionAreMade)
{
    ui::cDesktopServices desktop(clock, Environment({{"DISPLAY", ":0"}}));
    // OSDWindows uses this thread without a null check, so the test stops here if there is none.
    ASSERT_NE(desktop.UiThread(), nullptr);
    const std::pair<int32_t, ui::eOSDAlign> cases[] = {
        {8, ui::eOSDAlign::Right}, {4, ui::eOSDAlign::Centre}, {0, ui::eOSDAlign::Left}};
    for (const auto& [position, align] : cases) {
        // Made anew for each position: the previous display has to be gone when its owner leaves
        // scope, or the second round would count 2.
        ui::cTrayAndOSD windows(desktop, true, position, 1, menu);
        EXPECT_TRUE(windows.HasTray());
        ASSERT_NE(windows.OSD(), nullptr);
        const sOSDWindows shown = OSDWindows(desktop);
        EXPECT_EQ(shown.count, 1);
        EXPECT_EQ(shown.align, align) << position;
    }
}

TEST_F(TrayAndOSD, TheDisplayIsMadeOnlyWhenEnabled)
{
    ui::cDesktopServices desktop(clock, Environment({{"DISPLAY", ":0"}}));
    ui::cTrayAndOSD windows(desktop, false, 4, 1, menu);
    EXPECT_TRUE(windows.HasTray());
    EXPECT_EQ(windows.OSD(), nullptr);
    EXPECT_EQ(OSDWindows(desktop).count, 0);
}

TEST_F(TrayAndOSD, EndRemovesTheWindowsAndLaterCallsReachNothing)
{
    ui::cDesktopServices desktop(clock, Environment({{"DISPLAY", ":0"}}));
    ui::cTrayAndOSD windows(desktop, true, 4, 1, menu);
    // Fetched before End and used after it: the object behind the pointer must outlast the window
    // it writes to.
    ui::IOnScreenDisplay* osd = windows.OSD();
    ASSERT_NE(osd, nullptr);
    windows.End();
    EXPECT_EQ(OSDWindows(desktop).count, 0);
    osd->SetText("after the end", 0x00FF00);
    windows.SetIcon(20141);
    windows.ShowBalloon("KeltService", "after the end");
    // Counted again because the calls after End must not bring a window back.
    EXPECT_EQ(OSDWindows(desktop).count, 0);
}

TEST_F(TrayAndOSD, TheWindowsGoWithTheUserInterfaceThread)
{
    ui::cDesktopServices desktop(clock, Environment({{"DISPLAY", ":0"}}));
    ui::cTrayAndOSD windows(desktop, true, 4, 1, menu);
    ui::IOnScreenDisplay* osd = windows.OSD();
    ASSERT_NE(osd, nullptr);
    ASSERT_EQ(OSDWindows(desktop).count, 1);
    // The display window tells when it goes (on the user-interface thread).
    std::atomic<bool> destroyed{false};
    // Connected without a receiver object, the inner lambda runs on whichever thread destroys the
    // window, hence the atomic flag it sets.
    ASSERT_TRUE(desktop.UiThread()->Send([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (dynamic_cast<ui::cOSDWnd*>(window) != nullptr)
                QObject::connect(window, &QObject::destroyed, [&] { destroyed = true; });
    }));
    // The flag is read right after this call with no waiting, so Quit must return only once the
    // window is gone, although End was not called first.
    desktop.Quit();
    EXPECT_TRUE(destroyed);
    osd->SetText("after the quit", 0x00FF00);
    osd->SetPictureText("/nonexistent/lock.png", "after the quit", 5000, 0x00FF00);
    windows.SetTooltip("after the quit");
    windows.SetIcon(20141);
    windows.ShowBalloon("KeltService", "after the quit");
    windows.End();
    EXPECT_FALSE(desktop.UiThread()->IsRunning());
}

TEST_F(TrayAndOSD, APictureMessageReachesTheDisplay)
{
    ui::cDesktopServices desktop(clock, Environment({{"DISPLAY", ":0"}}));
    ui::cTrayAndOSD windows(desktop, true, 4, 1, menu);
    ui::IOnScreenDisplay* osd = windows.OSD();
    ASSERT_NE(osd, nullptr);
    osd->SetPictureText("/nonexistent/lock.png", "Locked", 5000, 0x00FF00);
    // Both start at values the checks below reject, so a display that is not found fails the test.
    // The picture need not exist, as only the path and time handed over are compared.
    std::string picture;
    uint32_t displayTime = 0;
    ASSERT_TRUE(desktop.UiThread()->Send([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* display = dynamic_cast<ui::cOSDWnd*>(window)) {
                picture = display->Picture();
                displayTime = display->DisplayTime();
            }
    }));
    EXPECT_EQ(picture, "/nonexistent/lock.png");
    EXPECT_EQ(displayTime, 5000u);
}

}  // namespace
