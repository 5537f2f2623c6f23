/*
 * Checks how the engine identifies the computer it runs on. SelectEnvironment turns adapter
 * descriptions and system properties into texts, then either finds the stored SM_Environment row
 * with the same texts or adds one. The tests change the fake environment between calls and read
 * back GetEnvironmentID and the rows, so the order of the calls decides the expected IDs. The hash
 * function is also checked alone, and the last test reads the real machine without the engine.
 */
#include <gmock/gmock.h>

#include "monitoring/system_environment.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/smart_fixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Each byte turns the running value into running * 65599 + byte, and the end result is XORed with
// its own upper 16 bits. For "ab" that is 97 * 65599 + 98 = 0x00611841, and XOR 0x61 gives
// 0x00611820. A byte from 0x80 up counts as negative: 0xE9 becomes 0xFFFFFFE9 and then 0xFFFF0016,
// while an unsigned reading would end at 0xE9.
TEST(EnvironmentHashTest, TheHashRunsOverSignedBytes)
{
    struct Case {
        std::string text;
        uint32_t running;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"a", 0, 0x61},
        {"\xE9", 0, 0xFFFF0016},  // 0xE9 counts as -23
        {"", 0x12345678, 0x12345678 ^ 0x1234},
        {"ab", 0, (0x61u * 65599u + 0x62u) ^ ((0x61u * 65599u + 0x62u) >> 16)},
    };
    for (const Case& c : cases) EXPECT_EQ(ComputeHashCode(c.text, c.running), c.hash) << c.text;
}

class SmartEnvironmentTest : public testsupport::SmartTest {
protected:
    // No arm or session is selected here, as SelectEnvironment works without them.
    SmartEnvironmentTest() { Open(); }
    std::vector<std::vector<std::string>> Environments()
    {
        return Rows("SELECT EnvironmentID, Network, HashCode FROM SM_Environment ORDER BY EnvironmentID");
    }
};

TEST_F(SmartEnvironmentTest, AnUnchangedComputerKeepsItsEnvironment)
{
    ASSERT_EQ(m_Smart->SelectEnvironment(), 0u);
    // This call must find the row of the first one; if it added another, the ID below would be 2.
    ASSERT_EQ(m_Smart->SelectEnvironment(), 0u);
    EXPECT_EQ(m_Smart->GetEnvironmentID(), 1);
    EXPECT_THAT(
        Rows("SELECT Network, OperatingSystem, Computer, VideoController, Kelt, KeltInstallationGUID FROM "
             "SM_Environment"),
        ElementsAre(ElementsAre(
            "Adaptator0_Desc=eth0 (e1000e);",
            "CSDVersion=?;CountryCode=?;CurrentTimeZone=?;Locale=?;OSArchitecture=?;OSLanguage=?;Version=6.1."
            "0;",
            "Model=?;NumberOfLogicalProcessors=4;NumberOfProcessors=?;SystemType=?;TotalPhysicalMemory=?;",
            "AdapterRAM=?;CurrentBitsPerPixel=?;CurrentHorizontalResolution=?;CurrentVerticalResolution=?;"
            "Name=?;",
            "Brand=0;InstallerDate=;InstallerVersion=;KeltServiceVersion=1.2.3.4;Language=;UserClass=0;",
            "G")));

    m_Environment.adapters.push_back("wlan0");
    ASSERT_EQ(m_Smart->SelectEnvironment(), 0u);
    EXPECT_EQ(m_Smart->GetEnvironmentID(), 2);
    EXPECT_EQ(Count("SM_Environment"), 2);
}

TEST_F(SmartEnvironmentTest, AComputerWithoutNetworkHasAnEmptyNetworkText)
{
    m_Environment.adapters.clear();
    ASSERT_EQ(m_Smart->SelectEnvironment(), 0u);
    EXPECT_EQ(m_Smart->GetEnvironmentID(), 1);
    EXPECT_EQ(Text("SELECT Network FROM SM_Environment"), "");
}

TEST_F(SmartEnvironmentTest, AFailedAdapterLookUpLeavesNoEnvironment)
{
    // The error code comes back unchanged, and ID 0 means that no environment is selected.
    m_Environment.adapterError = 5;
    EXPECT_EQ(m_Smart->SelectEnvironment(), 5u);
    EXPECT_EQ(m_Smart->GetEnvironmentID(), 0);
}

TEST_F(SmartEnvironmentTest, PropertiesThatCannotBeReadStayUnknown)
{
    m_Environment.os.clear();
    m_Environment.machine.clear();
    // Unlike a failed adapter look-up, a failed property read is only logged: the row is still
    // stored, with "?" for what is missing.
    m_Environment.readResult = ORX_ERROR_UNKNOWN;
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(m_Smart->SelectEnvironment(), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("Error|GetFromWMI -> 0x25145e00"));
    EXPECT_EQ(Text("SELECT Computer FROM SM_Environment"),
              "Model=?;NumberOfLogicalProcessors=?;NumberOfProcessors=?;SystemType=?;TotalPhysicalMemory=?;");
    EXPECT_THAT(Text("SELECT OperatingSystem FROM SM_Environment"), StartsWith("CSDVersion=?;"));
}

TEST_F(SmartEnvironmentTest, EnvironmentsWhoseHashesCollideAreStoredAsTwoRows)
{
    // Two adapter descriptions that give the same hash.
    m_Environment.adapters = {"PPPPP"};
    ASSERT_EQ(m_Smart->SelectEnvironment(), 0u);
    m_Environment.adapters = {"7NNoH"};
    ASSERT_EQ(m_Smart->SelectEnvironment(), 0u);
    const auto rows = Environments();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2], rows[1][2]);
    EXPECT_EQ(m_Smart->GetEnvironmentID(), 2);
    // Both rows have the same hash, so getting ID 1 back shows that the texts decide and the hash
    // alone does not.
    m_Environment.adapters = {"PPPPP"};
    ASSERT_EQ(m_Smart->SelectEnvironment(), 0u);
    EXPECT_EQ(m_Smart->GetEnvironmentID(), 1);
}

TEST_F(SmartEnvironmentTest, TheMachinesOwnEnvironmentIsRead)
{
    platform::FakeClock clock;
    cSystemEnvironment machine(clock);
    cVariableList os;
    cVariableList computer;
    cVariableList video;
    ASSERT_EQ(machine.ReadSystemProperties(os, computer, video), 0u);
    EXPECT_EQ(os.Get("CurrentTimeZone").m_sText, "0");
    EXPECT_EQ(os.Get("OSArchitecture").m_sText, "64-bit");
    // The count depends on the host, so only its lower bound is checked; a text that is no number
    // makes stoi throw and fails the test.
    EXPECT_GE(std::stoi(computer.Get("NumberOfLogicalProcessors").m_sText), 1);
    std::vector<std::string> adapters;
    EXPECT_EQ(machine.GetAdapterDescriptions(adapters), 0u);
}

}  // namespace
