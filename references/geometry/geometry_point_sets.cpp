/*
 * Searches, averages and compacts arrays of points and axis records by single passes in index
 * order. The two flag-based searches can share one array: a choice of either is flagged 1, which
 * bars it from both later on. Results are written after the pass has finished, so a search may
 * receive the same object as query point and output.
 */
#include "references/geometry/geometry_point_sets.h"

#include <algorithm>

#include "references/geometry/geometry_vectors.h"

namespace {

// The caller fills the array with the unused value before GeoNearestUnused, which ignores points
// holding another flag; GeoFarthestUnflagged bars only the chosen value.
constexpr int kFlagChosen = 1;
constexpr int kFlagUnused = -2;

}  // namespace

void GeoCentroid(std::span<const sGeoPoint> points, sGeoPoint& out)
{
    sGeoPoint sum;
    for (const sGeoPoint& p : points) sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    // Returns before the division by a count of zero.
    if (points.empty()) {
        out = {};
        return;
    }
    const double n = static_cast<double>(points.size());
    out = {sum.x / n, sum.y / n, sum.z / n};
}

int GeoFarthest(std::span<const sGeoPoint> points, const sGeoPoint& q, sGeoPoint& out)
{
    if (points.empty()) return -1;
    int best = 0;
    double bestDistance = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = GeoDistance(points[i], q);
        // The strict comparison keeps the earlier of two equally distant points.
        if (d > bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    out = points[static_cast<std::size_t>(best)];
    return best;
}

int GeoFarthestUnflagged(std::span<const sGeoPoint> points, std::span<int> flags, const sGeoPoint& q,
                         sGeoPoint& out)
{
    if (points.empty() || flags.size() < points.size()) return -1;
    // Index 0 is also the fallback when every point is already chosen, so a caller that must not
    // get a point twice has to count its calls.
    int best = 0;
    double bestDistance = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (flags[i] == kFlagChosen) continue;
        const double d = GeoDistance(points[i], q);
        if (d > bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    out = points[static_cast<std::size_t>(best)];
    flags[static_cast<std::size_t>(best)] = kFlagChosen;
    return best;
}

int GeoNearestUnused(std::span<const sGeoPoint> points, std::span<int> flags, const sGeoPoint& q,
                     sGeoPoint& out)
{
    const bool withFlags = !flags.empty();
    if (withFlags && flags.size() < points.size()) return -1;
    // Starting at -1 makes the first qualifying point the choice whatever its distance, and still
    // tells at the end that none qualified.
    int best = -1;
    double bestDistance = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (withFlags && flags[i] != kFlagUnused) continue;
        const double d = GeoDistance(points[i], q);
        if (best < 0 || d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    if (best < 0) return -1;
    out = points[static_cast<std::size_t>(best)];
    if (withFlags) flags[static_cast<std::size_t>(best)] = kFlagChosen;
    return best;
}

int GeoRemoveAt(std::span<sGeoPoint> points, int i)
{
    const int n = static_cast<int>(points.size());
    if (i < 0 || i >= n) return n;
    // Moving towards the front is valid for overlapping ranges. Removing index 1 from A, B, C, D
    // leaves A, C, D, D and returns 3; the last place keeps its old content, so the caller must
    // use the new count.
    std::move(points.begin() + i + 1, points.end(), points.begin() + i);
    return n - 1;
}

int GeoMeanOfRecords(std::span<const sGeoAxis> records, sGeoAxis& out)
{
    if (records.empty()) return 0;
    sGeoPoint point;
    sGeoPoint vector;
    double valueSum = 0.0;
    int valueCount = 0;
    for (const sGeoAxis& r : records) {
        point = {point.x + r.point.x, point.y + r.point.y, point.z + r.point.z};
        vector = {vector.x + r.vector.x, vector.y + r.vector.y, vector.z + r.vector.z};
        // Records without a value still count for the mean point and vector: values 2, null and 4
        // give 6 / 2 = 3, while the points are divided by 3.
        if (r.value != kGeoNullCoordinate) {
            valueSum += r.value;
            ++valueCount;
        }
    }
    const double n = static_cast<double>(records.size());
    out.point = {point.x / n, point.y / n, point.z / n};
    out.vector = {vector.x / n, vector.y / n, vector.z / n};
    // Vectors that cancel out leave a zero vector, which GeoNormalize does not change.
    GeoNormalize(out.vector);
    out.value = valueCount == 0 ? 0.0 : valueSum / valueCount;
    return 1;
}

int GeoExtractPoints(std::span<sGeoPoint> dst, std::span<const sGeoAxis> records)
{
    if (dst.size() < records.size()) return 0;
    for (std::size_t i = 0; i < records.size(); ++i) dst[i] = records[i].point;
    return 1;
}
