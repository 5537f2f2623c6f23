/*
 * Checks that OpenControlPanel starts a program from a given folder, or raises the window of one
 * already running, and reports failures in a message box. A small shell script stands in for the
 * program and records its arguments in a file beside itself, which the tests then read. The tests
 * pass recording doubles for windows and message boxes, so nothing appears on a desktop. The last
 * test covers the failure path of CreateUinputPointer.
 */
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "movers/control_panel.h"
#include "platform/named/named_objects.h"
#include "platform/win32_error.h"
#include "tests/movers/mover_doubles.h"
#include "tests/support/temp_folder.h"

namespace moverstest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ControlPanelTest : public ::testing::Test {
protected:
    // A harmless control panel that writes its arguments beside itself.
    void InstallProgram()
    {
        const auto program = m_folder.Path() / kControlPanelProgram;
        // printf repeats its format for each argument, so every argument ends in a bar and a split
        // one would show. Writing to args.tmp and renaming it means that a reader who sees
        // args.txt sees it complete.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                                  "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n";
        // A file made by ofstream has no execute permission, so it could not be started without
        // this.
        chmod(program.c_str(), 0755);
    }
    // The arguments the program got, once it has written them (it runs on its own).
    std::string Arguments()
    {
        const auto file = m_folder.Path() / "args.txt";
        // Waits at most about 5 seconds (500 times 10 ms). If the file never comes, the stream
        // fails to open and the result is an empty string.
        for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::TempFolder m_folder{"program", testsupport::TempBase::Trusted};
    RecordingDesktopWindows windows;
    RecordingMessageBox messageBox;
};

TEST_F(ControlPanelTest, StartsTheProgramWithItsSectionWithoutAShell)
{
    InstallProgram();
    EXPECT_TRUE(OpenControlPanel(3, &windows, &messageBox, m_folder.Path()));
    EXPECT_EQ(Arguments(), "-section=3|");
    EXPECT_THAT(windows.titles, IsEmpty());
}

TEST_F(ControlPanelTest, ARunningControlPanelIsBroughtToTheFront)
{
    InstallProgram();
    // The mutex marks a control panel as running, and must stay in scope until OpenControlPanel
    // has looked for it.
    const auto running = platform::NamedMutex::Create("Global\\KeltControlPanelMutex", true,
                                                      platform::ObjectAccess::KeltGroup);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(OpenControlPanel(1, &windows, &messageBox, m_folder.Path()));
    EXPECT_THAT(windows.titles, ElementsAre("Kelt Control Panel"));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "args.txt"));
}

TEST_F(ControlPanelTest, AMissingProgramIsReported)
{
    EXPECT_FALSE(OpenControlPanel(1, &windows, &messageBox, m_folder.Path()));
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].caption, "Kelt Control Panel");
    // Nothing was installed, so the start fails with Win32 error 2, file not found.
    EXPECT_THAT(messageBox.shown[0].text, HasSubstr("KeltControlPanel.exe\" -section=1') -> 2 ("));
}

// It runs with the server's rights: one that someone else could have changed is
// refused, logged with the reason, and the operator is told.
TEST_F(ControlPanelTest, AProgramOthersCouldChangeIsNotStarted)
{
    InstallProgram();
    // Only the folder is opened to everyone; the program keeps mode 0755. Write access to the
    // folder is enough to replace the file, hence error 5, access denied.
    chmod(m_folder.Path().c_str(), 0777);
    EXPECT_FALSE(OpenControlPanel(1, &windows, &messageBox, m_folder.Path()));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "args.txt"));
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_THAT(messageBox.shown[0].text, HasSubstr("KeltControlPanel.exe\" -section=1') -> 5 ("));
}

TEST(PointerInput, AMissingDeviceFailsWithItsWin32Error)
{
    platform::FakeClock clock;
    // Cleared first, so that the 2 checked below must come from this call and not from an earlier
    // failure.
    platform::SetLastError(0);
    EXPECT_EQ(platform::CreateUinputPointer(clock, 1920, 1080, "/nonexistent/uinput"), nullptr);
    EXPECT_EQ(platform::GetLastError(), 2u);
}

}  // namespace
}  // namespace moverstest
