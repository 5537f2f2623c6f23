// The server program with the QBK tracker mover (type 21) over the stand-in
// tracker object library, whose tracker streams live positions: the console
// client receives them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "api/messages/wire_records.h"
#include "platform/registry/registry.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/service/server_process_fixture.h"
#include "tests/service/setting_v2_requests.h"

namespace servertest {
namespace {

using testing::HasSubstr;
using testing::Not;

// The plane the scanner's sensor sees: 200 mm in front of the sensor of a scanner
// held unturned 1000 mm along the tracker's z axis (its sensor 120 mm further).
constexpr double kHeldScannerZ = 1000;
constexpr double kPlaneZ = kHeldScannerZ + 120 + 200;

// The tracker-mounted scanner held still and measured through one of its faces:
// the server turns each pose back for its face, so that the stripes the client
// receives lie on the plane the sensor truly sees.
class QBKScannerServerTest : public ServerProcessTest, public testing::WithParamInterface<int32_t> {};

TEST_P(QBKScannerServerTest, StripesOfTheScannerSeenThroughItsFaceLieOnTheSurface)
{
    CKeltSettings settings = LoopbackArmSettings();
    settings.m_Arm.eType = MOVER_TRACKER_QBK;
    settings.m_LaserTracker.sIPAddress = "127.0.0.1";
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
    // The tracker's specs, with the scanner on each face, named by the settings.
    const fs::path specs = platform::ToNativePath(settings.m_Directories.sCommonAppData) / "ArmSpecs";
    std::string error;
    ASSERT_EQ(sim::specs::WriteTrackerSpecsFile(specs, error), 0u) << error;
    platform::RegKey key;
    ASSERT_EQ(key.Create(platform::HKEY_LOCAL_MACHINE, SettingsAreaPath("Directories")), 0u);
    ASSERT_EQ(key.SetStringValue("ArmSpecsFiles", (specs / sim::specs::kTrackerSpecsFileName).string()), 0u);
    key.Close();

    std::ostringstream plane;
    plane << "plane:0,0,1," << kPlaneZ;
    auto server = Start({"-debug"}, {{"KELT_QBK_LIBRARY", KELT_QBK_LIBRARY},
                                     {"KELT_QBK_STREAM_RATE", "50"},
                                     {"KELT_QBK_SCANNER_FACE", std::to_string(GetParam())},
                                     {"KELT_BRX_SURFACE", plane.str()},
                                     {"KELT_BRX_TRUE_POSITION", "0,0," + std::to_string(kHeldScannerZ)}});
    TestClient test;
    ASSERT_TRUE(RegisterNeedingTheMover(test, *server));
    const auto stripes = [&] { return test.CountOf(KELTCI_SCANNER_DATA); };
    ASSERT_TRUE(test.Client().PumpUntil([&] { return stripes() >= 10; }, 60000))
        << "stripes: " << stripes() << "\n"
        << Log();

    // Each valid point's mover coordinates, in the last three of its values.
    std::size_t points = 0;
    double worst = 0;
    for (const sChunk& chunk : test.Chunks()) {
        if (chunk.type != KELTCI_SCANNER_DATA) continue;
        sScannerChunkHeader header{};
        ASSERT_GE(chunk.payload.size(), sizeof header);
        std::memcpy(&header, chunk.payload.data(), sizeof header);
        ASSERT_EQ(chunk.payload.size(), sizeof header + header.dwPointCount * sizeof(sScannerPoint));
        for (uint32_t i = 0; i < header.dwPointCount; ++i) {
            sScannerPoint point{};
            std::memcpy(&point, chunk.payload.data() + sizeof header + i * sizeof point, sizeof point);
            ++points;
            worst = std::max(worst, std::abs(point.dXYZIJK[5] - kPlaneZ));
        }
    }
    EXPECT_GT(points, 0u);
    EXPECT_LT(worst, 0.05) << Log();

    // The settings requests reach the tracker's scanner while it runs.
    const sChunk mode = test.Ask(2015, SettingV2(SETTING_ID_CURRENT_MODE));
    EXPECT_EQ(mode.result, CLIENT_RESULT_SUCCESS) << Log();
    EXPECT_EQ(mode.payload.size(), sizeof(sKeltSettingV2Header) + sizeof(int32_t));

    int64_t answer = 0;
    ASSERT_TRUE(test.Client().Unregister(&answer));
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    EXPECT_EQ(server->WaitForExit(kStopMs), 0) << server->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Faces, QBKScannerServerTest, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return "Face" + std::to_string(info.param);
                         });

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
