#include "references/fits/round_slot_fit.h"

#include <algorithm>
#include <cmath>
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
constexpr double kSlotPlaneTolerance = 1e-7;
constexpr double kAxisTolerance = 0.01;
constexpr double kSideTolerance = 1e-7;
constexpr double kCircleTolerance = 1e-5;
// At least this many cycles run; more follow while the end-arc centres still
// move by more than kCircleTolerance, up to kMaxCycles. Ends that still move
// then (points with no slot axis, such as most circles) are refused.
constexpr int kMinCycles = 10;
constexpr int kMaxCycles = 100;
constexpr int kSeedPoints = 3;
// A slot shows at least this many points on each straight side; an outline
// with fewer shows no straight sides (a circle, as far as its points tell).
constexpr std::size_t kSidePoints = 2;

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

// The first estimate of the two ends from the outline's extent along the first
// axis: the half width is half the spread across it; each end holds the points
// within one half width of its extreme, i.e. its whole arc, and its arc starts
// centred across the slot one half width inside the extreme. Starting from the
// whole arc rather than a circle through a few points at its tip matters on
// dense noisy outlines, whose tip points lie nearly on a straight line and make
// a meaningless circle. False when an end holds fewer than three points more
// than kSamePoint apart.
bool SeedEnds(std::span<const sGeoPoint> points, const sGeoAxis& axis, const sGeoPoint& across,
              std::vector<sGeoPoint>& end1, std::vector<sGeoPoint>& end2, sGeoShape& circle1,
              sGeoShape& circle2)
{
    const auto alongAxis = [&](const sGeoPoint& a, const sGeoPoint& b) {
        return Along(a, axis.point, axis.vector) < Along(b, axis.point, axis.vector);
    };
    const auto alongAcross = [&](const sGeoPoint& a, const sGeoPoint& b) {
        return Along(a, axis.point, across) < Along(b, axis.point, across);
    };
    const auto [low, high] = std::minmax_element(points.begin(), points.end(), alongAxis);
    const auto [right, left] = std::minmax_element(points.begin(), points.end(), alongAcross);
    const double rightAt = Along(*right, axis.point, across);
    const double leftAt = Along(*left, axis.point, across);
    const double halfWidth = 0.5 * (leftAt - rightAt);
    const double start = Along(*low, axis.point, axis.vector) + halfWidth;
    const double stop = Along(*high, axis.point, axis.vector) - halfWidth;
    end1.clear();
    end2.clear();
    for (const sGeoPoint& p : points) {
        const double t = Along(p, axis.point, axis.vector);
        if (t <= start) end1.push_back(p);
        if (t >= stop) end2.push_back(p);
    }
    sGeoPoint middle;
    GeoOffset(axis.point, middle, across, 0.5 * (leftAt + rightAt));
    GeoOffset(middle, circle1.point, axis.vector, start);
    GeoOffset(middle, circle2.point, axis.vector, stop);
    circle1.radius = halfWidth;
    circle2.radius = halfWidth;
    return HasThreeDistinct(end1) && HasThreeDistinct(end2);
}

// Fits the arc of one end. The first cycle seeds the circle from the end's own
// points; when that gives a circle unlike the end's first estimate (a radius
// off by more than half, as when the seed points lie nearly on a line), the
// estimate is the start instead. Later cycles go on from the last circle.
bool FitEnd(std::span<const sGeoPoint> end, const sGeoShape& guess, bool first, sGeoShape& circle)
{
    if (!first) return GeoFitCircleOrSphere(kGeoCircle, end, circle, false, kCircleTolerance, nullptr) == 1;
    sGeoShape seeded = circle;
    if (GeoFitCircleOrSphere(kGeoCircle, end, seeded, true, kCircleTolerance, nullptr) == 1 &&
        std::fabs(seeded.radius - guess.radius) <= 0.5 * guess.radius) {
        circle = seeded;
        return true;
    }
    circle = guess;
    return GeoFitCircleOrSphere(kGeoCircle, end, circle, false, kCircleTolerance, nullptr) == 1;
}

}  // namespace

int GeoFitRoundSlot(std::span<const sGeoPoint> points, sGeoAxis& axis, sGeoShape& form)
{
    if (!GeoAllFinite(points)) return 0;
    if (points.size() >= 2 && GeoDistance(points.front(), points.back()) < kSamePoint)
        points = points.first(points.size() - 1);

    // The slot's plane, and the points moved into it.
    sGeoShape slotForm = form;
    if (GeoFitPlane(points, slotForm, kSlotPlaneTolerance, nullptr) != 1) return 0;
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
    sGeoShape guess1 = slotForm;
    sGeoShape guess2 = slotForm;
    if (!SeedEnds(inPlane, slotAxis, seedAcross, end1, end2, guess1, guess2)) return 0;

    sGeoShape circle1 = slotForm;
    sGeoShape circle2 = slotForm;
    GeoCentroid(end1, circle1.point);
    GeoCentroid(end2, circle2.point);
    std::vector<sGeoPoint> side1;
    std::vector<sGeoPoint> side2;
    const auto reserve = inPlane.size() + 2;
    for (auto* group : {&end1, &end2, &side1, &side2}) group->reserve(reserve);

    enum eGroup : uint8_t { GROUP_END1, GROUP_END2, GROUP_SIDE1, GROUP_SIDE2 };
    std::vector<uint8_t> groups(inPlane.size());  // each point's group
    std::vector<std::vector<uint8_t>> sortings;   // the groups of every cycle so far
    bool frozen = false;
    double lastMove = 0.0;
    for (int k = 0; k < kMinCycles || (lastMove > kCircleTolerance && k < kMaxCycles); ++k) {
        if (end1.size() < kSeedPoints || end2.size() < kSeedPoints) return 0;
        const sGeoPoint previous1 = circle1.point;
        const sGeoPoint previous2 = circle2.point;
        if (!FitEnd(end1, guess1, k == 0, circle1) || !FitEnd(end2, guess2, k == 0, circle2)) return 0;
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
        // to a side. Once the sorting repeats an earlier one, points at the joints
        // of arcs and sides would keep changing group for ever: the sorting is
        // kept from then on, and the arcs and sides settle on it.
        if (!frozen) {
            for (std::size_t i = 0; i < inPlane.size(); ++i) {
                sGeoPoint foot;
                sGeoPoint u;
                GeoPointToLine(inPlane[i], slotAxis.point, slotAxis.vector, &foot, &u);
                sGeoPoint a;
                sGeoPoint b;
                GeoDistanceAndUnit(foot, c1, a);
                GeoDistanceAndUnit(foot, c2, b);
                if (GeoDot(a, b) >= 0.0)
                    groups[i] = GeoDot(a, slotAxis.vector) >= 0.0 ? GROUP_END1 : GROUP_END2;
                else
                    groups[i] = GeoDot(u, across) >= 0.0 ? GROUP_SIDE2 : GROUP_SIDE1;
            }
            frozen = std::find(sortings.begin(), sortings.end(), groups) != sortings.end();
            sortings.push_back(groups);
        }
        end1.clear();
        end2.clear();
        side1.clear();
        side2.clear();
        std::vector<sGeoPoint>* const byGroup[] = {&end1, &end2, &side1, &side2};
        for (std::size_t i = 0; i < inPlane.size(); ++i) byGroup[groups[i]]->push_back(inPlane[i]);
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
    if (side1.size() < kSidePoints || side2.size() < kSidePoints) return 0;
    slotForm.point = slotAxis.point;
    axis = slotAxis;
    form = slotForm;
    return 1;
}
