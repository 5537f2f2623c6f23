// The server program with the Quolla arm's mover (type 2) over the arm library's
// stand-in installed beside it, with the scripted arm behind it: the console
// client receives its positions.
#include "tests/service/server_process_fixture.h"
#include "vendorlibs/vesk/vesk.h"

namespace servertest {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST_F(ServerProcessTest, QuollaArmStreamsPositionsToTheConsoleClient)
{
    // Installed beside the program, where it loads the library from.
    fs::copy_file(KELT_VESK_LIBRARY, m_program.parent_path() / kVeskLibraryFileName);
    CKeltSettings settings = LoopbackArmSettings();
    settings.m_Arm.eType = MOVER_QUOLLA_LINKED_TCP;
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));

    auto server = Start({"-debug"}, {{"KELT_QUOLLA_ARM", "4242"}});
    auto console = std::make_unique<testsupport::ProgramProcess>(
        KELT_CONSOLE_PROGRAM, std::vector<std::string>{"--seconds", "5"}, m_folder.Path());
    ASSERT_EQ(console->WaitForExit(kStopMs), 0) << console->Stderr();
    const std::string printed = console->Stdout();
    EXPECT_THAT(printed, HasSubstr("1004 KELTCI_RESULT request=2000 (register) result=0 (success) size=0\n"));
    EXPECT_THAT(printed, HasSubstr("1000 KELTCI_ARM"));
    EXPECT_THAT(printed, HasSubstr("1002 KELTCI_POSITION"));
    // The probe's name and type name are the shipped translations.
    EXPECT_THAT(printed, HasSubstr("type=2 (Contact probe) name=\"Probe 1\""));
    EXPECT_THAT(printed, Not(HasSubstr("Translation not found")));

    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("|CQuolla::PreparePCMM OK\r\n"));
    EXPECT_THAT(log, HasSubstr("Connected to arm successfully"));
    EXPECT_THAT(log, Not(HasSubstr("Translation not found")));  // no text the server asked for is missing
}

}  // namespace
}  // namespace servertest
