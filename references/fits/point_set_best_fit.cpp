#include "references/fits/point_set_best_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "references/geometry/geometry_lines.h"
#include "references/geometry/geometry_point_sets.h"
#include "references/geometry/geometry_transforms.h"
#include "references/geometry/geometry_vectors.h"

namespace {

constexpr int kMaxBestFitIterations = 250;
// Rotations only: iterations that turn nothing still run this many times, so
// that the translations settle.
constexpr int kMinIdleIterations = 5;
constexpr double kMinWeight = 1e-8;

// The first point strictly farther from `from` than all before it.
std::size_t FarthestIndex(std::span<const sGeoPoint> points, const sGeoPoint& from)
{
    std::size_t best = 0;
    double bestDistance = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = GeoDistance(points[i], from);
        if (d > bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The frame on a, b, c: axis 0 from a to b, origin the foot of c on that line,
// axis 1 towards c. False when the three points lie on one line.
bool FrameOnThree(const sGeoPoint& a, const sGeoPoint& b, const sGeoPoint& c, sGeoFrame& frame)
{
    if (GeoUnitDirection(a, b, frame.axes[0]) == 0) return false;
    GeoPointToLine(c, a, frame.axes[0], &frame.origin, nullptr);
    if (GeoUnitDirection(frame.origin, c, frame.axes[1]) == 0) return false;
    return GeoCross(frame.axes[0], frame.axes[1], frame.axes[2]) == 1;
}

// The signed angle that turns the direction from the axis line to `nominal`
// into the one to `moved`, about `axis` through `origin`, and its weight. Two
// directions that are parallel or opposite give no turn and no weight.
void TurnAngle(const sGeoPoint& moved, const sGeoPoint& nominal, const sGeoPoint& origin,
               const sGeoPoint& axis, double& angle, double& weight)
{
    sGeoPoint r;
    sGeoPoint q;
    const double h = GeoPointToLine(moved, origin, axis, nullptr, &r);
    const double s = GeoPointToLine(nominal, origin, axis, nullptr, &q);
    const sGeoPoint cross = {q.y * r.z - q.z * r.y, q.z * r.x - q.x * r.z, q.x * r.y - q.y * r.x};
    const double sine = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
    if (sine == 0.0) {
        angle = 0.0;
        weight = 0.0;
        return;
    }
    // From sine and cosine: acos of the dot product would turn the rounding of
    // nearly parallel unit vectors into angles of 1e-8 rad.
    angle = std::atan2(sine, q.x * r.x + q.y * r.y + q.z * r.z);
    if (cross.x * axis.x + cross.y * axis.y + cross.z * axis.z < 0.0) angle = -angle;
    weight = (h + s) * 0.5 * (h + s) * 0.5;
}

// Signed distance along `axis` from the foot of `nominal` to the foot of `moved`.
double AxialOffset(const sGeoPoint& moved, const sGeoPoint& nominal, const sGeoPoint& origin,
                   const sGeoPoint& axis)
{
    sGeoPoint footNominal;
    sGeoPoint footMoved;
    GeoPointToLine(nominal, origin, axis, &footNominal, nullptr);
    GeoPointToLine(moved, origin, axis, &footMoved, nullptr);
    sGeoPoint u;
    const double d = GeoDistanceAndUnit(footNominal, footMoved, u);
    return GeoDot(u, axis) < 0.0 ? -d : d;
}

}  // namespace

int BestFitPointSets(std::span<const sGeoPoint> measured, std::span<const sGeoPoint> nominal,
                     sGeoFrame& frameA, sGeoFrame& frameB, sGeoTransform& out, double tolerance, int mask,
                     sBestFitStatistics& statistics)
{
    const std::size_t n = nominal.size();
    if (n < 3 || measured.size() != n) return 0;
    if (!GeoAllFinite(measured) || !GeoAllFinite(nominal)) return 0;

    sGeoFrame a;
    sGeoFrame b;
    GeoSetIdentityFrame(a);
    GeoSetIdentityFrame(b);
    if ((mask & kBestFitAllFreedoms) == kBestFitAllFreedoms) {
        sGeoPoint g;
        GeoCentroid(nominal, g);
        const std::size_t ia = FarthestIndex(nominal, g);
        const std::size_t ib = FarthestIndex(nominal, nominal[ia]);
        std::size_t ic = 0;
        double bestSum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double sum = GeoDistance(nominal[i], nominal[ia]) + GeoDistance(nominal[i], nominal[ib]);
            if (sum > bestSum) {
                bestSum = sum;
                ic = i;
            }
        }
        if (!FrameOnThree(nominal[ia], nominal[ib], nominal[ic], b) ||
            !FrameOnThree(measured[ia], measured[ib], measured[ic], a))
            return 0;
    }

    sGeoTransform t;
    std::vector<sGeoPoint> moved(n);
    auto update = [&] {
        GeoTransformFromFrames(a, b, t);
        GeoTransformPoints(measured, moved, t, kGeoScaleNone);
    };
    update();

    bool settled = false;
    for (int iteration = 0; iteration < kMaxBestFitIterations && !settled; ++iteration) {
        double maxAngle = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            if (mask & (kBestFitRotateX << axis)) {
                double weightedSum = 0.0;
                double weights = 0.0;
                for (std::size_t k = 0; k < n; ++k) {
                    double angle = 0.0;
                    double weight = 0.0;
                    TurnAngle(moved[k], nominal[k], b.origin, b.axes[axis], angle, weight);
                    weightedSum += weight * angle;
                    weights += weight;
                }
                const double angle = weights > kMinWeight ? weightedSum / weights : 0.0;
                maxAngle = std::max(maxAngle, std::fabs(angle));
                GeoRotateFrame(a, angle, axis);
                update();
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (!(mask & (kBestFitTranslateX << axis))) continue;
            double sum = 0.0;
            for (std::size_t k = 0; k < n; ++k)
                sum += AxialOffset(moved[k], nominal[k], b.origin, b.axes[axis]);
            GeoOffset(a.origin, a.origin, a.axes[axis], sum / static_cast<double>(n));
        }
        update();
        settled =
            (maxAngle == 0.0 && iteration > kMinIdleIterations) || (maxAngle > 0.0 && maxAngle < tolerance);
    }
    if (!settled) return 0;

    std::vector<double> residuals(n);
    for (std::size_t k = 0; k < n; ++k) residuals[k] = GeoDistance(moved[k], nominal[k]);
    GeoDeviationStatistics(residuals, 0.0, statistics);
    frameA = a;
    frameB = b;
    out = t;
    return 1;
}
