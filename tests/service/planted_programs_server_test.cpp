// The server program refuses what someone else could have planted for it to run
// or load: a macro in a macros folder everyone may write, the Quolla arm's library
// in a program folder everyone may write, and a QBK tracker library in such a
// folder. Each refusal is logged with the path and the reason, and nothing runs.
#include <sys/stat.h>

#include "references/reference_request.h"
#include "tests/service/server_process_fixture.h"
#include "vendorlibs/vesk/vesk.h"

namespace servertest {
namespace {

using testing::HasSubstr;

class PlantedProgramsTest : public ServerProcessTest {
protected:
    // Waits until the server's log holds `text`.
    bool WaitForLog(const std::string& text)
    {
        return testsupport::WaitFor([&] { return Log().find(text) != std::string::npos; }, kStartMs);
    }
    void Stop(testsupport::ProgramProcess& server)
    {
        EXPECT_EQ(RunCommand({"-stop"}), 0);
        ASSERT_EQ(server.WaitForExit(kStopMs), 0);
    }
};

TEST_F(PlantedProgramsTest, AMacroInAFolderEveryoneMayWriteNeverRuns)
{
    const fs::path ran = m_folder.Path() / "macro-ran";
    const fs::path macros = platform::CommonAppDataFolder() / "Macros";
    fs::create_directories(macros);
    const fs::path planted = macros / "planted.sh";
    std::ofstream(planted) << "#!/bin/sh\necho ran >> \"$1\"\n";
    fs::permissions(planted, fs::perms::owner_all);
    ASSERT_EQ(chmod(macros.c_str(), 0777), 0);
    const std::string line = planted.string() + " " + ran.string();

    // The demo plate, which the simulated probe locks and unlocks, runs the macro on both.
    auto server = StartOnDemoPlateWithMacros(line, line);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(WaitForLog("Reference macro '" + line + "' refused: '" + macros.string() +
                           "' is not trusted: '" + macros.string() + "' may be written by every user"))
        << Log();
    Stop(*server);
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_THAT(Log(), testing::Not(HasSubstr("Reference macro started")));
}

TEST_F(PlantedProgramsTest, TheQuollaLibraryInAFolderEveryoneMayWriteIsNotLoaded)
{
    const fs::path library = m_program.parent_path() / kVeskLibraryFileName;
    fs::copy_file(KELT_VESK_LIBRARY, library);
    ASSERT_EQ(chmod(m_program.parent_path().c_str(), 0777), 0);
    CKeltSettings settings = LoopbackArmSettings();
    settings.m_Arm.eType = MOVER_QUOLLA_LINKED_TCP;
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));

    auto server = Start({"-debug"}, {{"KELT_QUOLLA_ARM", "4242"}});
    EXPECT_TRUE(WaitForLog("LoadLibrary('" + library.string() + "') refused: '" +
                           m_program.parent_path().string() + "' may be written by every user"))
        << Log();
    Stop(*server);
    EXPECT_THAT(Log(), testing::Not(HasSubstr("CQuolla::PreparePCMM OK")));
}

TEST_F(PlantedProgramsTest, AQBKLibraryInAFolderEveryoneMayWriteIsNotLoaded)
{
    const fs::path folder = m_folder.Path() / "planted";
    fs::create_directories(folder);
    const fs::path library = folder / fs::path(KELT_QBK_LIBRARY).filename();
    fs::copy_file(KELT_QBK_LIBRARY, library);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    CKeltSettings settings = LoopbackArmSettings();
    settings.m_Arm.eType = MOVER_TRACKER_QBK;
    settings.m_LaserTracker.sIPAddress = "127.0.0.1";
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));

    // The tracker is connected once a client needs it.
    auto server = Start({"-debug"}, {{"KELT_QBK_LIBRARY", library.string()}});
    auto console = std::make_unique<testsupport::ProgramProcess>(
        KELT_CONSOLE_PROGRAM, std::vector<std::string>{"--seconds", "20"}, m_folder.Path());
    EXPECT_TRUE(WaitForLog("'" + library.string() + "' refused: '" + folder.string() +
                           "' may be written by every user"))
        << Log();
    console.reset();
    Stop(*server);
    EXPECT_THAT(Log(), testing::Not(HasSubstr("cVentrelTrackerMoverQBK::PreparePCMM OK")));
}

}  // namespace
}  // namespace servertest
