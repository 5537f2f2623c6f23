// The point cloud of the stripes the console receives: both stripe messages, the
// PLY file and the sphere fitted to the points.
#include "tools/stripe_cloud.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "movers/machine_state.h"
#include "movers/machine_state_narrow.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace Halvik::KeltService::APIServer;

constexpr double kCloudCentre[3] = {100, -50, 400};
constexpr double kCloudRadius = 25;

// A point of the sphere at two angles.
std::array<double, 3> OnSphere(double a, double b)
{
    // Angle a runs around the z axis and b is the latitude, both in radians. With both 0 the point
    // is (125, -50, 400), and for any pair its distance from the centre is the radius.
    return {kCloudCentre[0] + kCloudRadius * std::cos(a) * std::cos(b),
            kCloudCentre[1] + kCloudRadius * std::sin(a) * std::cos(b),
            kCloudCentre[2] + kCloudRadius * std::sin(b)};
}

// Puts a chunk header with a truthful size in front of the payload. Request and result stay 0.
std::vector<uint8_t> StripeMessage(int32_t type, const void* payload, std::size_t size)
{
    sChunkHeader header{};
    header.nType = type;
    header.dwPayloadSize = static_cast<uint32_t>(size);
    std::vector<uint8_t> message(sizeof header + size);
    std::memcpy(message.data(), &header, sizeof header);
    std::memcpy(message.data() + sizeof header, payload, size);
    return message;
}

// The point's other three values: sensor coordinates nowhere near the sphere.
constexpr double kSensorOffset = 1257;

// A stripe of `count` points (chunk 1003) along the sphere at latitude `b`, at
// x, y, z or (`ijk`) at i, j, k of each point.
std::vector<uint8_t> PublicStripe(uint32_t count, double b, bool ijk = false)
{
    // Only as many points as the header counts follow it, so the message length depends on count.
    std::vector<uint8_t> payload(sizeof(sScannerChunkHeader) + count * sizeof(sScannerPoint));
    sScannerChunkHeader header{};
    header.dwPointCount = count;
    std::memcpy(payload.data(), &header, sizeof header);
    for (uint32_t i = 0; i < count; ++i) {
        sScannerPoint point{};
        const auto p = OnSphere(0.1 * i, b);
        // Fills all six values first, then the next line overwrites the three that lie on the
        // sphere. In the other order the point would be lost.
        std::fill(point.dXYZIJK, point.dXYZIJK + 6, kSensorOffset);
        std::copy(p.begin(), p.end(), point.dXYZIJK + (ijk ? 3 : 0));
        std::memcpy(payload.data() + sizeof header + i * sizeof point, &point, sizeof point);
    }
    return StripeMessage(KELTCI_SCANNER_DATA, payload.data(), payload.size());
}

// A raw stripe (chunk 5011) of `count` lines, every other one valid.
std::vector<uint8_t> RawStripe(uint32_t count, double b, bool ijk = false)
{
    // The raw message has room for kMaxScannerLines however few are used, so its length is fixed.
    // The count must not exceed that limit, or the loop below would write past the end.
    std::vector<uint8_t> payload(sizeof(sScannerDataHeader) + kMaxScannerLines * sizeof(sScannerLine));
    sScannerDataHeader header{};
    header.dwLineCount = count;
    // Lines with an even index are valid, hence the rounding up: 10 lines give 5 valid ones and 3
    // lines give 2.
    header.dwValidLineCount = (count + 1) / 2;
    std::memcpy(payload.data(), &header, sizeof header);
    for (uint32_t i = 0; i < count; ++i) {
        sScannerLine line{};
        const auto p = OnSphere(0.1 * i, b);
        std::fill(std::begin(line.dXYZ), std::end(line.dXYZ), kSensorOffset);
        std::fill(std::begin(line.dIJK), std::end(line.dIJK), kSensorOffset);
        std::copy(p.begin(), p.end(), ijk ? line.dIJK : line.dXYZ);
        // Invalid lines hold points of the sphere too, so taking them by mistake shows in the
        // number of points and not in their distance.
        line.nValid = i % 2 == 0 ? 1 : 0;
        std::memcpy(payload.data() + sizeof header + i * sizeof line, &line, sizeof line);
    }
    return StripeMessage(KELTCI_PRIV_SCANNER_DATA, payload.data(), payload.size());
}

TEST(StripeCloud, BothStripeMessagesAddTheirValidPoints)
{
    cStripeCloud cloud;
    cloud.OnChunk(PublicStripe(10, 0.2));
    cloud.OnChunk(RawStripe(10, 0.5));
    EXPECT_EQ(cloud.Stripes(), 2u);
    // Ten points from the first message plus the five valid ones of the ten raw lines.
    ASSERT_EQ(cloud.Points().size(), 15u);
    EXPECT_DOUBLE_EQ(cloud.Points()[10].x, OnSphere(0, 0.5)[0]);
    EXPECT_DOUBLE_EQ(cloud.Points()[11].y, OnSphere(0.2, 0.5)[1]);
    // 15 points in 2.0 s are 7.5 a second, shown rounded as 8.
    EXPECT_EQ(cloud.Summary(2000), "(2 stripes, 15 points in 2.0 s: 8 points a second)");
}

// A probe message (chunk 1001, wide or narrow) of a probe of `type`.
std::vector<uint8_t> ProbeMessage(int32_t type, bool wide)
{
    std::vector<uint8_t> payload(wide ? sizeof(sProbeInfo) : sizeof(sProbeInfoA), 0);
    // The offset of the wide record is used for the narrow one as well, which relies on nProbeType
    // lying at the same place in both.
    std::memcpy(payload.data() + offsetof(sProbeInfo, nProbeType), &type, sizeof type);
    return StripeMessage(KELTCI_PROBE, payload.data(), payload.size());
}

// The cloud is in mover coordinates: x, y, z of the QZ and other stripes, i, j, k
// of the BRX stripes (on the arm and on a tracker), both stripe messages.
TEST(StripeCloud, TheCloudTakesTheMoverCoordinatesOfTheMountedScanner)
{
    // The flag says which three values hold the sphere for that probe type. The other three hold
    // kSensorOffset. Without a probe message the cloud must fall back to x, y, z.
    const struct {
        int32_t probeType;  // 0: no probe message
        bool ijk;
    } rows[] = {{0, false}, {12, false}, {13, true}, {24, true}};
    for (const auto& row : rows) {
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "probe type " << row.probeType << (wide ? " wide" : " narrow"));
            cStripeCloud cloud;
            // Sent ahead of the stripes, so the cloud knows the mounted scanner when the first
            // points arrive.
            if (row.probeType != 0) cloud.OnChunk(ProbeMessage(row.probeType, wide));
            for (double b : {-0.6, -0.2}) cloud.OnChunk(PublicStripe(20, b, row.ijk));
            for (double b : {0.3, 0.7}) cloud.OnChunk(RawStripe(40, b, row.ijk));
            EXPECT_EQ(cloud.Stripes(), 4u);
            // Two public stripes of 20 points and two raw ones of 40 lines, half of them valid: 40
            // + 40.
            ASSERT_EQ(cloud.Points().size(), 80u);
            for (const sGeoPoint& p : cloud.Points()) {
                const double d =
                    std::hypot(p.x - kCloudCentre[0], p.y - kCloudCentre[1], p.z - kCloudCentre[2]);
                // A point taken from the wrong three values would be (1257, 1257, 1257), about
                // 1945 from the centre instead of 25.
                EXPECT_NEAR(d, kCloudRadius, 1e-9);
            }
            sGeoShape truth;
            truth.point = {kCloudCentre[0], kCloudCentre[1], kCloudCentre[2]};
            truth.radius = kCloudRadius;
            EXPECT_NE(cloud.SphereReport(truth).find("radius 25.0000"), std::string::npos)
                << cloud.SphereReport(truth);
        }
    }
}

TEST(StripeCloud, AStripeShorterThanItsHeaderSaysAddsNothing)
{
    cStripeCloud cloud;
    std::vector<uint8_t> cut = PublicStripe(10, 0.2);
    // One byte short of the ten points the header announces. The stripe is dropped as a whole and
    // its nine complete points are not added.
    cut.resize(cut.size() - 1);
    cloud.OnChunk(cut);
    std::vector<uint8_t> raw = RawStripe(10, 0.2);
    sScannerDataHeader header{};
    // One line more than the message can hold. The new header replaces the one right behind the
    // chunk header, while the message keeps its full length.
    header.dwLineCount = kMaxScannerLines + 1;
    std::memcpy(raw.data() + sizeof(sChunkHeader), &header, sizeof header);
    cloud.OnChunk(raw);
    cloud.OnChunk(std::vector<uint8_t>(sizeof(sChunkHeader) + 3, 0));
    EXPECT_EQ(cloud.Stripes(), 0u);
    EXPECT_TRUE(cloud.Points().empty());
}

TEST(StripeCloud, ThePointsGoToAPlyFile)
{
    cStripeCloud cloud;
    cloud.OnChunk(PublicStripe(3, 0));
    testsupport::TempFolder folder("kelt-stripe-cloud");
    std::string error;
    ASSERT_TRUE(cloud.WritePly(folder.Path() / "points.ply", error)) << error;
    std::ifstream file(folder.Path() / "points.ply");
    std::stringstream text;
    text << file.rdbuf();
    // The points lie at angles 0, 0.1 and 0.2 on latitude 0. The second has x = 100 + 25 cos 0.1 =
    // 124.8751 and y = -50 + 25 sin 0.1 = -47.5042.
    EXPECT_EQ(text.str(),
              "ply\nformat ascii 1.0\ncomment Kelt scanner stripes (millimetres)\nelement vertex 3\n"
              "property double x\nproperty double y\nproperty double z\nend_header\n"
              "125.0000 -50.0000 400.0000\n124.8751 -47.5042 400.0000\n124.5017 -45.0333 400.0000\n");
    // The parent folder does not exist, and WritePly reports failure instead of creating it.
    EXPECT_FALSE(cloud.WritePly(folder.Path() / "missing" / "points.ply", error));
}

TEST(StripeCloud, TheFittedSphereIsComparedWithTheTrueOne)
{
    cStripeCloud cloud;
    // Several latitudes are needed: the points of a single one lie on a circle, through which many
    // spheres pass.
    for (double b : {-0.6, -0.2, 0.3, 0.7}) cloud.OnChunk(PublicStripe(20, b));
    sGeoShape truth;
    // The true sphere is shifted by 0.5 along z and is 0.25 smaller than the one the points lie
    // on, so those are the differences to expect. The largest point deviation stays 0, since it
    // measures the points against the fitted sphere.
    truth.point = {kCloudCentre[0], kCloudCentre[1], kCloudCentre[2] + 0.5};
    truth.radius = kCloudRadius - 0.25;
    EXPECT_EQ(cloud.SphereReport(truth),
              "fitted sphere: centre (100.0000, -50.0000, 400.0000), radius 25.0000\n"
              "true sphere: centre (100.0000, -50.0000, 400.5000), radius 24.7500\n"
              "differences: centre 0.5000 mm, radius 0.2500 mm (largest point deviation 0.0000 mm)");
    // Without points there is nothing to fit, and the report says so instead of giving numbers.
    EXPECT_EQ(cStripeCloud().SphereReport(truth), "no sphere fits the 0 points");
}

}  // namespace
