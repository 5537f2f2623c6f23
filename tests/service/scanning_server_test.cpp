// Scanning on the arm through the real server program: the simulated arm holds
// still with a scanner probe mounted (the QZ3 or the BRX 33) and its capture
// button held; the scanner's sensor simulated inside the server, fired by the
// arm's triggers, sees a sphere in front of the scanner; the client receives the
// stripes (with the positions) and every point lies on the sphere.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "scanners/scanner_records.h"
#include "service/main_thread/setting_records.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/service/server_process_fixture.h"
#include "tests/service/setting_v2_requests.h"

#include <Eigen/Core>

namespace servertest {
namespace {

constexpr double kHeldAnglesRad[] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
constexpr double kRadius = 100;
constexpr int kCaptureButton = 2;  // bit 1 of the event board's buttons

std::string Held()
{
    std::ostringstream out;
    for (std::size_t i = 0; i < std::size(kHeldAnglesRad); ++i)
        out << (i > 0 ? "," : "") << kHeldAnglesRad[i];
    return out.str();
}

// The simulated scanners of the server program: the probe, the variable that
// names the surface its sensor sees and where the sphere lies: 310 mm in front of
// the scanner held at those angles (the scanner's origin and axis as the server
// solves them), so that its laser line meets it about 210 mm away.
struct sSimulatedScanner {
    uint64_t probe;
    const char* variable;
    std::array<double, 3> centre;
};
constexpr sSimulatedScanner kQZ3{
    sim::specs::kScannerProbeID, "KELT_QZX_SURFACE", {567.275, 372.045, 1016.169}};
constexpr sSimulatedScanner kBRX33{
    sim::specs::kBrxScannerProbeID, "KELT_BRX_SURFACE", {968.813, 519.423, 1016.169}};

class ScanningServerTest : public SimulatedArmServerTest {
protected:
    // Serves the simulated arm holding `scanner` still with the capture button held,
    // its sensor seeing the sphere, to `client` (of `clientType` when given).
    bool ServeScanning(TestClient& client, const sSimulatedScanner& scanner,
                       std::optional<eClientType> clientType = std::nullopt, int buttons = kCaptureButton)
    {
        m_Centre = Eigen::Vector3d(scanner.centre[0], scanner.centre[1], scanner.centre[2]);
        std::ostringstream surface;
        surface.precision(17);
        surface << "sphere:" << m_Centre.x() << "," << m_Centre.y() << "," << m_Centre.z() << "," << kRadius;
        setenv(scanner.variable, surface.str().c_str(), 1);
        const bool served = ServeSimulatedArm(client,
                                              {"--probe", std::to_string(scanner.probe), "--pose", Held(),
                                               "--buttons", std::to_string(buttons)},
                                              clientType);
        unsetenv(scanner.variable);
        return served;
    }

    // Notes the valid points of the stripes (chunks 1003) `client` received, their
    // mover coordinates at `at` in each point's six values; false for a malformed chunk.
    bool NoteStripes(const TestClient& client, std::size_t at)
    {
        for (const sChunk& chunk : client.Chunks()) {
            if (chunk.type != KELTCI_SCANNER_DATA) continue;
            sScannerChunkHeader header{};
            if (chunk.payload.size() < sizeof header) return false;
            std::memcpy(&header, chunk.payload.data(), sizeof header);
            if (sizeof header + header.dwPointCount * sizeof(sScannerPoint) != chunk.payload.size())
                return false;
            for (uint32_t i = 0; i < header.dwPointCount; ++i) {
                sScannerPoint point{};
                std::memcpy(&point, chunk.payload.data() + sizeof header + i * sizeof point, sizeof point);
                NotePoint(point.dXYZIJK + at);
            }
        }
        return true;
    }

    // Notes a stripe point: its distance from the sphere's surface.
    void NotePoint(const double* xyz)
    {
        ++m_Points;
        const Eigen::Vector3d p(xyz[0], xyz[1], xyz[2]);
        m_Worst = std::max(m_Worst, std::abs((p - m_Centre).norm() - kRadius));
    }

    Eigen::Vector3d m_Centre;
    std::size_t m_Points = 0;
    double m_Worst = 0;
};

// Both scanners, every check: a client of no privileged type receives the stripes
// (chunk 1003) with the positions, never a raw stripe, and every valid point lies
// on the sphere in mover coordinates: x, y, z of a QZ point, i, j, k of a BRX
// point (the BRX sensor latching on the arm's trigger line keeps x, y, z in its
// own coordinates).
struct sStripesCase {
    const char* name;
    sSimulatedScanner scanner;
    std::size_t moverCoordinatesAt;
};

class StripesServerTest : public ScanningServerTest, public testing::WithParamInterface<sStripesCase> {};

TEST_P(StripesServerTest, StripesOfTheSimulatedSphereReachTheClient)
{
    TestClient client;
    ASSERT_TRUE(ServeScanning(client, GetParam().scanner));

    const auto stripes = [&] { return client.CountOf(KELTCI_SCANNER_DATA); };
    ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() >= 20; }, kStartMs))
        << "stripes: " << stripes() << "\n"
        << Log();
    ASSERT_TRUE(NoteStripes(client, GetParam().moverCoordinatesAt));
    EXPECT_GT(m_Points, 0u) << Log();
    EXPECT_LT(m_Worst, 0.05);
    EXPECT_EQ(client.CountOf(KELTCI_PRIV_SCANNER_DATA), 0u);
    EXPECT_GT(client.CountOf(KELTCI_POSITION), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scanners, StripesServerTest,
                         testing::Values(sStripesCase{"QZ3", kQZ3, 0}, sStripesCase{"BRX33", kBRX33, 3}),
                         [](const testing::TestParamInfo<sStripesCase>& info) { return info.param.name; });

// The camera on a trigger generator of its own (the scanning benchmark's), with a
// line of 1,000 points: the stripes come in the generator's order, each with the
// whole line up-scaled four times by the QZ3's profile, all on the sphere.
TEST_F(ScanningServerTest, StripesOfTheFreeRunningCameraComeInOrderWithTheirWholeLine)
{
    constexpr uint32_t kLinePoints = 1000;
    constexpr uint32_t kUpScaledPoints = (kLinePoints - 1) * 4 + 1;
    setenv("KELT_QZX_TRIGGER", "free", 1);
    setenv("KELT_QZX_LINE_POINTS", std::to_string(kLinePoints).c_str(), 1);
    TestClient client;
    const bool served = ServeScanning(client, kQZ3);
    unsetenv("KELT_QZX_TRIGGER");
    unsetenv("KELT_QZX_LINE_POINTS");
    ASSERT_TRUE(served);

    const auto stripes = [&] { return client.CountOf(KELTCI_SCANNER_DATA); };
    ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() >= 50; }, kStartMs))
        << "stripes: " << stripes() << "\n"
        << Log();
    std::vector<uint32_t> frames;
    for (const sChunk& chunk : client.Chunks()) {
        if (chunk.type != KELTCI_SCANNER_DATA) continue;
        sScannerChunkHeader header{};
        ASSERT_GE(chunk.payload.size(), sizeof header);
        std::memcpy(&header, chunk.payload.data(), sizeof header);
        // Before the first stripe the records carry no stripe (frame 0).
        if (header.dwFrameWord == 0) continue;
        EXPECT_EQ(header.dwPointCount, kUpScaledPoints);
        frames.push_back(header.dwFrameWord);
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    EXPECT_EQ(std::adjacent_find(frames.begin(), frames.end()), frames.end());
    ASSERT_TRUE(NoteStripes(client, 0));
    EXPECT_LT(m_Worst, 0.05);
}

// A privileged client receives every stripe raw (chunk 5011): the header and all
// the lines, valid or not, with the positions.
TEST_F(ScanningServerTest, RawStripesOfTheSimulatedSphereReachAPrivilegedClient)
{
    TestClient client;
    ASSERT_TRUE(ServeScanning(client, kQZ3, CLIENT_TYPE_INTERNAL));

    const auto stripes = [&] { return client.CountOf(KELTCI_PRIV_SCANNER_DATA); };
    ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() >= 20; }, kStartMs))
        << "raw stripes: " << stripes() << ", stripes: " << client.CountOf(KELTCI_SCANNER_DATA) << "\n"
        << Log();
    for (const sChunk& chunk : client.Chunks()) {
        if (chunk.type != KELTCI_PRIV_SCANNER_DATA) continue;
        sScannerDataHeader header{};
        ASSERT_EQ(sizeof header + kMaxScannerLines * sizeof(sScannerLine), chunk.payload.size());
        std::memcpy(&header, chunk.payload.data(), sizeof header);
        ASSERT_LE(header.dwLineCount, kMaxScannerLines);
        uint32_t valid = 0;
        for (uint32_t i = 0; i < header.dwLineCount; ++i) {
            sScannerLine line{};
            std::memcpy(&line, chunk.payload.data() + sizeof header + i * sizeof line, sizeof line);
            if (line.nValid == 0) continue;
            ++valid;
            NotePoint(line.dXYZ);
        }
        EXPECT_EQ(valid, header.dwValidLineCount);
    }
    EXPECT_GT(m_Points, 0u);
    EXPECT_LT(m_Worst, 0.05);
    EXPECT_EQ(client.CountOf(KELTCI_SCANNER_DATA), 0u);
    EXPECT_GT(client.CountOf(KELTCI_POSITION), 0u);
}

// A client selects (request 5040) a custom profile whose file lost its end: the
// server sets the file aside, scans on with the defaults and answers; both families.
class DamagedProfileServerTest : public ScanningServerTest,
                                 public testing::WithParamInterface<sSimulatedScanner> {};

TEST_P(DamagedProfileServerTest, ACutProfileIsSetAsideAndScanningGoesOn)
{
    constexpr std::string_view kTrailer = "</boost_serialization>";
    TestClient client;
    ASSERT_TRUE(ServeScanning(client, GetParam()));
    const auto stripes = [&] { return client.CountOf(KELTCI_SCANNER_DATA); };
    ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() >= 5; }, kStartMs)) << Log();

    // The cut file goes beside the built-in profiles of every scanner model: the
    // mounted scanner's folder is among them.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::recursive_directory_iterator(platform::KeltRoot()))
        if (entry.path().filename() == "BuiltIn.CalibrationPlane.xml")
            folders.push_back(entry.path().parent_path());
    ASSERT_FALSE(folders.empty());
    for (const fs::path& folder : folders) {
        std::string xml = testsupport::ReadWholeFile(folder / "BuiltIn.CalibrationPlane.xml");
        ASSERT_NE(xml.rfind(kTrailer), std::string::npos);
        xml.erase(xml.rfind(kTrailer) + 7);
        std::ofstream(folder / "Custom.Cut.xml") << xml;
    }

    std::vector<uint8_t> name(202, 0);
    for (std::size_t i = 0; i < std::strlen("Custom.Cut"); ++i)
        name[2 * i] = static_cast<uint8_t>("Custom.Cut"[i]);
    const sChunk selected = client.Ask(5040, name);
    EXPECT_EQ(selected.type, KELTCI_RESULT) << Log();
    EXPECT_EQ(selected.result, CLIENT_RESULT_SUCCESS) << Log();

    const std::size_t before = stripes();
    EXPECT_TRUE(client.Client().PumpUntil([&] { return stripes() >= before + 5; }, kStartMs)) << Log();
    EXPECT_TRUE(m_server->IsRunning());
    const auto aside = std::count_if(folders.begin(), folders.end(), [](const fs::path& folder) {
        return fs::exists(folder / "Custom.Cut.xml.bad");
    });
    EXPECT_EQ(aside, 1) << Log();
    EXPECT_THAT(Log(), testing::HasSubstr("Custom.Cut.xml': "));
}

INSTANTIATE_TEST_SUITE_P(Scanners, DamagedProfileServerTest, testing::Values(kQZ3, kBRX33),
                         [](const testing::TestParamInfo<sSimulatedScanner>& info) {
                             return info.index == 0 ? "QZ3" : "BRX33";
                         });

// A client reads and changes the scanner's settings while it scans: in preview
// and in capture (the capture button held, captured while held), on both scanners. The
// settings are read in both; the mode is set again in preview, and refused while
// capturing; the stripes go on afterwards.
struct sSettingsCase {
    const char* name;
    sSimulatedScanner scanner;
    bool bCapturing;
    int32_t capabilitiesResult;  // the QZ scanner reports none
};

class ScannerSettingsServerTest : public ScanningServerTest,
                                  public testing::WithParamInterface<sSettingsCase> {};

TEST_P(ScannerSettingsServerTest, ClientsReadAndChangeTheSettingsOfTheRunningScanner)
{
    const sSettingsCase& c = GetParam();
    TestClient client;
    ASSERT_TRUE(ServeScanning(client, c.scanner, std::nullopt, c.bCapturing ? kCaptureButton : 0));
    const auto stripes = [&] { return client.CountOf(KELTCI_SCANNER_DATA); };
    ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() >= 5; }, kStartMs)) << Log();
    if (c.bCapturing) {
        // Captures while the button is held: it is held from the start.
        ASSERT_EQ(client.Ask(2016, SettingV2(SETTING_ID_CAPTURE_MODE, IntValue(1))).result,
                  CLIENT_RESULT_SUCCESS);
        ASSERT_TRUE(client.Client().PumpUntil(
            [&] { return Log().find("Capture mode !") != std::string::npos; }, kStartMs))
            << Log();
    }

    constexpr std::size_t kHeader = sizeof(sKeltSettingV2Header);
    const sChunk modes = client.Ask(2015, SettingV2(SETTING_ID_AVAILABLE_MODES));
    ASSERT_EQ(modes.result, CLIENT_RESULT_SUCCESS) << Log();
    ASSERT_GE(modes.payload.size(), kHeader + kScannerValueEntrySize);
    EXPECT_EQ((modes.payload.size() - kHeader) % kScannerValueEntrySize, 0u);
    // The first entry's name, UTF-16 from byte 4: "Mode 1" or the translated name.
    EXPECT_NE(modes.payload[kHeader + 4], 0) << "unnamed mode";

    const sChunk mode = client.Ask(2015, SettingV2(SETTING_ID_CURRENT_MODE));
    ASSERT_EQ(mode.result, CLIENT_RESULT_SUCCESS) << Log();
    ASSERT_EQ(mode.payload.size(), kHeader + sizeof(int32_t));
    int32_t current = -1;
    std::memcpy(&current, mode.payload.data() + kHeader, sizeof current);
    EXPECT_GE(current, 0);

    const sChunk capabilities = client.Ask(2015, SettingV2(SETTING_ID_SYSTEM_CAPABILITIES));
    EXPECT_EQ(capabilities.result, c.capabilitiesResult) << Log();
    const sChunk keyStone = client.Ask(2015, SettingV2(SETTING_ID_MAX_KEYSTONE_V2));
    EXPECT_EQ(keyStone.result, CLIENT_RESULT_SUCCESS) << Log();
    EXPECT_EQ(keyStone.payload.size(), kHeader + kKeyStoneV2Size);

    const sChunk set = client.Ask(2016, SettingV2(SETTING_ID_CURRENT_MODE, IntValue(current)));
    if (c.bCapturing)
        EXPECT_NE(set.result, CLIENT_RESULT_SUCCESS) << "a mode set while capturing\n" << Log();
    else
        EXPECT_EQ(set.result, CLIENT_RESULT_SUCCESS) << Log();
    EXPECT_NE(set.type, 0) << "no answer";

    const std::size_t before = stripes();
    EXPECT_TRUE(client.Client().PumpUntil([&] { return stripes() >= before + 5; }, kStartMs)) << Log();
    EXPECT_THAT(Log(), testing::Not(testing::HasSubstr("m_pScanner != NULL")));
}

INSTANTIATE_TEST_SUITE_P(Scanners, ScannerSettingsServerTest,
                         testing::Values(sSettingsCase{"QZ3Preview", kQZ3, false,
                                                       CLIENT_RESULT_NOT_SUPPORTED},
                                         sSettingsCase{"QZ3Capture", kQZ3, true, CLIENT_RESULT_NOT_SUPPORTED},
                                         sSettingsCase{"BRX33Preview", kBRX33, false, CLIENT_RESULT_SUCCESS},
                                         sSettingsCase{"BRX33Capture", kBRX33, true, CLIENT_RESULT_SUCCESS}),
                         [](const testing::TestParamInfo<sSettingsCase>& info) { return info.param.name; });

// A live scanning session with client requests beside the main loop and the
// scanner driver's threads: the settings requests (2015, 2016) and profile
// selections (5040) come while the scanner runs; the server answers each, scans
// on and stops cleanly. In the ThreadSanitizer build a race in the server ends it
// with a report on its standard error and a failed exit, which this test checks.
class ScanningRequestsServerTest : public ScanningServerTest,
                                   public testing::WithParamInterface<sSimulatedScanner> {};

TEST_P(ScanningRequestsServerTest, SettingsAndProfileRequestsWhileTheScannerRuns)
{
    TestClient client;
    ASSERT_TRUE(ServeScanning(client, GetParam(), std::nullopt, 0)) << m_server->Stderr();
    const auto stripes = [&] { return client.CountOf(KELTCI_SCANNER_DATA); };
    ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() >= 5; }, kStartMs)) << m_server->Stderr();

    const auto profile = [](const char* name) {
        std::vector<uint8_t> bytes(202, 0);
        for (std::size_t i = 0; name[i] != '\0'; ++i) bytes[2 * i] = static_cast<uint8_t>(name[i]);
        return bytes;
    };
    const char* profiles[] = {"BuiltIn.CalibrationPlane", "BuiltIn.CalibrationSphere"};
    std::vector<int32_t> unanswered;
    for (int round = 0; round < 4; ++round) {
        const std::vector<std::pair<int32_t, std::vector<uint8_t>>> requests = {
            {2015, SettingV2(SETTING_ID_AVAILABLE_MODES)},
            {2015, SettingV2(SETTING_ID_CURRENT_MODE)},
            {2015, SettingV2(SETTING_ID_CURRENT_KEYSTONE_V2)},
            {2016, SettingV2(SETTING_ID_CURRENT_MODE, IntValue(0))},
            {5040, profile(profiles[round % 2])},
            {2015, SettingV2(SETTING_ID_MAX_KEYSTONE)},
        };
        for (const auto& [id, payload] : requests)
            if (client.Ask(id, payload).type != KELTCI_RESULT) unanswered.push_back(id);
        const std::size_t before = stripes();
        ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() > before; }, kStartMs)) << Log();
    }
    EXPECT_THAT(unanswered, testing::IsEmpty()) << m_server->Stderr();

    int64_t answer = 0;
    ASSERT_TRUE(client.Client().Unregister(&answer));
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    EXPECT_EQ(m_server->WaitForExit(kStopMs), 0) << m_server->Stderr();
    EXPECT_THAT(m_server->Stderr(), testing::Not(testing::HasSubstr("ThreadSanitizer")))
        << m_server->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Scanners, ScanningRequestsServerTest, testing::Values(kQZ3, kBRX33),
                         [](const testing::TestParamInfo<sSimulatedScanner>& info) {
                             return info.index == 0 ? "QZ3" : "BRX33";
                         });

}  // namespace
}  // namespace servertest
