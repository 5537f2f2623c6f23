#pragma once
// cStripeCloud: the points of the scanner stripes a client receives, gathered into
// one cloud: the valid points of chunk 1003 and the valid lines of chunk 5011, in
// mover coordinates: their x, y, z, but their i, j, k while the probe messages
// (chunk 1001) name a BRX scanner probe, whose stripes keep x, y, z in sensor
// coordinates. It counts the stripes, writes the cloud as a PLY file (which any
// point-cloud viewer opens) and fits a sphere to it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "references/geometry/geometry_types.h"

class cStripeCloud {
public:
    // Takes the points of a stripe message (header and payload); any other message,
    // or a stripe shorter than its header says, adds nothing.
    void OnChunk(std::span<const uint8_t> message);

    uint32_t Stripes() const { return m_dwStripes; }
    const std::vector<sGeoPoint>& Points() const { return m_Points; }

    // "(S stripes, P points in T s: R points a second)" for `ms` milliseconds.
    std::string Summary(uint32_t ms) const;
    // Writes the points as an ASCII PLY file; false with the reason in `error`.
    bool WritePly(const std::filesystem::path& path, std::string& error) const;
    // The sphere fitted to the points beside `truth` (centre and radius): both,
    // then the distance of the centres and the difference of the radii; the
    // reason when no sphere fits.
    std::string SphereReport(const sGeoShape& truth) const;

private:
    void Add(const double* xyz);

    uint32_t m_dwStripes = 0;
    // The mounted probe's type, as the last probe message gave it.
    int32_t m_nProbeType = 0;
    std::vector<sGeoPoint> m_Points;
};
