// Scanning on the arm through the real server program: the simulated arm holds
// still with the QZ3 scanner probe mounted and its capture button held; the
// camera simulated inside the server, fired by the arm's triggers, sees a sphere
// in front of the scanner; the client receives the stripes (with the positions)
// and every point lies on the sphere.
#include <cmath>
#include <cstring>
#include <sstream>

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

class ScanningServerTest : public SimulatedArmServerTest {};

TEST_F(ScanningServerTest, StripesOfTheSimulatedSphereReachTheClient)
{
    const Eigen::Vector3d& centre = kCentre;
    std::ostringstream surface;
    surface.precision(17);
    surface << "sphere:" << centre.x() << "," << centre.y() << "," << centre.z() << "," << kRadius;
    setenv("KELT_QZX_SURFACE", surface.str().c_str(), 1);
    TestClient client;
    const bool served =
        ServeSimulatedArm(client, {"--probe", std::to_string(sim::specs::kScannerProbeID), "--pose", Held(),
                                   "--buttons", std::to_string(kCaptureButton)});
    unsetenv("KELT_QZX_SURFACE");
    ASSERT_TRUE(served);

    // The stripes a client of no privileged type receives: their valid points.
    const auto stripes = [&] { return client.CountOf(KELTCI_SCANNER_DATA); };
    ASSERT_TRUE(client.Client().PumpUntil([&] { return stripes() >= 20; }, kStartMs))
        << "stripes: " << stripes() << "\n"
        << Log();
    std::size_t points = 0;
    double worst = 0;
    for (const sChunk& chunk : client.Chunks()) {
        if (chunk.type != KELTCI_SCANNER_DATA) continue;
        sScannerChunkHeader header{};
        ASSERT_GE(chunk.payload.size(), sizeof header);
        std::memcpy(&header, chunk.payload.data(), sizeof header);
        ASSERT_EQ(sizeof header + header.dwPointCount * sizeof(sScannerPoint), chunk.payload.size());
        for (uint32_t i = 0; i < header.dwPointCount; ++i) {
            sScannerPoint point{};
            std::memcpy(&point, chunk.payload.data() + sizeof header + i * sizeof point, sizeof point);
            ++points;
            const Eigen::Vector3d p(point.dXYZIJK[0], point.dXYZIJK[1], point.dXYZIJK[2]);
            worst = std::max(worst, std::abs((p - centre).norm() - kRadius));
        }
    }
    EXPECT_GT(points, 0u);
    EXPECT_LT(worst, 0.05);
    EXPECT_GT(client.CountOf(KELTCI_POSITION), 0u);
}

}  // namespace
}  // namespace servertest
