// Scanning on the arm through the real server program: the simulated arm holds
// still with the QZ3 scanner probe mounted and its capture button held; the
// camera simulated inside the server, fired by the arm's triggers, sees a sphere
// in front of the scanner; the client receives the stripes (with the positions)
// and every point lies on the sphere.
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>

#include "scanners/scanner_records.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/service/server_process_fixture.h"

#include <Eigen/Core>

namespace servertest {
namespace {

constexpr double kHeldAnglesRad[] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
constexpr double kRadius = 100;
constexpr int kCaptureButton = 2;  // bit 1 of the event board's buttons

// Where the sphere lies: 310 mm in front of the scanner held at those angles
// (the scanner's origin and axis as the server solves them), so that its laser
// line meets it about 210 mm away.
const Eigen::Vector3d kCentre(567.275, 372.045, 1016.169);

std::string Held()
{
    std::ostringstream out;
    for (std::size_t i = 0; i < std::size(kHeldAnglesRad); ++i)
        out << (i > 0 ? "," : "") << kHeldAnglesRad[i];
    return out.str();
}

// Serves the simulated arm holding the scanner still with the capture button held,
// the camera seeing the sphere, to `client` (of `clientType` when given).
class ScanningServerTest : public SimulatedArmServerTest {
protected:
    bool ServeScanning(TestClient& client, std::optional<eClientType> clientType = std::nullopt)
    {
        std::ostringstream surface;
        surface.precision(17);
        surface << "sphere:" << kCentre.x() << "," << kCentre.y() << "," << kCentre.z() << "," << kRadius;
        setenv("KELT_QZX_SURFACE", surface.str().c_str(), 1);
        const bool served = ServeSimulatedArm(client,
                                              {"--probe", std::to_string(sim::specs::kScannerProbeID),
                                               "--pose", Held(), "--buttons", std::to_string(kCaptureButton)},
                                              clientType);
        unsetenv("KELT_QZX_SURFACE");
        return served;
    }

    // Notes a stripe point: its distance from the sphere's surface.
    void NotePoint(const double* xyz)
    {
        ++m_Points;
        const Eigen::Vector3d p(xyz[0], xyz[1], xyz[2]);
        m_Worst = std::max(m_Worst, std::abs((p - kCentre).norm() - kRadius));
    }

    std::size_t m_Points = 0;
    double m_Worst = 0;
};

TEST_F(ScanningServerTest, StripesOfTheSimulatedSphereReachTheClient)
{
    TestClient client;
    ASSERT_TRUE(ServeScanning(client));

    // The stripes a client of no privileged type receives: their valid points.
    const auto stripes = [&] { return client.CountOf(KELTCI_SCANNER_DATA); };
    ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() >= 20; }, kStartMs))
        << "stripes: " << stripes() << "\n"
        << Log();
    for (const sChunk& chunk : client.Chunks()) {
        if (chunk.type != KELTCI_SCANNER_DATA) continue;
        sScannerChunkHeader header{};
        ASSERT_GE(chunk.payload.size(), sizeof header);
        std::memcpy(&header, chunk.payload.data(), sizeof header);
        ASSERT_EQ(sizeof header + header.dwPointCount * sizeof(sScannerPoint), chunk.payload.size());
        for (uint32_t i = 0; i < header.dwPointCount; ++i) {
            sScannerPoint point{};
            std::memcpy(&point, chunk.payload.data() + sizeof header + i * sizeof point, sizeof point);
            NotePoint(point.dXYZIJK);
        }
    }
    EXPECT_GT(m_Points, 0u);
    EXPECT_LT(m_Worst, 0.05);
    EXPECT_EQ(client.CountOf(KELTCI_PRIV_SCANNER_DATA), 0u);
    EXPECT_GT(client.CountOf(KELTCI_POSITION), 0u);
}

// A privileged client receives every stripe raw (chunk 5011): the header and all
// the lines, valid or not, with the positions.
TEST_F(ScanningServerTest, RawStripesOfTheSimulatedSphereReachAPrivilegedClient)
{
    TestClient client;
    ASSERT_TRUE(ServeScanning(client, CLIENT_TYPE_INTERNAL));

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
