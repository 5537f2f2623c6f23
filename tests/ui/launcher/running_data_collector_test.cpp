// A running data collector is reached through its own process: the one that
// holds the data collector's mutex. A window of another program whose title
// begins with the same text is never brought to the front nor asked to close.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/process/process_launcher.h"
#include "platform/windows/registered_messages.h"
#include "platform/windows/windows.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"
#include "ui/launcher/companion_launcher.h"

namespace {

using RecordLines = std::vector<std::string>;

// The collector's window comes after the impostor's in handle order, so a
// search by title alone would meet the impostor first.
constexpr const char* kCollectorHandle = "7ffe0000";
constexpr platform::HWND kImpostorWindow = 0x00010000;

RecordLines ReadRecordLines(const std::filesystem::path& path)
{
    RecordLines lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int CountRecordLines(const std::filesystem::path& path, const std::string& wanted)
{
    int count = 0;
    for (const std::string& line : ReadRecordLines(path)) count += line == wanted ? 1 : 0;
    return count;
}

class RunningDataCollector : public testing::Test {
protected:
    RunningDataCollector()
    {
        chmod(folder.Path().c_str(), 0755);
        // The launcher starts the stand-in in place of the data collector.
        const std::filesystem::path program = folder.Path() / "KeltDataCollector.exe";
        std::ofstream(program) << "#!/bin/sh\nexec '" << KELT_COMPANION_PEER << "' collector '"
                               << collectorRecord.string() << "' " << kCollectorHandle << "\n";
        chmod(program.c_str(), 0755);
        // Messages to another process go out in the name of a window of this one.
        ownWindow = platform::CreateWindow("", platform::DefWindowProc);
    }
    ~RunningDataCollector() override
    {
        for (const pid_t started : startedProcesses) kill(started, SIGKILL);
        platform::DestroyWindow(ownWindow);
    }
    // Waits until the stand-in writing `record` can be found, and notes its process.
    bool WaitUntilReady(const std::filesystem::path& record)
    {
        if (!testsupport::WaitFor([&] {
                const RecordLines lines = ReadRecordLines(record);
                return !lines.empty() && lines.front().starts_with("ready ");
            }))
            return false;
        startedProcesses.push_back(std::stoi(ReadRecordLines(record).front().substr(6)));
        return true;
    }

    testsupport::TempFolder folder{"kelt-collector", testsupport::TempBase::Trusted};
    const std::filesystem::path collectorRecord = folder.Path() / "collector.record";
    const std::filesystem::path impostorRecord = folder.Path() / "impostor.record";
    platform::FakeClock clock;
    platform::HWND ownWindow = platform::kNoWindow;
    std::vector<pid_t> startedProcesses;
};

TEST_F(RunningDataCollector, OnlyItsOwnWindowIsBroughtToTheFrontAndAskedToClose)
{
    ui::cCompanionLauncher launcher({folder.Path(), folder.Path()}, clock);
    ASSERT_NE(ownWindow, platform::kNoWindow);
    ASSERT_EQ(launcher.ExecuteDataCollector(nullptr, false), 0u);
    ASSERT_TRUE(WaitUntilReady(collectorRecord));
    ASSERT_EQ(platform::LaunchProcess(KELT_COMPANION_PEER, {"impostor", impostorRecord.string(), "00010000"}),
              0u);
    ASSERT_TRUE(WaitUntilReady(impostorRecord));

    // The menu's item only brings the running one to the front.
    EXPECT_EQ(launcher.ExecuteDataCollector(nullptr, false), 0x25145E1Cu);
    EXPECT_TRUE(testsupport::WaitFor([&] { return CountRecordLines(collectorRecord, "restore") == 1; }));

    // A script start asks it to close five times; it stays, so it comes to the front.
    ui::sScriptRequest check;
    check.nKind = 4;
    EXPECT_EQ(launcher.ExecuteScript(check, 2, 0, false, 0, 0, 0, 0), 0x25145E1Cu);
    EXPECT_TRUE(testsupport::WaitFor([&] {
        return CountRecordLines(collectorRecord, "close") == 5 &&
               CountRecordLines(collectorRecord, "restore") == 2;
    }));

    // Whatever reached the impostor came before this message.
    EXPECT_TRUE(
        platform::PostMessage(kImpostorWindow, platform::RegisterWindowMessage("KELT_TEST_BARRIER"), 0, 0));
    EXPECT_TRUE(testsupport::WaitFor([&] { return CountRecordLines(impostorRecord, "barrier") == 1; }));
    const RecordLines impostorLines = ReadRecordLines(impostorRecord);
    EXPECT_EQ(RecordLines(impostorLines.begin() + 1, impostorLines.end()), RecordLines{"barrier"});
}

}  // namespace
