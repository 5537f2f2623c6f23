#include "references/fits/plane_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "references/fits/point_scatter.h"
#include "references/geometry/geometry_lines.h"
#include "references/geometry/geometry_point_sets.h"
#include "references/geometry/geometry_transforms.h"
#include "references/geometry/geometry_vectors.h"

namespace {

constexpr int kMaxPlaneFitIterations = 100;
// Without statistics the plane's extent is not measured and gets this value.
constexpr double kUnmeasuredExtent = 100.0;
// A third seed point closer than this to the line of the first two (relative to
// their distance) leaves the plane undetermined.
constexpr double kMinRelativeOffset = 1e-12;

}  // namespace

int GeoPlaneFromThree(const sGeoPoint& p0, const sGeoPoint& p1, const sGeoPoint& p2, sGeoAxis& plane,
                      sBestFitStatistics* statistics)
{
    sGeoAxis result;
    const sGeoPoint three[] = {p0, p1, p2};
    GeoCentroid(three, result.point);
    sGeoPoint dA;
    sGeoPoint dB;
    if (GeoDistanceAndUnit(p0, p1, dA) == 0.0 || GeoDistanceAndUnit(p1, p2, dB) == 0.0) return 0;
    // Collinear points span no plane.
    if (GeoCross(dA, dB, result.vector) == 0) return 0;
    sGeoPoint farthest;
    GeoFarthest(three, result.point, farthest);
    result.value = GeoDistance(result.point, farthest);
    plane = result;
    if (statistics) GeoResetStatistics(*statistics);
    return 1;
}

int GeoFitPlane(std::span<const sGeoPoint> points, sGeoAxis& plane, double tolerance,
                sBestFitStatistics* statistics)
{
    const std::size_t n = points.size();
    if (n < 3 || !GeoAllFinite(points)) return 0;
    if (n == 3) return GeoPlaneFromThree(points[0], points[1], points[2], plane, statistics);

    sGeoPoint c;
    GeoCentroid(points, c);
    sGeoPoint a;
    sGeoPoint b;
    GeoFarthest(points, c, a);
    GeoFarthest(points, a, b);
    // e: the point with the largest sum of distances to a and b.
    sGeoPoint e = points[0];
    double bestSum = GeoDistance(e, a) + GeoDistance(e, b);
    for (const sGeoPoint& p : points) {
        const double sum = GeoDistance(p, a) + GeoDistance(p, b);
        if (sum > bestSum) {
            bestSum = sum;
            e = p;
        }
    }

    sGeoFrame frame;
    frame.origin = c;
    const double ab = GeoDistanceAndUnit(a, b, frame.axes[0]);
    if (ab == 0.0) return 0;
    const double offset = GeoPointToLine(e, c, frame.axes[0], nullptr, &frame.axes[1]);
    if (offset <= kMinRelativeOffset * ab) return 0;
    GeoNegate(frame.axes[1]);
    if (GeoCross(frame.axes[0], frame.axes[1], frame.axes[2]) == 0) return 0;

    // Relative to the centroid, a point's height is its component along axis 2 and
    // the in-plane coordinate of its foot its component along axis 1 (sub-step 0)
    // or 0 (sub-step 1); the sums of each sub-step are forms of the scatter.
    const sPointScatter scatter = GeoScatter(points, c);
    bool settled = false;
    for (int k = 1; k <= kMaxPlaneFitIterations && !settled; ++k) {
        double maxAngle = 0.0;
        for (int step = 0; step < 2; ++step) {
            // Sub-step 0 tilts the normal against axis 1 (turning about axis 0),
            // sub-step 1 against axis 0 (turning about axis 1).
            const sGeoPoint& normal = frame.axes[2];
            const sGeoPoint& along = frame.axes[step == 0 ? 1 : 0];
            const double num = scatter.Form(normal, along);
            const double den = scatter.Form(along, along);
            const double angle = den == 0.0 ? 0.0 : num / den;
            if (step == 0) {
                GeoRotateFrame(frame, angle, 0);
                maxAngle = std::fabs(angle);
            } else {
                GeoRotateFrame(frame, -angle, 1);
                maxAngle = std::max(maxAngle, std::fabs(angle));
            }
        }
        settled = maxAngle <= tolerance;
    }
    if (!settled || !GeoIsFinite(frame.axes[2])) return 0;

    sGeoAxis result;
    result.point = c;
    result.vector = frame.axes[2];
    if (statistics) {
        std::vector<double> deviations(n);
        result.value = 0.0;
        const sGeoPoint& normal = result.vector;
        for (std::size_t i = 0; i < n; ++i) {
            const sGeoPoint& p = points[i];
            const double h = (p.x - c.x) * normal.x + (p.y - c.y) * normal.y + (p.z - c.z) * normal.z;
            const sGeoPoint foot = {p.x - h * normal.x, p.y - h * normal.y, p.z - h * normal.z};
            deviations[i] = std::fabs(h);
            result.value = std::max(result.value, GeoDistance(c, foot));
        }
        GeoDeviationStatistics(deviations, 0.0, *statistics);
    } else {
        result.value = kUnmeasuredExtent;
    }
    plane = result;
    return 1;
}
