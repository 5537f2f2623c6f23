// The server shows windows only on a desktop; without one, no user interface
// starts and questions take their defaults.
#include "ui/desktop/desktop_services.h"

#include <gmock/gmock.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/operator/error_box.h"
#include "platform/clock.h"
#include "platform/desktop/qt/ui_thread.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/dialogs/kelt_message_box.h"

namespace {

// Checks how the environment decides between real windows and default answers. The variables come
// from a map behind a reader function, so the results do not hang on the machine running the
// tests. cDesktopServices either has no user-interface thread, and then answers message boxes
// itself and logs that it did, or runs one until Quit. After Quit the thread object is still there
// but stopped, and boxes are answered by default again.
platform::EnvironmentReader Environment(std::map<std::string, std::string> variables)
{
    // The closure owns the map, so the returned pointers stay valid as long as the reader lives. A
    // variable that is not in the map gives null, as getenv does.
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

TEST(HasDesktop, DisplayOrWaylandDisplayMakesADesktop)
{
    // A variable that is set but empty counts like a missing one, and the session type alone does
    // not make a desktop.
    const std::pair<std::map<std::string, std::string>, bool> cases[] = {
        {{}, false},
        {{{"DISPLAY", ""}}, false},
        {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"XDG_SESSION_TYPE", "x11"}}, false},
    };
    for (const auto& [variables, desktop] : cases)
        EXPECT_EQ(platform::HasDesktop(Environment(variables)), desktop) << variables.size();
}

TEST(DesktopServices, WithoutADesktopNoUserInterfaceStartsAndBoxesAreAnsweredByDefault)
{
    testsupport::GlobalLogCapture log;
    platform::FakeClock clock;
    ui::cDesktopServices services(clock, Environment({}));
    EXPECT_EQ(services.UiThread(), nullptr);
    EXPECT_EQ(services.MessageBox().Show("Question?", "KeltService", 0x10024), 2);
    EXPECT_THAT(log.Text(),
                ::testing::HasSubstr("Warn|No desktop: message box \"KeltService\" (flags 0x10024) "
                                     "takes its default answer 2: Question?"));
}

TEST(DesktopServices, OnADesktopTheUserInterfaceThreadRunsUntilQuit)
{
    platform::FakeClock clock;
    ui::cDesktopServices services(clock, Environment({{"DISPLAY", ":0"}}));
    ASSERT_NE(services.UiThread(), nullptr);
    EXPECT_TRUE(services.UiThread()->IsRunning());
    bool ranThere = false;
    // ranThere is read straight after Send, which relies on Send returning once the function has
    // run.
    ASSERT_TRUE(services.UiThread()->Send([&] { ranThere = services.UiThread()->IsUserInterfaceThread(); }));
    EXPECT_TRUE(ranThere);

    // After the quit the services answer as without a desktop.
    services.Quit();
    // The pointer is not null after the quit, so a caller has to ask IsRunning as well as compare
    // with null.
    EXPECT_FALSE(services.UiThread()->IsRunning());
    // The capture starts after the quit, so the matched text does not come from the earlier steps.
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(services.MessageBox().Show("Question?", "KeltService", 0x4), 2);
    EXPECT_THAT(log.Text(), ::testing::HasSubstr("No desktop"));
}

TEST(DesktopServices, AnErrorBoxDoesNotWaitForTheOperator)
{
    platform::FakeClock clock;
    ui::cDesktopServices services(clock, Environment({{"DISPLAY", ":0"}}));
    ASSERT_NE(services.UiThread(), nullptr);
    // A guarded method that failed while holding a lock shows its error and goes on.
    std::mutex held;
    {
        std::lock_guard lock(held);
        // Nobody clicks in this test: if ShowRaised waited for an answer, it would hang here with
        // the lock held.
        ui::cErrorBox(&services.MessageBox()).ShowRaised("Open -> 5");
    }
    QString shown;
    // The window may open after ShowRaised has returned, hence up to 1000 looks. An empty title
    // means "not found yet"; the title is copied on the user-interface thread, so no pointer to
    // the box is kept.
    for (int i = 0; i < 1000 && shown.isEmpty(); ++i) {
        ASSERT_TRUE(services.UiThread()->Send([&] {
            if (auto* box = uitest::Shown<ui::CKeltMessageBox>()) shown = box->windowTitle();
        }));
        std::this_thread::yield();
    }
    EXPECT_EQ(shown, "KeltService");
    // Still open when the desktop ends: it goes with it.
    services.Quit();
}

}  // namespace
