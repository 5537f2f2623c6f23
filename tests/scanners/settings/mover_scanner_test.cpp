// The mover-level scanning options: branches, defaults, reading over the
// defaults, and the checks of the scanner's address and port.
#include "scanners/settings/mover_scanner.h"
#include "scanners/settings/profile_qzx.h"

#include "tests/scanners/settings/scanning_settings_fixture.h"

namespace {

using MoverScannerTest = ScanningSettingsTest;

// One row per pair passed to the constructor. The struct holds only the defaults that differ
// between branches; the values shared by the rows stand as literals in the test body.
struct sDefaultsCase {
    int32_t moverType;
    int32_t probeKind;
    const char* branch;
    const char* address;
    uint32_t captureMode;
    uint32_t oneButton;
};

TEST_F(MoverScannerTest, MissingBranchIsCreatedWithEveryDefault)
{
    // The rows share one registry, so the third row reads the branch that the first one created,
    // while the other rows start without theirs. It also shows that mover types 0 and 7 lead to
    // the same branch when the probe kind is 12.
    const sDefaultsCase cases[] = {
        {0, 12, "Orx.Qz", "", 0, 0},
        {1, 13, "Orx.Brx", "", 0, 0},
        {7, 12, "Orx.Qz", "", 0, 0},
        {21, 24, "Qbk.Wvn", "192.168.0.2", 1, 1},
    };
    for (const sDefaultsCase& c : cases) {
        SCOPED_TRACE(c.branch);
        cMoverScanner scanner(c.moverType, c.probeKind);
        ASSERT_EQ(scanner.Read(), 0u);
        EXPECT_EQ(Text(c.branch, "Communication_IPAddress"), c.address);
        EXPECT_EQ(DWord(c.branch, "Communication_Port"), 0u);
        EXPECT_EQ(DWord(c.branch, "CaptureMode"), c.captureMode);
        EXPECT_EQ(DWord(c.branch, "CaptureModeParameter"), 1u);
        EXPECT_EQ(DWord(c.branch, "DisplayMode"), 1u);
        EXPECT_EQ(DWord(c.branch, "LoggingLevel"), 0u);
        EXPECT_EQ(DWord(c.branch, "DisplayRefreshFrequency"), 10u);
        EXPECT_EQ(DWord(c.branch, "DepthSoundEnabled"), 0u);
        EXPECT_EQ(DWord(c.branch, "IdleTime"), 10000u);
        EXPECT_EQ(DWord(c.branch, "PreviewModeAvailable"), 1u);
        EXPECT_EQ(DWord(c.branch, "OneButtonAvailable"), c.oneButton);
        EXPECT_EQ(DWord(c.branch, "DelayBeforeModeSwitch"), 100u);
    }
    EXPECT_NE(
        m_Log.Text().find("Warn|'Software\\Halvik\\Kelt\\Scanning\\Orx.Qz' key doesn't exist -> Create it"),
        std::string::npos);
}

// A registry that cannot be read is no missing branch: both reads of the scanning
// branches fail, and nothing is written over the file.
TEST_F(MoverScannerTest, AnUnreadableRegistryFailsTheReadsAndIsNotOverwritten)
{
    const std::filesystem::path file = platform::KeltRoot() / "registry" / "HKLM.reg";
    std::filesystem::create_directories(file.parent_path());
    // The section header lacks its closing bracket and the value name its closing quote, so the
    // text cannot be parsed as a registry file.
    const std::string damaged = "[HKEY_LOCAL_MACHINE\\Software\n\"unclosed=dword:1\n";
    WriteText(file, damaged);
    cMoverScanner mover(0, 12);
    EXPECT_NE(mover.Read(), 0u);
    cScannerQzx profile(&mover, 2);
    EXPECT_NE(profile.ReadRegistry(), 0u);
    EXPECT_EQ(FileText(file), damaged);
    // The missing-branch path logs these words before it writes defaults. Their absence shows that
    // the failure was not mistaken for a missing branch.
    EXPECT_EQ(m_Log.Text().find("doesn't exist"), std::string::npos) << m_Log.Text();
}

TEST_F(MoverScannerTest, BranchWithOnlyDisplayModeKeepsTheOtherDefaults)
{
    // The branch exists, so Read takes the path that creates nothing. The stored 0 differs from
    // the default of 1, which tells a value that was read from one that was filled in.
    CreateBranch("Orx.Brx").SetDWORDValue("DisplayMode", 0);
    cMoverScanner scanner(0, 13);
    ASSERT_EQ(scanner.Read(), 0u);
    EXPECT_EQ(scanner.dwDisplayMode, 0u);
    EXPECT_EQ(scanner.lCaptureModeParameter, 1);
    EXPECT_EQ(scanner.dwIdleTime, 10000u);
    EXPECT_EQ(scanner.dwDisplayRefreshFrequency, 10u);
    EXPECT_TRUE(scanner.bPreviewModeAvailable);
    EXPECT_EQ(scanner.dwDelayBeforeModeSwitch, 100u);
    // Reading does not write the missing values.
    EXPECT_EQ(DWord("Orx.Brx", "IdleTime"), 0xDEADBEEF);
}

TEST_F(MoverScannerTest, PortOf70000InTheRegistryIsIgnored)
{
    // The largest port is 65535. Cut to 16 bits, 70000 would turn into 4464, so the expected 0
    // shows that the value is dropped and not truncated.
    CreateBranch("Orx.Qz").SetDWORDValue("Communication_Port", 70000);
    cMoverScanner scanner(0, 12);
    ASSERT_EQ(scanner.Read(), 0u);
    EXPECT_EQ(scanner.wCommunication_Port, 0u);
}

TEST_F(MoverScannerTest, PairWithoutBranchRaisesUnsupportedCase)
{
    // Only the mover type differs from the supported pair 21, 24, so the probe kind alone does not
    // select a branch.
    cMoverScanner scanner(20, 24);
    EXPECT_EQ(scanner.Read(), 0x25145E00u);
    EXPECT_NE(m_Log.Text().find("Unsupported case 20, 24"), std::string::npos);
}

TEST_F(MoverScannerTest, AddressInTheRegistryIsTakenOnlyInItsPlainForm)
{
    // Leading zeros are accepted but removed on reading. A malformed address becomes an empty one,
    // and Read still succeeds, so a bad value does not block the other settings.
    const struct {
        const char* stored;
        const char* read;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"127.000.000.001", "127.0.0.1"},
        {"", ""},
        {"256.0.0.1", ""},
        {"127.0.0", ""},
        {"127.0.0.1; rm", ""},
        {"localhost", ""},
        {"-1.0.0.1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CreateBranch("Orx.Qz").SetStringValue("Communication_IPAddress", c.stored);
        cMoverScanner scanner(0, 12);
        ASSERT_EQ(scanner.Read(), 0u);
        EXPECT_EQ(scanner.sCommunication_IPAddress, c.read);
    }
}

TEST_F(MoverScannerTest, AddressAndPortFromAClientAreCheckedBeforeTheyAreStored)
{
    // 65535 and 65536 lie on either side of the port limit. An empty address with port 0 is
    // accepted.
    const struct {
        const char* address;
        uint32_t port;
        uint32_t result;
    } cases[] = {
        {"127.0.0.1", 5000, 0},           {"127.0.0.1", 65535, 0},           {"", 0, 0},
        {"127.0.0.1", 65536, 0x25145E01}, {"127.0.0.256", 5000, 0x25145E01}, {"1.2.3.4.5", 5000, 0x25145E01},
        {"a.b.c.d", 5000, 0x25145E01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        cMoverScanner scanner(0, 12);
        scanner.sCommunication_IPAddress = "127.0.0.9";
        scanner.wCommunication_Port = 9;
        EXPECT_EQ(scanner.SetCommunication(c.address, c.port), c.result);
        EXPECT_EQ(scanner.sCommunication_IPAddress, c.result == 0 ? c.address : "127.0.0.9");
        EXPECT_EQ(scanner.wCommunication_Port, c.result == 0 ? c.port : 9u);
    }
}

TEST_F(MoverScannerTest, WriteRefusesAnAddressThatIsNotPlain)
{
    cMoverScanner scanner(0, 12);
    // Setting the member directly goes round SetCommunication, so Write has to check the address
    // itself.
    scanner.sCommunication_IPAddress = "10.0.0.300";
    EXPECT_EQ(scanner.Write(), 0x25145E01u);
    // The check must come before the branch is created, otherwise a refused write would leave an
    // empty branch behind.
    EXPECT_FALSE(BranchExists("Orx.Qz"));
    scanner.sCommunication_IPAddress = "127.0.0.1";
    scanner.wCommunication_Port = 4000;
    ASSERT_EQ(scanner.Write(), 0u);
    EXPECT_EQ(Text("Orx.Qz", "Communication_IPAddress"), "127.0.0.1");
    EXPECT_EQ(DWord("Orx.Qz", "Communication_Port"), 4000u);
}

}  // namespace
