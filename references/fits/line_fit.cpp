#include "references/fits/line_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "references/fits/point_scatter.h"
#include "references/geometry/geometry_lines.h"
#include "references/geometry/geometry_point_sets.h"
#include "references/geometry/geometry_transforms.h"
#include "references/geometry/geometry_vectors.h"

namespace {

constexpr int kMaxLineFitIterations = 100;
// Below this sum of squared abscissae the slope is not computed (no turn).
constexpr double kMinAbscissaSquares = 1e-8;

// Axes 1 and 2 completing axis 0, built from the world axis that is farther from
// being parallel to it.
void CompleteFrame(sGeoFrame& frame)
{
    const sGeoPoint y = {0.0, 1.0, 0.0};
    const sGeoPoint z = {0.0, 0.0, 1.0};
    const sGeoPoint& a0 = frame.axes[0];
    if (std::fabs(GeoDot(a0, z)) > std::fabs(GeoDot(a0, y))) {
        GeoCross(a0, y, frame.axes[2]);
        GeoCross(frame.axes[2], a0, frame.axes[1]);
    } else {
        GeoCross(z, a0, frame.axes[1]);
        GeoCross(a0, frame.axes[1], frame.axes[2]);
    }
}

// The extent of the points along `axis`: the largest abscissa on its positive
// side plus the largest on its negative side.
double Spread(std::span<const sGeoPoint> points, const sGeoPoint& origin, const sGeoPoint& axis)
{
    double plus = 0.0;
    double minus = 0.0;
    for (const sGeoPoint& p : points) {
        const double t = (p.x - origin.x) * axis.x + (p.y - origin.y) * axis.y + (p.z - origin.z) * axis.z;
        if (t >= 0.0)
            plus = std::max(plus, t);
        else
            minus = std::max(minus, -t);
    }
    return plus + minus;
}

}  // namespace

double GeoRefineLine(std::span<const sGeoPoint> points, sGeoFrame& frame, double tolerance)
{
    GeoCentroid(points, frame.origin);
    // Relative to the origin, a point's abscissa t is its component along axis 0,
    // and the offset from the point to its foot on the axis has the component
    // -(q · across) across it; the sums of each sub-step are forms of the scatter.
    const sPointScatter scatter = GeoScatter(points, frame.origin);
    for (int k = 1;; ++k) {
        double maxAngle = 0.0;
        sGeoPoint measured;  // axis 0 as the last sub-step saw it
        for (int step = 0; step < 2; ++step) {
            // Sub-step 0 tilts axis 0 towards axis 2, sub-step 1 towards axis 1, by
            // the least-squares slope of that frame coordinate against the abscissa.
            const sGeoPoint across = frame.axes[step == 0 ? 2 : 1];
            measured = frame.axes[0];
            const double num = -scatter.Form(across, measured);
            const double den = scatter.Form(measured, measured);
            const double angle = den > kMinAbscissaSquares ? num / den : 0.0;
            if (step == 0) {
                GeoRotateFrame(frame, angle, 1);
                maxAngle = std::fabs(angle);
            } else {
                GeoRotateFrame(frame, -angle, 2);
                maxAngle = std::max(maxAngle, std::fabs(angle));
            }
        }
        if (k >= kMaxLineFitIterations) return 0.0;
        if (maxAngle <= tolerance) return Spread(points, frame.origin, measured);
    }
}

int GeoFitLine(std::span<sGeoPoint> points, sGeoAxis& line, double tolerance, sBestFitStatistics* statistics)
{
    const std::size_t n = points.size();
    if (n < 2 || !GeoAllFinite(points)) return 0;
    if (n == 2) {
        sGeoAxis segment;
        if (GeoSegment(points[0], points[1], segment) == 0.0) return 0;
        line = segment;
        if (statistics) GeoResetStatistics(*statistics);
        return 1;
    }

    sGeoPoint c;
    GeoCentroid(points, c);
    sGeoPoint a;
    sGeoPoint b;
    GeoFarthest(points, c, a);
    GeoFarthest(points, a, b);
    sGeoFrame frame;
    frame.origin = c;
    if (GeoUnitDirection(a, b, frame.axes[0]) == 0) return 0;
    sGeoPoint towardsCentroid;
    GeoDistanceAndUnit(points[0], c, towardsCentroid);
    GeoOrientAlong(frame.axes[0], towardsCentroid);
    CompleteFrame(frame);

    if (GeoRefineLine(points, frame, tolerance) == 0.0) return 0;
    if (!GeoIsFinite(frame.axes[0])) return 0;

    sGeoAxis fitted;
    fitted.point = frame.origin;
    fitted.vector = frame.axes[0];
    // One pass measures each point's distance to the line and moves it onto its foot.
    std::vector<double> deviations(statistics ? n : 0);
    const sGeoPoint& o = fitted.point;
    const sGeoPoint& v = fitted.vector;
    for (std::size_t i = 0; i < n; ++i) {
        sGeoPoint& p = points[i];
        const double t = (p.x - o.x) * v.x + (p.y - o.y) * v.y + (p.z - o.z) * v.z;
        const sGeoPoint foot = {o.x + t * v.x, o.y + t * v.y, o.z + t * v.z};
        if (statistics) deviations[i] = GeoDistance(p, foot);
        p = foot;
    }
    if (statistics) GeoDeviationStatistics(deviations, 0.0, *statistics);

    GeoFarthest(points, fitted.point, a);
    GeoFarthest(points, a, b);
    GeoMidpoint(a, b, fitted.point);
    fitted.value = GeoDistance(a, b);
    line = fitted;
    return 1;
}
