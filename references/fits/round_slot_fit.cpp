#include "references/fits/round_slot_fit.h"

#include <algorithm>
#include <vector>

#include "references/fits/circle_sphere_fit.h"
#include "references/fits/line_fit.h"
#include "references/fits/plane_fit.h"
#include "references/geometry/geometry_lines.h"
#include "references/geometry/geometry_point_sets.h"
#include "references/geometry/geometry_vectors.h"

namespace {

// Points closer than this are one point (the closing point of a contour, repeated
// end seeds).
constexpr double kSamePoint = 0.01;
constexpr double kPlaneTolerance = 1e-7;
constexpr double kAxisTolerance = 0.01;
constexpr double kSideTolerance = 1e-7;
constexpr double kCircleTolerance = 1e-5;
// At least this many cycles run; more follow while the end-arc centres still
// move by more than kCircleTolerance, up to kMaxCycles. Ends that still move
// then (points with no slot axis, such as a circle) are refused.
constexpr int kMinCycles = 10;
constexpr int kMaxCycles = 100;
constexpr int kSeedPoints = 3;

// The signed distance of p from `origin` along the unit `direction`.
double Along(const sGeoPoint& p, const sGeoPoint& origin, const sGeoPoint& direction)
{
    return (p.x - origin.x) * direction.x + (p.y - origin.y) * direction.y + (p.z - origin.z) * direction.z;
}

// True when the points hold three that lie more than kSamePoint apart.
bool HasThreeDistinct(std::span<const sGeoPoint> points)
{
    std::vector<sGeoPoint> distinct;
    for (const sGeoPoint& p : points) {
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const sGeoPoint& q) { return GeoDistance(p, q) <= kSamePoint; }))
            distinct.push_back(p);
        if (distinct.size() == kSeedPoints) return true;
    }
    return false;
}

// Seeds the two end groups from the outline's extent along the first axis: the
// half width is half the spread across it, and each end holds the points within
// one half width of its extreme, i.e. its whole arc. Seeding from the whole arc
// rather than the few points at its tip matters on dense noisy outlines, whose
// tip points lie nearly on a straight line and seed a meaningless arc. False
// when an end holds fewer than three points more than kSamePoint apart.
bool SeedEnds(std::span<const sGeoPoint> points, const sGeoAxis& axis, const sGeoPoint& across,
              std::vector<sGeoPoint>& end1, std::vector<sGeoPoint>& end2)
{
    const auto alongAxis = [&](const sGeoPoint& a, const sGeoPoint& b) {
        return Along(a, axis.point, axis.vector) < Along(b, axis.point, axis.vector);
    };
    const auto alongAcross = [&](const sGeoPoint& a, const sGeoPoint& b) {
        return Along(a, axis.point, across) < Along(b, axis.point, across);
    };
    const auto [low, high] = std::minmax_element(points.begin(), points.end(), alongAxis);
    const auto [right, left] = std::minmax_element(points.begin(), points.end(), alongAcross);
    const double halfWidth = 0.5 * (Along(*left, axis.point, across) - Along(*right, axis.point, across));
    const double start = Along(*low, axis.point, axis.vector) + halfWidth;
    const double stop = Along(*high, axis.point, axis.vector) - halfWidth;
    end1.clear();
    end2.clear();
    for (const sGeoPoint& p : points) {
        const double t = Along(p, axis.point, axis.vector);
        if (t <= start) end1.push_back(p);
        if (t >= stop) end2.push_back(p);
    }
    return HasThreeDistinct(end1) && HasThreeDistinct(end2);
}

}  // namespace

int GeoFitRoundSlot(std::span<const sGeoPoint> points, sGeoAxis& axis, sGeoShape& form)
{
    if (!GeoAllFinite(points)) return 0;
    if (points.size() >= 2 && GeoDistance(points.front(), points.back()) < kSamePoint)
        points = points.first(points.size() - 1);

    // The slot's plane, and the points moved into it.
    sGeoShape slotForm = form;
    if (GeoFitPlane(points, slotForm, kPlaneTolerance, nullptr) != 1) return 0;
    std::vector<sGeoPoint> inPlane(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        GeoPointToPlane(points[i], slotForm.point, slotForm.vector, &inPlane[i], nullptr);

    // A first axis along the slot finds the points of each end.
    sGeoAxis slotAxis;
    std::vector<sGeoPoint> work = inPlane;
    if (GeoFitLine(work, slotAxis, kAxisTolerance, nullptr) != 1) return 0;
    sGeoPoint seedAcross;
    if (GeoCross(slotForm.vector, slotAxis.vector, seedAcross) == 0) return 0;
    std::vector<sGeoPoint> end1;
    std::vector<sGeoPoint> end2;
    if (!SeedEnds(inPlane, slotAxis, seedAcross, end1, end2)) return 0;

    sGeoShape circle1 = slotForm;
    sGeoShape circle2 = slotForm;
    GeoCentroid(end1, circle1.point);
    GeoCentroid(end2, circle2.point);
    std::vector<sGeoPoint> side1;
    std::vector<sGeoPoint> side2;
    const auto reserve = inPlane.size() + 2;
    for (auto* group : {&end1, &end2, &side1, &side2}) group->reserve(reserve);

    double lastMove = 0.0;
    for (int k = 0; k < kMinCycles || (lastMove > kCircleTolerance && k < kMaxCycles); ++k) {
        if (end1.size() < kSeedPoints || end2.size() < kSeedPoints) return 0;
        const bool seed = k == 0;
        const sGeoPoint previous1 = circle1.point;
        const sGeoPoint previous2 = circle2.point;
        if (GeoFitCircleOrSphere(kGeoCircle, end1, circle1, seed, kCircleTolerance, nullptr) != 1 ||
            GeoFitCircleOrSphere(kGeoCircle, end2, circle2, seed, kCircleTolerance, nullptr) != 1)
            return 0;
        const sGeoPoint c1 = circle1.point;
        const sGeoPoint c2 = circle2.point;
        const double r1 = circle1.radius;
        const double r2 = circle2.radius;
        lastMove = std::max(GeoDistance(previous1, c1), GeoDistance(previous2, c2));
        if (GeoSegment(c1, c2, slotAxis) == 0.0) return 0;
        sGeoPoint across;  // in-plane direction across the slot, side 1 on its + side
        if (GeoCross(slotForm.vector, slotAxis.vector, across) == 0) return 0;

        // The two sides through the points classified last cycle and the
        // tangent points of the current end arcs.
        sGeoPoint tangent;
        GeoOffset(c1, tangent, across, r1);
        side1.push_back(tangent);
        GeoOffset(c2, tangent, across, r2);
        side1.push_back(tangent);
        GeoOffset(c1, tangent, across, -r1);
        side2.push_back(tangent);
        GeoOffset(c2, tangent, across, -r2);
        side2.push_back(tangent);
        sGeoAxis line1;
        sGeoAxis line2;
        if (GeoFitLine(side1, line1, kSideTolerance, nullptr) != 1 ||
            GeoFitLine(side2, line2, kSideTolerance, nullptr) != 1)
            return 0;

        // Points beside the span of the two centres belong to an end, the others
        // to a side.
        end1.clear();
        end2.clear();
        side1.clear();
        side2.clear();
        for (const sGeoPoint& p : inPlane) {
            sGeoPoint foot;
            sGeoPoint u;
            GeoPointToLine(p, slotAxis.point, slotAxis.vector, &foot, &u);
            sGeoPoint a;
            sGeoPoint b;
            GeoDistanceAndUnit(foot, c1, a);
            GeoDistanceAndUnit(foot, c2, b);
            if (GeoDot(a, b) >= 0.0)
                (GeoDot(a, slotAxis.vector) >= 0.0 ? end1 : end2).push_back(p);
            else
                (GeoDot(u, across) >= 0.0 ? side2 : side1).push_back(p);
        }
        for (const sGeoAxis* line : {&line1, &line2}) {
            sGeoPoint foot;
            GeoPointToLine(c1, line->point, line->vector, &foot, nullptr);
            end1.push_back(foot);
            GeoPointToLine(c2, line->point, line->vector, &foot, nullptr);
            end2.push_back(foot);
        }
        slotForm.radius = (r1 + r2) * 0.5;
    }

    if (lastMove > kCircleTolerance) return 0;
    slotForm.point = slotAxis.point;
    axis = slotAxis;
    form = slotForm;
    return 1;
}
