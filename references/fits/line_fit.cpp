#include "references/fits/line_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "references/geometry/geometry_lines.h"
#include "references/geometry/geometry_point_sets.h"
#include "references/geometry/geometry_transforms.h"
#include "references/geometry/geometry_vectors.h"

namespace {

constexpr int kMaxIterations = 100;
// Below this sum of squared abscissae the slope is not computed (no turn).
constexpr double kMinAbscissaSquares = 1e-8;

bool AllFinite(std::span<const sGeoPoint> points)
{
    return std::all_of(points.begin(), points.end(), GeoIsFinite);
}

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

}  // namespace

double GeoRefineLine(std::span<const sGeoPoint> points, sGeoFrame& frame, double tolerance)
{
    GeoCentroid(points, frame.origin);
    for (int k = 1;; ++k) {
        double maxAngle = 0.0;
        double spread = 0.0;
        for (int step = 0; step < 2; ++step) {
            // Sub-step 0 tilts axis 0 towards axis 2, sub-step 1 towards axis 1, by
            // the least-squares slope of that frame coordinate against the abscissa.
            const sGeoPoint across = frame.axes[step == 0 ? 2 : 1];
            const sGeoPoint& axis = frame.axes[0];
            const sGeoPoint& o = frame.origin;
            double num = 0.0;
            double den = 0.0;
            double spreadPlus = 0.0;
            double spreadMinus = 0.0;
            // Relative to the origin, a point's abscissa t is its component along
            // axis 0, and the offset from the point to its foot on the axis has the
            // component -(q · across) across it: one pass of dot products.
            for (const sGeoPoint& p : points) {
                const double qx = p.x - o.x;
                const double qy = p.y - o.y;
                const double qz = p.z - o.z;
                const double t = qx * axis.x + qy * axis.y + qz * axis.z;
                const double side = qx * across.x + qy * across.y + qz * across.z;
                if (t >= 0.0)
                    spreadPlus = std::max(spreadPlus, t);
                else
                    spreadMinus = std::max(spreadMinus, -t);
                num -= side * t;
                den += t * t;
            }
            const double angle = den > kMinAbscissaSquares ? num / den : 0.0;
            if (step == 0) {
                GeoRotateFrame(frame, angle, 1);
                maxAngle = std::fabs(angle);
            } else {
                GeoRotateFrame(frame, -angle, 2);
                maxAngle = std::max(maxAngle, std::fabs(angle));
            }
            spread = spreadPlus + spreadMinus;
        }
        if (k >= kMaxIterations) return 0.0;
        if (maxAngle <= tolerance) return spread;
    }
}

int GeoFitLine(std::span<sGeoPoint> points, sGeoAxis& line, double tolerance, sBestFitStatistics* statistics)
{
    const std::size_t n = points.size();
    if (n < 2 || !AllFinite(points)) return 0;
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
    if (statistics) {
        std::vector<double> deviations(n);
        for (std::size_t i = 0; i < n; ++i)
            deviations[i] = GeoPointToLine(points[i], fitted.point, fitted.vector, nullptr, nullptr);
        GeoDeviationStatistics(deviations, 0.0, *statistics);
    }
    for (sGeoPoint& p : points) GeoProjectOntoLine(p, fitted, p);

    GeoFarthest(points, fitted.point, a);
    GeoFarthest(points, a, b);
    GeoMidpoint(a, b, fitted.point);
    fitted.value = GeoDistance(a, b);
    line = fitted;
    return 1;
}
