/*
 * Copies the caller's packed points into a vector, runs one geometry fit on that copy and unpacks
 * the result into the caller's records once the fit has returned 1. Guarded wraps each of the five
 * bodies and turns an exception into the failure result 0. The line, plane, circle and sphere
 * functions then hand that result to Finish, which settles the statistics; the round slot has none
 * and returns it directly. Working on the copy keeps a failed fit from showing in the caller's
 * points.
 */
#include "references/bestfit/best_fit_exports.h"

#include <vector>

#include "references/fits/circle_sphere_fit.h"
#include "references/fits/line_fit.h"
#include "references/fits/plane_fit.h"
#include "references/fits/round_slot_fit.h"
#include "references/geometry/geometry_transforms.h"

namespace {

// The line and plane tolerances are angles while kRoundTolerance is a length, so the values are
// not interchangeable.
constexpr double kLineTolerance = 1e-7;
constexpr double kPlaneTolerance = 1e-7;
constexpr double kRoundTolerance = 1e-5;

// A null pointer fails even when n is 0, while a valid pointer with n = 0 gives an empty vector
// and true, so the minimum count is left to each fit.
bool LoadPoints(const sBestFitPoint* points, int32_t n, std::vector<sGeoPoint>& out)
{
    // The sign test must come before the cast below: n = -1 would turn into the largest
    // std::size_t.
    if (points == nullptr || n < 0) return false;
    out.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = {points[i].x, points[i].y, points[i].z};
    return true;
}

// The packed records are read and written field by field: their members may not
// be aligned, so no reference to them is formed.
sGeoShape LoadCircle(const sBestFitCircle& circle)
{
    sGeoShape shape;
    GeoInitShape(shape);
    shape.vector = {circle.normal[0], circle.normal[1], circle.normal[2]};
    shape.point = {circle.centre[0], circle.centre[1], circle.centre[2]};
    shape.value = circle.value;
    shape.radius = circle.radius;
    return shape;
}

void StoreCircle(const sGeoShape& shape, sBestFitCircle& circle)
{
    circle.normal[0] = shape.vector.x;
    circle.normal[1] = shape.vector.y;
    circle.normal[2] = shape.vector.z;
    circle.centre[0] = shape.point.x;
    circle.centre[1] = shape.point.y;
    circle.centre[2] = shape.point.z;
    circle.value = shape.value;
    circle.radius = shape.radius;
}

void StoreLine(const sGeoAxis& axis, sBestFitLine& line)
{
    line.direction[0] = axis.vector.x;
    line.direction[1] = axis.vector.y;
    line.direction[2] = axis.vector.z;
    line.midPoint[0] = axis.point.x;
    line.midPoint[1] = axis.point.y;
    line.midPoint[2] = axis.point.z;
    line.length = axis.value;
}

// Copies maximum, statistic and index of a fit out: the fit's after success,
// zeros after a failure. The caller's other bytes are not touched.
int Finish(int result, const sBestFitStatistics& fitted, sBestFitStatistics* statistics)
{
    if (statistics != nullptr) {
        // A failing fit may already have put values in `fitted`; testing the result keeps them
        // from the caller.
        statistics->maximum = result == 1 ? fitted.maximum : 0.0;
        statistics->statistic = result == 1 ? fitted.statistic : 0.0;
        statistics->index = result == 1 ? fitted.index : 0;
    }
    return result;
}

// Runs one export: no exception may cross the C boundary (a count too large to
// allocate its copy fails the fit).
template <class Body>
int Guarded(Body&& body) noexcept
{
    // The function is noexcept, so an exception that got past this handler would end the process.
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

}  // namespace

int ZydeBuildBestFitLine(sBestFitPoint* points, int32_t n, sBestFitStatistics* statistics, sBestFitLine* line)
{
    // Declared outside the lambda because Finish reads it after Guarded has returned, also when
    // the body threw.
    sBestFitStatistics fitted{};
    const int result = Guarded([&] {
        std::vector<sGeoPoint> work;
        if (line == nullptr || !LoadPoints(points, n, work)) return 0;
        sGeoAxis axis;
        if (GeoFitLine(work, axis, kLineTolerance, &fitted) != 1) return 0;
        // The fit has moved the points in `work` onto the line; they go back to the caller only
        // here, past the last failure return.
        for (std::size_t i = 0; i < work.size(); ++i) points[i] = {work[i].x, work[i].y, work[i].z};
        StoreLine(axis, *line);
        return 1;
    });
    return Finish(result, fitted, statistics);
}

int ZydeBuildBestFitPlane(const sBestFitPoint* points, int32_t n, sBestFitStatistics* statistics,
                          sBestFitPlane* plane)
{
    sBestFitStatistics fitted{};
    const int result = Guarded([&] {
        std::vector<sGeoPoint> work;
        if (plane == nullptr || !LoadPoints(points, n, work)) return 0;
        sGeoAxis fit;
        // The fit gets the copy, and whatever it does to `work` is dropped, which is how the const
        // points stay unchanged.
        if (GeoFitPlane(work, fit, kPlaneTolerance, &fitted) != 1) return 0;
        plane->normal[0] = fit.vector.x;
        plane->normal[1] = fit.vector.y;
        plane->normal[2] = fit.vector.z;
        plane->point[0] = fit.point.x;
        plane->point[1] = fit.point.y;
        plane->point[2] = fit.point.z;
        plane->extent = fit.value;
        return 1;
    });
    return Finish(result, fitted, statistics);
}

int ZydeBuildBestFitCircle(const sBestFitPoint* points, int32_t n, sBestFitStatistics* statistics,
                           sBestFitCircle* circle)
{
    sBestFitStatistics fitted{};
    const int result = Guarded([&] {
        std::vector<sGeoPoint> work;
        if (circle == nullptr || !LoadPoints(points, n, work)) return 0;
        // The record is input too, so it must be loaded before StoreCircle overwrites it. A second
        // call with the same record therefore takes the first call's normal as its sign reference.
        sGeoShape shape = LoadCircle(*circle);
        if (GeoFitCircleOrSphere(kGeoCircle, work, shape, true, kRoundTolerance, &fitted) != 1) return 0;
        StoreCircle(shape, *circle);
        return 1;
    });
    return Finish(result, fitted, statistics);
}

int ZydeBuildBestFitSphere(const sBestFitPoint* points, int32_t n, sBestFitStatistics* statistics,
                           sBestFitSphere* sphere)
{
    sBestFitStatistics fitted{};
    const int result = Guarded([&] {
        std::vector<sGeoPoint> work;
        if (sphere == nullptr || !LoadPoints(points, n, work)) return 0;
        sGeoShape shape;
        GeoInitShape(shape);
        shape.point = {sphere->centre[0], sphere->centre[1], sphere->centre[2]};
        if (GeoFitCircleOrSphere(kGeoSphere, work, shape, true, kRoundTolerance, &fitted) != 1) return 0;
        sphere->centre[0] = shape.point.x;
        sphere->centre[1] = shape.point.y;
        sphere->centre[2] = shape.point.z;
        sphere->radius = shape.radius;
        return 1;
    });
    return Finish(result, fitted, statistics);
}

int ZydeBuildBestRoundSlotFromPoints(const sBestFitPoint* points, int32_t n, sBestFitLine* axis,
                                     sBestFitCircle* form)
{
    return Guarded([&] {
        std::vector<sGeoPoint> work;
        // Both outputs are checked before the fit, so a call never fills one record and then fails
        // on the other.
        if (axis == nullptr || form == nullptr || !LoadPoints(points, n, work)) return 0;
        sGeoShape shape = LoadCircle(*form);
        sGeoAxis slotAxis;
        if (GeoFitRoundSlot(work, slotAxis, shape) != 1) return 0;
        StoreLine(slotAxis, *axis);
        StoreCircle(shape, *form);
        return 1;
    });
}
