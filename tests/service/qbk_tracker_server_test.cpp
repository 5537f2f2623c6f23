// The server program with the QBK tracker mover (type 21) over the stand-in
// tracker object library, whose tracker streams live positions: the console
// client receives them.
#include "tests/service/server_process_fixture.h"

namespace servertest {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST_F(ServerProcessTest, QBKTrackerStreamsPositionsToTheConsoleClient)
{
    CKeltSettings settings = LoopbackArmSettings();
    settings.m_Arm.eType = MOVER_TRACKER_QBK;
    settings.m_LaserTracker.sIPAddress = "127.0.0.1";
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));

    auto server =
        Start({"-debug"}, {{"KELT_QBK_LIBRARY", KELT_QBK_LIBRARY}, {"KELT_QBK_STREAM_RATE", "100"}});
    auto console = std::make_unique<testsupport::ProgramProcess>(
        KELT_CONSOLE_PROGRAM, std::vector<std::string>{"--seconds", "5"}, m_folder.Path());
    ASSERT_EQ(console->WaitForExit(kStopMs), 0) << console->Stderr();
    const std::string printed = console->Stdout();
    EXPECT_THAT(printed, HasSubstr("1004 KELTCI_RESULT request=2000 (register) result=0 (success) size=0\n"));
    EXPECT_THAT(printed, HasSubstr("1002 KELTCI_POSITION")) << printed << Log();
    // The tracker's probe type is named by the shipped translations.
    EXPECT_THAT(printed, HasSubstr("type=20 (Reflector) name=\"Reflector\""));
    EXPECT_THAT(printed, Not(HasSubstr("Translation not found")));

    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("QBK.Tracker.Connection.dll v1.0.0.0 ..."));
    EXPECT_THAT(log, HasSubstr("cVentrelTrackerMoverQBK::PreparePCMM OK"));
    EXPECT_THAT(log, Not(HasSubstr("Translation not found")));  // no text the server asked for is missing
}

}  // namespace
}  // namespace servertest
