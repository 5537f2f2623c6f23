// The server program with the older arm's mover (type 4) over the scripted arm
// behind its library stand-ins: the console client receives its positions.
#include "tests/service/server_process_fixture.h"
#include "tests/support/tavero_suite.h"

namespace servertest {
namespace {

using testing::HasSubstr;

class TaveroServerTest : public ServerProcessTest {
protected:
    // The older suite's folder with the armspecs and the first probe's file, named
    // in the registry, and the settings of the older arm's mover with `forcedProbe`.
    void WriteTaveroSuite(uint64_t forcedProbe = 0);
};

void TaveroServerTest::WriteTaveroSuite(uint64_t forcedProbe)
{
    const fs::path suite = m_folder.Path() / "suite";
    fs::create_directories(suite / "armdata");
    std::ofstream(suite / "armdata" / "armspecs")
        << "Tavero 5150-0001\nLastCal=03/02/11\n$$\nTYPE 1\nAXES 6\nARES 1000\nAFAS 3\nASNB 2\n";
    std::ofstream(suite / "armdata" / "probe.1") << "NAME Ball 6\nBALL 6\nPCOD 0 1\nPLTH 1 100\nPDIA 1 6\n";
    testsupport::WriteTaveroModelFiles(suite);
    const fs::path kelt = m_folder.Path() / "kelt";
    fs::create_directories(kelt);
    std::ofstream(kelt / "dovalt.hex") << ":00000001FF\n";

    CKeltSettings settings = LoopbackArmSettings();
    settings.m_Arm.eType = MOVER_TAVERO_USB;
    settings.m_Arm.ui64ForcedProbeID = forcedProbe;
    settings.m_Directories.sKelt = kelt.string();
    settings.m_Tavero.bAlwaysLoadArmspecs = false;
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
    cRegistryKey suiteKey;
    ASSERT_EQ(suiteKey.Create(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvik\\Kelt\\WinKelt\\General"), 0u);
    ASSERT_TRUE(suiteKey.WriteCString("Directory", suite.string(), true));
    suiteKey.Close();
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(TaveroServerTest, TaveroArmStreamsPositionsToTheConsoleClient)
{
    WriteTaveroSuite();
    ASSERT_FALSE(HasFatalFailure());

    auto server = Start({"-debug"}, {{"KELT_TAVERO_ARM", "5150-0001"}});
    auto console = std::make_unique<testsupport::ProgramProcess>(
        KELT_CONSOLE_PROGRAM, std::vector<std::string>{"--seconds", "5"}, m_folder.Path());
    ASSERT_EQ(console->WaitForExit(kStopMs), 0) << console->Stderr();
    const std::string printed = console->Stdout();
    EXPECT_THAT(printed, HasSubstr("1004 KELTCI_RESULT request=2000 (register) result=0 (success) size=0\n"));
    EXPECT_THAT(printed, HasSubstr("1000 KELTCI_ARM"));
    EXPECT_THAT(printed, HasSubstr("1002 KELTCI_POSITION"));

    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("|Preparing Tavero\r\n"));
    EXPECT_THAT(log, HasSubstr("Connected to arm successfully"));
}

// A forced probe without a probe file, without a desktop to ask for one: the
// failure is logged once, the arm stays connected and its positions keep coming.
TEST_F(TaveroServerTest, TaveroArmWithAProbeWithoutAFileStaysConnectedAndStreams)
{
    WriteTaveroSuite(77);
    ASSERT_FALSE(HasFatalFailure());
    auto server = Start({"-debug"}, {{"KELT_TAVERO_ARM", "5150-0001"}});
    auto console = std::make_unique<testsupport::ProgramProcess>(
        KELT_CONSOLE_PROGRAM, std::vector<std::string>{"--seconds", "5"}, m_folder.Path());
    ASSERT_EQ(console->WaitForExit(kStopMs), 0) << console->Stderr();
    EXPECT_GE(CountOf(console->Stdout(), "1002 KELTCI_POSITION"), 10u);

    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "|Preparing Tavero\r\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "No probe file for probe 77"), 1u) << log;
    EXPECT_EQ(CountOf(log, "Probe change failed"), 1u) << log;
}

}  // namespace
}  // namespace servertest
