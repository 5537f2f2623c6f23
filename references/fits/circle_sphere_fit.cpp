#include "references/fits/circle_sphere_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "references/fits/plane_fit.h"
#include "references/geometry/geometry_lines.h"
#include "references/geometry/geometry_point_sets.h"
#include "references/geometry/geometry_vectors.h"

namespace {

constexpr int kMinPasses = 10;
constexpr int kMaxPasses = 1000000;
// The move reported for the first pass, which has no previous centre.
constexpr double kFirstMove = 1000.0;
// Seed chords closer than this to parallel (radians) do not determine a circle.
constexpr double kParallelChords = 1e-4;
// A sphere's fourth seed point closer than this to the seed circle's plane
// (relative to the seed radius) does not determine a sphere.
constexpr double kMinRelativeHeight = 1e-9;
constexpr double kShapePlaneTolerance = 1e-7;

std::size_t MinimumCount(int kind)
{
    return kind == kGeoCircle ? 3 : 4;
}

struct sPassResult {
    double radius = 0.0;  // mean distance of the points to the centre
    sGeoPoint meanUnit;   // mean unit vector from the points towards the centre
};

sPassResult MeasurePass(std::span<const sGeoPoint> points, const sGeoPoint& centre)
{
    double sum = 0.0;
    sGeoPoint unitSum;
    for (const sGeoPoint& p : points) {
        sGeoPoint u;
        sum += GeoDistanceAndUnit(p, centre, u);
        unitSum = {unitSum.x + u.x, unitSum.y + u.y, unitSum.z + u.z};
    }
    const double n = static_cast<double>(points.size());
    return {sum / n, {unitSum.x / n, unitSum.y / n, unitSum.z / n}};
}

// Seed of a sphere from its seed circle: the point E farthest from the circle's
// plane and the circle's point D in E's direction are both on the sphere, so its
// centre is on the circle's axis, equally far from E and D.
int SeedSphereFromCircle(std::span<const sGeoPoint> points, std::span<const int> flags,
                         const sGeoPoint& onCircle, sGeoShape& shape)
{
    const sGeoPoint normal = shape.vector;
    const sGeoPoint centre = shape.point;
    const double circleRadius = shape.radius;
    int farthest = -1;
    double height = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (flags[i] != 0) continue;
        const double h = GeoPointToPlane(points[i], centre, normal, nullptr, nullptr);
        if (farthest < 0 || h > height) {
            height = h;
            farthest = static_cast<int>(i);
        }
    }
    if (farthest < 0 || height <= kMinRelativeHeight * circleRadius) return kGeoSeedDegenerate;
    const sGeoPoint& e = points[static_cast<std::size_t>(farthest)];
    sGeoPoint f;
    GeoPointToPlane(e, centre, normal, &f, nullptr);
    // E above the circle's centre: every point of the seed circle is as good as
    // the one in E's direction, so take the seed point B's.
    sGeoPoint towardsF;
    if (GeoDistanceAndUnit(centre, f, towardsF) <= kMinRelativeHeight * circleRadius)
        GeoDistanceAndUnit(centre, onCircle, towardsF);
    sGeoPoint d;
    GeoOffset(centre, d, towardsF, circleRadius);

    sGeoPoint v;
    sGeoPoint w;
    if (GeoDistanceAndUnit(e, d, v) == 0.0) return kGeoSeedDegenerate;
    GeoDistanceAndUnit(e, centre, w);
    sGeoAxis bisector;
    GeoMidpoint(e, d, bisector.point);
    sGeoPoint across;
    if (GeoCross(v, w, across) == 0) return kGeoSeedDegenerate;
    GeoCross(across, v, bisector.vector);
    sGeoAxis axis;
    axis.vector = normal;
    axis.point = centre;
    if (GeoClosestApproach(1, bisector, axis, shape) == 0) return kGeoSeedDegenerate;
    shape.radius = GeoDistance(shape.point, e);
    return 1;
}

// The seed circle lies in the plane of three of the points, which noise tilts and
// shifts; the passes cannot correct that, since they barely move a circle's
// centre along its normal. With more than three points the seed's normal and
// centre are therefore carried onto the least-squares plane of all the points
// (the three-point plane stays when that plane cannot be fitted).
void SettleOnBestPlane(std::span<const sGeoPoint> points, sGeoShape& seed)
{
    if (points.size() <= 3) return;
    sGeoAxis plane;
    if (GeoFitPlane(points, plane, kShapePlaneTolerance, nullptr) != 1) return;
    GeoOrientAlong(plane.vector, seed.vector);
    GeoPointToPlane(seed.point, plane.point, plane.vector, &seed.point, nullptr);
    seed.vector = plane.vector;
}

}  // namespace

int GeoSeedCircleOrSphere(int kind, std::span<const sGeoPoint> points, sGeoShape& shape)
{
    const std::size_t n = points.size();
    if (n < MinimumCount(kind)) return 0;

    sGeoShape seed = shape;
    std::vector<int> flags(n, 0);
    sGeoPoint a;
    sGeoPoint b;
    sGeoPoint c;
    if (kind == kGeoCircle && n == 3) {
        a = points[0];
        b = points[1];
        c = points[2];
    } else {
        GeoCentroid(points, seed.point);
        flags[static_cast<std::size_t>(GeoFarthest(points, seed.point, a))] = 1;
        GeoFarthestUnflagged(points, flags, a, b);
        sGeoPoint mab;
        GeoMidpoint(a, b, mab);
        GeoFarthestUnflagged(points, flags, mab, c);
    }

    sGeoAxis bisectorAB;
    sGeoAxis bisectorBC;
    GeoMidpoint(a, b, bisectorAB.point);
    GeoMidpoint(b, c, bisectorBC.point);
    sGeoPoint dAB;
    sGeoPoint dBC;
    if (GeoDistanceAndUnit(a, b, dAB) == 0.0 || GeoDistanceAndUnit(b, c, dBC) == 0.0)
        return kGeoSeedDegenerate;
    if (std::fabs(GeoDot(dAB, dBC)) >= std::cos(kParallelChords)) return kGeoSeedDegenerate;

    // The perpendicular bisectors of AB and BC in the plane of A, B, C meet in
    // the circumcentre.
    sGeoPoint normal;
    GeoCross(dAB, dBC, normal);
    GeoCross(normal, dAB, bisectorAB.vector);
    GeoCross(normal, dBC, bisectorBC.vector);
    if (GeoClosestApproach(1, bisectorAB, bisectorBC, seed) == 0) return kGeoSeedDegenerate;
    seed.vector = normal;
    seed.radius = GeoDistance(seed.point, b);

    if (kind != kGeoCircle) {
        const int result = SeedSphereFromCircle(points, flags, b, seed);
        if (result != 1) return result;
    }
    if (!GeoIsFinite(seed.point) || !std::isfinite(seed.radius)) return kGeoSeedDegenerate;
    shape = seed;
    return 1;
}

int GeoFitCircleOrSphere(int kind, std::span<const sGeoPoint> points, sGeoShape& shape, bool seed,
                         double tolerance, sBestFitStatistics* statistics)
{
    const std::size_t n = points.size();
    if (n < MinimumCount(kind) || !GeoAllFinite(points)) return 0;

    sGeoShape result = shape;
    if (seed) {
        const sGeoPoint reference = shape.vector;
        if (GeoSeedCircleOrSphere(kind, points, result) != 1) return 0;
        if (kind == kGeoCircle) SettleOnBestPlane(points, result);
        GeoOrientAlong(result.vector, reference);
    }
    if (!GeoIsFinite(result.point)) return 0;

    // Each pass moves the centre to the mean of the targets p + u (2R - d), u the
    // unit vector from p towards the centre, d its distance, R the mean distance.
    // Since p + u d is the centre, that mean is 2·mean(p) - c + 2R·mean(u).
    sGeoPoint mean;
    GeoCentroid(points, mean);
    sGeoPoint c = result.point;
    sPassResult pass = MeasurePass(points, c);
    double move = kFirstMove;
    int k = 1;
    while (k < kMinPasses || (move > tolerance && k < kMaxPasses)) {
        const sGeoPoint next = {2.0 * mean.x - c.x + 2.0 * pass.radius * pass.meanUnit.x,
                                2.0 * mean.y - c.y + 2.0 * pass.radius * pass.meanUnit.y,
                                2.0 * mean.z - c.z + 2.0 * pass.radius * pass.meanUnit.z};
        move = GeoDistance(c, next);
        c = next;
        pass = MeasurePass(points, c);
        ++k;
        if (!std::isfinite(move)) return 0;
    }
    if (move > tolerance || !GeoIsFinite(c) || !std::isfinite(pass.radius)) return 0;

    result.point = c;
    result.radius = pass.radius;
    result.value = 0.0;
    if (statistics) {
        std::vector<double> deviations(n);
        for (std::size_t i = 0; i < n; ++i)
            deviations[i] = std::fabs(GeoDistance(points[i], c) - pass.radius);
        GeoDeviationStatistics(deviations, 0.0, *statistics);
    }
    shape = result;
    return 1;
}
