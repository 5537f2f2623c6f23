// The camera set-up: generation, correction tables, field of view, LEDs, bandwidth.

#include <fstream>

#include "scanners/qzx/qzx_table_files.h"
#include "tests/scanners/qzx/qzx_fixture.h"

namespace {

using SetupTest = QZxTest;

// Runs the driver's camera set-up against the simulated camera and judges it by return codes,
// recorded library calls, log text and the table files left in the Temp folder. Camera properties
// are set first; then OnInitialize(), a refresh of the connection and SetCamera() follow in that
// order. ConnectedDriver() takes the same path through the worker's steps but clears the recorded
// calls at its end, so tests that look for calls made during the set-up call SetCamera()
// themselves. Where a second driver is made, the folder still holds the first one's tables.
struct sGenerationCase {
    int32_t generation;
    int32_t pid;
    bool accepted;
};

class GenerationTest : public QZxTest, public testing::WithParamInterface<sGenerationCase> {};

TEST_P(GenerationTest, GenerationAcceptsItsProductIds)
{
    const sGenerationCase c = GetParam();
    m_Camera.SetSystemInfo({1, 2, 3, 4, 5}, "v1.3.3.0", "HW", c.pid);
    CQZx& driver = MakeDriver(c.generation);
    ASSERT_TRUE(driver.OnInitialize());
    qzstandin::RefreshConnection();
    EXPECT_EQ(driver.SetCamera(), c.accepted ? 0u : 0x25145E17u) << m_Log.Text();
    // Holds for refused cameras too: the product id must already be in the description when the
    // set-up turns the camera down.
    EXPECT_EQ(qzx::GetInt(driver.Description(), qzx::kSensorTypeOffset), static_cast<uint32_t>(c.pid));
}

// Generation 1 takes products 1 and 2, while generation 2 refuses 1, so comparing the two numbers
// for equality is not enough.
INSTANTIATE_TEST_SUITE_P(Table, GenerationTest,
                         testing::Values(sGenerationCase{0, 0, true}, sGenerationCase{0, 1, false},
                                         sGenerationCase{1, 1, true}, sGenerationCase{1, 2, true},
                                         sGenerationCase{2, 2, true}, sGenerationCase{2, 1, false},
                                         sGenerationCase{3, 3, true}, sGenerationCase{3, 4, false},
                                         sGenerationCase{4, 4, true}, sGenerationCase{255, 4, false}));

TEST_F(SetupTest, DescriptionBlockNamesTheCamera)
{
    CQZx& driver = ConnectedDriver();
    const qzx::sDescription block = driver.Description();
    EXPECT_EQ(block[0], std::byte{1});
    // The text writes the serial number as 1, 2 and 345 without leading zeros, unlike the table
    // file names.
    EXPECT_EQ(qzx::GetText(block, qzx::kSensorVersionOffset),
              "SN:1.2.345, SW:QZ v1.3.3.0, HW:QZ-HW 2, PID:4");
    EXPECT_EQ(qzx::GetInt(block, qzx::kSerialOffset), 1u);
    EXPECT_EQ(qzx::GetInt(block, qzx::kSerialOffset + 4), 2u);
    EXPECT_EQ(qzx::GetInt(block, qzx::kSerialOffset + 8), 345u);
    EXPECT_EQ(driver.m_iScannerSubType, 4);
}

TEST_F(SetupTest, TableFileNamesComeFromTheSerialNumber)
{
    CQZx& driver = MakeDriver();
    const uint8_t serial[5] = {1, 2, 3, 4, 5};
    // Serial bytes 1 and 2 are padded to two digits and 3, 4, 5 run together, giving 01-02-345.
    // The two tables differ only in the extension.
    EXPECT_EQ(driver.LutFile(serial), TempFolder() / "QZx_01-02-345.lut");
    EXPECT_EQ(driver.CrLutFile(serial), TempFolder() / "QZx_01-02-345.clut");
}

struct sLutCase {
    const char* name;
    int32_t pid;
    const char* firmware;
    bool fastLoading;
    bool crLutCapable;
};

class LutDecisionTest : public QZxTest, public testing::WithParamInterface<sLutCase> {};

TEST_P(LutDecisionTest, FirmwareAndProductIdDecideHowTheTablesAreLoaded)
{
    const sLutCase c = GetParam();
    m_Camera.SetSystemInfo({1, 2, 3, 4, 5}, c.firmware, "HW", c.pid);
    // The product id doubles as the generation, so the set-up gets past the product check.
    CQZx& driver = MakeDriver(c.pid);
    ASSERT_TRUE(driver.OnInitialize());
    qzstandin::RefreshConnection();
    qzstandin::ClearCalls();
    EXPECT_EQ(driver.SetCamera(), 0u) << m_Log.Text();
    // The CrLUT flag of the profile is what the set-up read.
    const bool crLutUsed = Profile().bUseIntensityCorrectionLUT && c.crLutCapable;
    EXPECT_EQ(Logged("Camera doesn't support fast LUT loading"), !c.fastLoading);
    EXPECT_EQ(Logged("Camera doesn't have a CrLUT"), Profile().bUseIntensityCorrectionLUT && !c.crLutCapable);
    EXPECT_EQ(Called("QZ_API_ReadLutInfo()"), c.fastLoading);
    // The Temp folder starts without table files, so the flash is read in each case, fast loading
    // or not.
    EXPECT_TRUE(Called("QZ_API_LoadLutFromCameraFlash()"));
    EXPECT_EQ(Called("QZ_API_LoadCrLutFromCameraFlash()"), crLutUsed);
    EXPECT_EQ(std::filesystem::exists(TempFolder() / "QZx_01-02-345.lut"), c.fastLoading);
    EXPECT_EQ(std::filesystem::exists(TempFolder() / "QZx_01-02-345.clut"), c.fastLoading && crLutUsed);
}

INSTANTIATE_TEST_SUITE_P(Table, LutDecisionTest,
                         testing::Values(sLutCase{"pid3_1_3_2_9", 3, "v1.3.2.9", false, true},
                                         sLutCase{"pid3_1_3_3_0", 3, "v1.3.3.0", true, true},
                                         sLutCase{"pid4_1_0_0_0", 4, "v1.0.0.0", true, true},
                                         sLutCase{"pid2_t1_2_5_9", 2, "QZt1.2.5.9", false, false},
                                         sLutCase{"pid2_x1_2_6_0", 2, "x1.2.6.0", false, true}),
                         [](const testing::TestParamInfo<sLutCase>& lut) {
                             // The test framework accepts only letters, digits and underscores
                             // here, hence no dots in the names.
                             return std::string(lut.param.name);
                         });

// The first connection finds no file and writes one; the second must find it equal to the camera's
// table. As ConnectedDriver() clears the calls, the log line and the unchanged write time are the
// evidence.
TEST_F(SetupTest, TableFileEqualToTheCameraIsUploadedAndNoFlashLoadFollows)
{
    ConnectedDriver();
    ASSERT_TRUE(std::filesystem::exists(TempFolder() / "QZx_01-02-345.lut"));
    ASSERT_TRUE(qzx::HasValidChecksum(TempFolder() / "QZx_01-02-345.lut"));
    const auto written = std::filesystem::last_write_time(TempFolder() / "QZx_01-02-345.lut");
    m_pDriver->OnUninitialize();
    ConnectedDriver();
    m_pDriver->OnUninitialize();
    m_pDriver.reset();
    // The second connection's calls: the file was uploaded, nothing read from flash.
    EXPECT_TRUE(Logged("LUT loaded from disk"));
    EXPECT_EQ(std::filesystem::last_write_time(TempFolder() / "QZx_01-02-345.lut"), written);
}

TEST_F(SetupTest, MissingFileLoadsFromFlashThenWritesTheFile)
{
    CQZx& driver = MakeDriver();
    ASSERT_TRUE(driver.OnInitialize());
    qzstandin::RefreshConnection();
    EXPECT_EQ(driver.SetCamera(), 0u);
    EXPECT_TRUE(Called("QZ_API_LoadLutFromCameraFlash()"));
    const std::string lut = (TempFolder() / "QZx_01-02-345.lut").string();
    EXPECT_TRUE(Called("QZ_API_WriteLUTtoFile(" + lut + ")"));
    std::ifstream file(lut);
    std::string first;
    std::getline(file, first);
    // The first line of the file is the info text of the flash table, so it shows which table the
    // file holds.
    EXPECT_EQ(first, "LUT flash 1");
    EXPECT_TRUE(qzx::HasValidChecksum(lut));
}

// The camera gets another flash table between two connections, so the file from the first is
// intact but out of date. Its valid checksum must not be enough to keep it.
TEST_F(SetupTest, DifferentFileIsReplacedByTheFlashTable)
{
    ConnectedDriver();
    m_pDriver->OnUninitialize();
    m_pDriver.reset();
    m_Camera.SetFlashTableInfo(qzapi::eQZTable::Lut, "LUT flash 2");
    qzstandin::Reset();
    ConnectedDriver();
    EXPECT_EQ(qzstandin::LoadedTableInfo(qzapi::eQZTable::Lut), "LUT flash 2");
    std::ifstream file(TempFolder() / "QZx_01-02-345.lut");
    std::string first;
    std::getline(file, first);
    EXPECT_EQ(first, "LUT flash 2");
}

TEST_F(SetupTest, TableFileThatFailsItsChecksumIsNotUploaded)
{
    ConnectedDriver();
    m_pDriver->OnUninitialize();
    m_pDriver.reset();
    const auto lut = TempFolder() / "QZx_01-02-345.lut";
    // The first line still equals the camera's info text, so a comparison by that line alone would
    // let the file through; only the checksum gives it away.
    std::ofstream(lut, std::ios::trunc) << "LUT flash 1\nsomething else\n";
    qzstandin::Reset();
    CQZx& driver = MakeDriver();
    ASSERT_TRUE(driver.OnInitialize());
    qzstandin::RefreshConnection();
    EXPECT_EQ(driver.SetCamera(), 0u);
    EXPECT_FALSE(Called("QZ_API_WriteFileToLUT(" + lut.string() + ")"));
    EXPECT_TRUE(Logged("does not match its checksum: not uploaded"));
    EXPECT_TRUE(Called("QZ_API_LoadLutFromCameraFlash()"));
    EXPECT_TRUE(qzx::HasValidChecksum(lut));
}

// A folder that others may write to rules out both reading and writing table files. The set-up
// itself still succeeds; just the copies on disk are given up.
TEST_F(SetupTest, TableFolderOthersMayWriteIsNotUsed)
{
    std::filesystem::create_directories(TempFolder());
    std::filesystem::permissions(TempFolder(), std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    CQZx& driver = MakeDriver();
    ASSERT_TRUE(driver.OnInitialize());
    qzstandin::RefreshConnection();
    EXPECT_EQ(driver.SetCamera(), 0u);
    EXPECT_TRUE(Logged("Correction tables are not kept on disk"));
    EXPECT_EQ(CountCalls("QZ_API_WriteFileToLUT"), 0);
    EXPECT_EQ(CountCalls("QZ_API_WriteLUTtoFile"), 0);
}

// Holds back the message that ends a flash load. The wait then runs out on the fake clock, which
// costs no real time. The log keeps the wait's own code, 0x25145e21, while SetCamera() returns
// 0x25145E00.
TEST_F(SetupTest, FlashLoadWithoutItsMessageFailsTheSetUp)
{
    platform::FakeClock clock;
    qzstandin::SuppressStatus(kQZStatusLutLoaded);
    CQZx& driver = MakeDriver(4, &clock);
    ASSERT_TRUE(driver.OnInitialize());
    qzstandin::RefreshConnection();
    EXPECT_EQ(driver.SetCamera(), 0x25145E00u);
    EXPECT_TRUE(Logged("WaitEndOfCommand -> 0x25145e21"));
    // Still a first connection, so the next attempt runs the whole set-up and not the shorter one
    // of a reconnect.
    EXPECT_TRUE(driver.IsFirstConnection());
}

struct sFovCase {
    bool reject;
    std::array<double, 4> applied;  // YMin, YMax, ZMin, ZMax
};

class FovTest : public QZxTest, public testing::WithParamInterface<sFovCase> {};

TEST_P(FovTest, ProfileFovIsNarrowedToTheCameraOnlyWhenPointsOutsideAreRejected)
{
    // Generation 0 rejects points outside its depth range, -255 to -165, Y -55 to 55.
    const sFovCase c = GetParam();
    m_Camera.SetSystemInfo({1, 2, 3, 4, 5}, "v1.3.3.0", "HW", 0);
    // The depths -170 and -250 have Y up to 60 and 50, and down to -60 at both. The smaller upper
    // limit counts, so Y ends at 50. With rejection on, the lower limit rises from -60 to the
    // generation's -55; the depth stays, as -250 to -170 lies within -255 to -165.
    m_Camera.SetFov({-170.0f, 60.0f, -60.0f, -250.0f, 50.0f, -60.0f});
    CQZx& driver = MakeDriver(0);
    ASSERT_TRUE(driver.OnInitialize());
    qzstandin::RefreshConnection();
    // The set-up reads the stored profile.
    ASSERT_EQ(m_Settings.ReadScanner(0, true), 0u);
    Profile().bRejectPointsIfOutsideZFOV = c.reject;
    ASSERT_EQ(Profile().WriteProfile(), 0u);
    ASSERT_EQ(driver.SetCamera(), 0u) << m_Log.Text();
    sKeltKeyStoneV2 keyStone{};
    ASSERT_EQ(driver.GetMaxKeyStoneV2(&keyStone), 0u);
    const auto [yMin, yMax, zMin, zMax] = c.applied;
    // Corners are stored as Y, Z pairs: the two at the lower depth first, and in each two the
    // smaller Y ahead.
    const double expected[8] = {yMin, zMin, yMax, zMin, yMin, zMax, yMax, zMax};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(keyStone.Corners[i], expected[i]) << i;
    EXPECT_TRUE(Called("QZ_API_SetDistanceLedLimits(" + platform::Format("%g, %g", zMax, zMin) + ")"));
}

INSTANTIATE_TEST_SUITE_P(Both, FovTest,
                         testing::Values(sFovCase{true, {-55, 50, -250, -170}},
                                         sFovCase{false, {-60, 50, -250, -170}}));

TEST_F(SetupTest, WorkDistanceColoursAreSentByte)
{
    m_Camera.SetSystemInfo({1, 2, 3, 4, 5}, "v1.3.3.0", "HW", 0);
    CQZx& driver = MakeDriver(0);
    ASSERT_TRUE(driver.OnInitialize());
    qzstandin::RefreshConnection();
    ASSERT_EQ(driver.SetCamera(), 0u);
    // Holds the first six calls only, index 0 to 5 with one byte each, so that a later round of
    // the same command cannot spoil the comparison.
    std::vector<std::string> colours;
    for (const std::string& call : qzstandin::Calls())
        if (call.rfind("QZ_API_LedCommand(7, ", 0) == 0 && colours.size() < 6) colours.push_back(call);
    const std::vector<std::string> expected = {
        "QZ_API_LedCommand(7, 0, 255)", "QZ_API_LedCommand(7, 1, 0)", "QZ_API_LedCommand(7, 2, 0)",
        "QZ_API_LedCommand(7, 3, 0)",   "QZ_API_LedCommand(7, 4, 0)", "QZ_API_LedCommand(7, 5, 255)"};
    EXPECT_EQ(colours, expected);
    EXPECT_TRUE(Called("QZ_API_LedCommand(9, 1, 1)"));
    EXPECT_TRUE(Called("QZ_API_SetTriggerMode(1)"));
}

TEST_F(SetupTest, BandwidthIsWrittenOnlyWhenItChanges)
{
    CQZx& driver = ConnectedDriver();
    const uint32_t wanted = Profile().dwCountMaxWiredMode;
    EXPECT_EQ(qzstandin::Variable(20012), wanted);
    qzstandin::ClearCalls();
    driver.UpdateBandwidth();
    EXPECT_EQ(CountCalls("QZ_API_SetVariable"), 0);
    // The driver asks through the isWireless callback, which reads this member, so the next update
    // sees the change without a new driver.
    m_bWireless = true;
    driver.UpdateBandwidth();
    EXPECT_TRUE(Called(platform::Format("QZ_API_SetVariable(20012, 2, %lu)", Profile().dwCountMaxWifiMode)));
}

}  // namespace
