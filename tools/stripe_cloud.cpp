/*
 * Collects points from a stream of messages and reports on the collection. OnChunk depends on the
 * order of arrival: a probe message only updates the remembered probe type, and that type picks
 * the coordinates taken from the stripes after it. Points already stored stay as they are when the
 * type changes. The summary, the file and the sphere report read the same list without changing
 * it, and no lock guards it, so calls from several threads need one outside.
 */
#include "tools/stripe_cloud.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "movers/machine_state.h"
#include "movers/machine_state_narrow.h"
#include "movers/probes/current_probe.h"
#include "platform/format.h"
#include "references/fits/circle_sphere_fit.h"

using namespace Halvik::KeltService::APIServer;

namespace {

// The centre of a sphere fit settles within this length (millimetres).
constexpr double kSphereFitTolerance = 1e-6;

std::string Sphere(const char* what, const sGeoShape& sphere)
{
    return platform::Format("%s sphere: centre (%.4f, %.4f, %.4f), radius %.4f", what, sphere.point.x,
                            sphere.point.y, sphere.point.z, sphere.radius);
}

}  // namespace

void cStripeCloud::Add(const double* xyz)
{
    m_Points.push_back({xyz[0], xyz[1], xyz[2]});
}

void cStripeCloud::OnChunk(std::span<const uint8_t> message)
{
    sChunkHeader chunk{};
    if (message.size() < sizeof chunk) return;
    std::memcpy(&chunk, message.data(), sizeof chunk);
    const std::span<const uint8_t> payload = message.subspan(sizeof chunk);
    // The probe type stands at the same place in the wide and the narrow record.
    static_assert(offsetof(sProbeInfo, nProbeType) == offsetof(sProbeInfoA, nProbeType));
    // Only the bytes up to the end of the probe type have to be there, so one test serves both
    // record layouts, whatever follows that field.
    constexpr std::size_t kProbeTypeEnd = offsetof(sProbeInfo, nProbeType) + sizeof(int32_t);
    // A probe message too short for the type fails this test and matches neither stripe branch, so
    // the earlier type stays in force.
    if (chunk.nType == KELTCI_PROBE && payload.size() >= kProbeTypeEnd) {
        std::memcpy(&m_nProbeType, payload.data() + offsetof(sProbeInfo, nProbeType), sizeof m_nProbeType);
        return;
    }
    // A BRX stripe holds its sensor coordinates in x, y, z and its mover coordinates in i, j, k.
    const bool moverInIJK =
        m_nProbeType == PROBE_TYPE_BRX_SCANNER || m_nProbeType == PROBE_TYPE_TRACKER_SCANNER;
    if (chunk.nType == KELTCI_SCANNER_DATA) {
        sScannerChunkHeader header{};
        if (payload.size() < sizeof header) return;
        std::memcpy(&header, payload.data(), sizeof header);
        // Dividing the bytes at hand, rather than multiplying the announced count, keeps a huge
        // count from overflowing. The test stands before the stripe is counted, so a short message
        // changes neither the counter nor the cloud; surplus bytes at the end are ignored.
        if ((payload.size() - sizeof header) / sizeof(sScannerPoint) < header.dwPointCount) return;
        ++m_dwStripes;
        for (uint32_t i = 0; i < header.dwPointCount; ++i) {
            sScannerPoint point{};
            // Copied out because the payload bytes need not be aligned for a point's doubles.
            std::memcpy(&point, payload.data() + sizeof header + i * sizeof point, sizeof point);
            // The six values lie in one array, so an offset of 3 skips x, y, z and starts at i.
            Add(point.dXYZIJK + (moverInIJK ? 3 : 0));
        }
    } else if (chunk.nType == KELTCI_PRIV_SCANNER_DATA) {
        sScannerDataHeader header{};
        if (payload.size() < sizeof header) return;
        std::memcpy(&header, payload.data(), sizeof header);
        // The announced count covers invalid lines as well, since they take up room in the message
        // too.
        if ((payload.size() - sizeof header) / sizeof(sScannerLine) < header.dwLineCount) return;
        ++m_dwStripes;
        for (uint32_t i = 0; i < header.dwLineCount; ++i) {
            sScannerLine line{};
            std::memcpy(&line, payload.data() + sizeof header + i * sizeof line, sizeof line);
            // A stripe of 640 lines with 598 valid ones adds 598 points but counts as one stripe,
            // and one without a valid line still counts.
            if (line.nValid != 0) Add(moverInIJK ? line.dIJK : line.dXYZ);
        }
    }
}

std::string cStripeCloud::Summary(uint32_t ms) const
{
    const double seconds = ms / 1000.0;
    // 1500 points in 3000 ms give 500 points a second; a time of 0 ms gives 0 instead of a
    // division by zero.
    return platform::Format("(%lu stripes, %zu points in %.1f s: %.0f points a second)", m_dwStripes,
                            m_Points.size(), seconds, seconds > 0 ? m_Points.size() / seconds : 0.0);
}

bool cStripeCloud::WritePly(const std::filesystem::path& path, std::string& error) const
{
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    // The vertex count in the header has to equal the number of lines written below; both come
    // from the same list.
    file << "ply\nformat ascii 1.0\ncomment Kelt scanner stripes (millimetres)\nelement vertex "
         << m_Points.size() << "\nproperty double x\nproperty double y\nproperty double z\nend_header\n";
    for (const sGeoPoint& p : m_Points) file << platform::Format("%.4f %.4f %.4f\n", p.x, p.y, p.z);
    // Closing flushes what is still buffered, so the one test below catches a failed open, a
    // failed write and a failed flush alike. A file left incomplete by a failure is not removed.
    file.close();
    if (!file) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::string cStripeCloud::SphereReport(const sGeoShape& truth) const
{
    sGeoShape fitted;
    sBestFitStatistics statistics{};
    if (GeoFitCircleOrSphere(kGeoSphere, m_Points, fitted, true, kSphereFitTolerance, &statistics) != 1)
        return platform::Format("no sphere fits the %zu points", m_Points.size());
    // The centre difference is printed as a distance and is never negative, while the radius
    // difference keeps its sign: 12.6 fitted against 12.7 true gives -0.1000.
    const double dx = fitted.point.x - truth.point.x, dy = fitted.point.y - truth.point.y,
                 dz = fitted.point.z - truth.point.z;
    return Sphere("fitted", fitted) + "\n" + Sphere("true", truth) + "\n" +
           platform::Format("differences: centre %.4f mm, radius %.4f mm (largest point deviation %.4f mm)",
                            std::sqrt(dx * dx + dy * dy + dz * dz), fitted.radius - truth.radius,
                            statistics.maximum);
}
