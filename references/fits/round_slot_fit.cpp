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
constexpr double kFarAway = 1000000.0;
constexpr double kPlaneTolerance = 1e-7;
constexpr double kAxisTolerance = 0.01;
constexpr double kSideTolerance = 1e-7;
constexpr double kCircleTolerance = 1e-5;
constexpr int kCycles = 10;
// The end-arc centres must move less than this in the last cycle: a slot whose
// ends still wander after all cycles (end seeds that noise made meaningless) is
// refused rather than reported.
constexpr double kSettled = 0.001;
constexpr int kSeedPoints = 3;
constexpr int kUnusedFlag = -2;

// The three points nearest to `from` that lie more than kSamePoint apart from the
// previously accepted one. False when fewer than three are found.
bool SeedEnd(std::span<const sGeoPoint> points, const sGeoPoint& from, std::vector<sGeoPoint>& end)
{
    std::vector<int> flags(points.size(), kUnusedFlag);
    end.clear();
    for (std::size_t tries = 0; tries < points.size() && end.size() < kSeedPoints; ++tries) {
        sGeoPoint candidate;
        if (GeoNearestUnused(points, flags, from, candidate) < 0) break;
        if (end.empty() || GeoDistance(end.back(), candidate) > kSamePoint) end.push_back(candidate);
    }
    return end.size() == kSeedPoints;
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
    sGeoPoint far1;
    sGeoPoint far2;
    GeoOffset(slotAxis.point, far1, slotAxis.vector, -kFarAway);
    GeoOffset(slotAxis.point, far2, slotAxis.vector, kFarAway);
    std::vector<sGeoPoint> end1;
    std::vector<sGeoPoint> end2;
    if (!SeedEnd(inPlane, far1, end1) || !SeedEnd(inPlane, far2, end2)) return 0;

    sGeoShape circle1 = slotForm;
    sGeoShape circle2 = slotForm;
    GeoCentroid(end1, circle1.point);
    GeoCentroid(end2, circle2.point);
    std::vector<sGeoPoint> side1;
    std::vector<sGeoPoint> side2;
    const auto reserve = inPlane.size() + 2;
    for (auto* group : {&end1, &end2, &side1, &side2}) group->reserve(reserve);

    double lastMove = 0.0;
    for (int k = 0; k < kCycles; ++k) {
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

    if (lastMove > kSettled) return 0;
    slotForm.point = slotAxis.point;
    axis = slotAxis;
    form = slotForm;
    return 1;
}
