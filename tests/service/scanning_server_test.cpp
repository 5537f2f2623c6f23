// Scanning on the arm through the real server program: the simulated arm holds
// still with a scanner probe mounted (the QZ3 or the BRX 33) and its capture
// button held; the scanner's sensor simulated inside the server, fired by the
// arm's triggers, sees a sphere in front of the scanner; the client receives the
// stripes (with the positions) and every point lies on the sphere.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scanners/scanner_records.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/service/server_process_fixture.h"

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
                       std::optional<eClientType> clientType = std::nullopt)
    {
        m_Centre = Eigen::Vector3d(scanner.centre[0], scanner.centre[1], scanner.centre[2]);
        std::ostringstream surface;
        surface.precision(17);
        surface << "sphere:" << m_Centre.x() << "," << m_Centre.y() << "," << m_Centre.z() << "," << kRadius;
        setenv(scanner.variable, surface.str().c_str(), 1);
        const bool served = ServeSimulatedArm(client,
                                              {"--probe", std::to_string(scanner.probe), "--pose", Held(),
                                               "--buttons", std::to_string(kCaptureButton)},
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

TEST_F(ScanningServerTest, StripesOfTheSimulatedSphereReachTheClient)
{
    TestClient client;
    ASSERT_TRUE(ServeScanning(client, kQZ3));

    // The stripes a client of no privileged type receives: their valid points.
    const auto stripes = [&] { return client.CountOf(KELTCI_SCANNER_DATA); };
    ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() >= 20; }, kStartMs))
        << "stripes: " << stripes() << "\n"
        << Log();
    ASSERT_TRUE(NoteStripes(client, 0));
    EXPECT_GT(m_Points, 0u);
    EXPECT_LT(m_Worst, 0.05);
    EXPECT_EQ(client.CountOf(KELTCI_PRIV_SCANNER_DATA), 0u);
    EXPECT_GT(client.CountOf(KELTCI_POSITION), 0u);
}

// The BRX sensor latching on the arm's trigger line: its stripes carry the mover
// coordinates of their points in the last three of each point's values.
TEST_F(ScanningServerTest, StripesOfTheSimulatedSphereReachTheClientFromTheBrxSensor)
{
    TestClient client;
    ASSERT_TRUE(ServeScanning(client, kBRX33));

    const auto stripes = [&] { return client.CountOf(KELTCI_SCANNER_DATA); };
    ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() >= 20; }, kStartMs))
        << "stripes: " << stripes() << "\n"
        << Log();
    ASSERT_TRUE(NoteStripes(client, 3));
    EXPECT_GT(m_Points, 0u) << Log();
    EXPECT_LT(m_Worst, 0.05);
    EXPECT_GT(client.CountOf(KELTCI_POSITION), 0u);
}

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

}  // namespace
}  // namespace servertest
