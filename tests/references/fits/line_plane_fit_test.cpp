/*
 * Checks the deviation statistics and the line and plane fits against hand-worked values, sampled
 * shapes and an Eigen-based reference fit. A fit takes points, a result record, a tolerance and an
 * optional statistics record, and returns 1 on success or 0 on refusal. The line fit also replaces
 * its points with their projections onto the line, so tests that need the input afterwards keep a
 * copy. Refused input must leave the result, and for a line the points too, unchanged.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include "references/fits/fit_statistics.h"
#include "references/fits/line_fit.h"
#include "references/fits/plane_fit.h"
#include "references/geometry/geometry_point_sets.h"
#include "references/geometry/geometry_vectors.h"
#include "tests/references/expect_point.h"
#include "tests/references/synthetic_shapes.h"
#include "tests/support/eigen_fits/eigen_reference_fits.h"

namespace {

using synthetic::Sampler;
using synthetic::Unit;

// Angle between two directions taken as undirected lines.
double LineAngle(const sGeoPoint& a, const Eigen::Vector3d& b)
{
    // atan2 of sine and cosine resolves angles down to the 1e-11 asked for below, which acos of a
    // value near 1 could not. The absolute cosine makes opposite directions count as equal.
    const Eigen::Vector3d ea = eigenref::ToEigen(a).normalized();
    return std::atan2(ea.cross(b.normalized()).norm(), std::fabs(ea.dot(b.normalized())));
}

// Fills the record with a non-zero byte, so that a field the code under test leaves unset can't
// pass for a zero.
sBestFitStatistics Filled()
{
    sBestFitStatistics s;
    std::memset(&s, 0x5A, sizeof s);
    return s;
}

TEST(FitStatisticsTest, MaximumIndexAndStatistic)
{
    sBestFitStatistics s = Filled();
    const double twoDeviations[] = {3.0, -4.0};
    // Indices count from 1 and the maximum is a magnitude, so -4 gives maximum 4 and index 2.
    GeoDeviationStatistics(twoDeviations, 0.0, s);
    EXPECT_EQ(s.maximum, 4.0);
    EXPECT_EQ(s.index, 2);
    EXPECT_DOUBLE_EQ(s.statistic, 5.0);  // sqrt(25 / (2 - 2/2))
    EXPECT_EQ(s.reserved1[0], 0);

    // The divisor is n - 2/n: 9.8 for ten deviations; the first of equal maxima wins.
    const double ten[] = {1, 2, -2, 1, 1, 1, 1, 1, 1, 1};
    // The record still holds the results of the previous call, which must be replaced. The squares
    // add up to 8 * 1 + 2 * 4 = 16.
    GeoDeviationStatistics(ten, 0.0, s);
    EXPECT_EQ(s.index, 2);
    EXPECT_DOUBLE_EQ(s.statistic, std::sqrt(16.0 / 9.8));
    // Against a reference value.
    const double one[] = {7.5};
    // The only deviation is 7.5 - 10 = -2.5. With n = 1 the divisor would be 1 - 2/1 = -1, so the
    // statistic is set to zero instead of taking the root of a negative number.
    GeoDeviationStatistics(one, 10.0, s);
    EXPECT_EQ(s.maximum, 2.5);
    EXPECT_EQ(s.index, 1);
    EXPECT_EQ(s.statistic, 0.0);
    // Index 0 means that there is no point, since real indices start at 1.
    GeoDeviationStatistics({}, 0.0, s);
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.maximum, 0.0);
}

TEST(LineFitTest, TwoPointsGiveTheirSegment)
{
    std::vector<sGeoPoint> points = {{1, 1, 1}, {1, 4, 5}};
    sGeoAxis line;
    sBestFitStatistics s = Filled();
    // The points differ by (0, 3, 4), so the length is 5, the direction (0, 0.6, 0.8) and the mid
    // point (1, 2.5, 3).
    ASSERT_EQ(GeoFitLine(points, line, 1e-7, &s), 1);
    ExpectPoint(line.point, {1, 2.5, 3}, 1e-15);
    ExpectPoint(line.vector, {0, 0.6, 0.8}, 1e-15);
    EXPECT_DOUBLE_EQ(line.value, 5.0);
    EXPECT_EQ(s.maximum, 0.0);
    EXPECT_EQ(s.statistic, 0.0);
    // The zero tolerance asks for equality: points that already span the line must not move.
    ExpectPoint(points[0], {1, 1, 1}, 0.0);
}

TEST(LineFitTest, ExactPointsAreRecovered)
{
    const sGeoPoint start = {-120.5, 33.25, 7.0};
    const sGeoPoint direction = Unit({0.3, -0.5, 0.81});
    Sampler sampler;
    std::vector<sGeoPoint> points = sampler.Line(start, direction, 250.0, 10);
    // The fit overwrites points, so the originals are kept for the comparisons below.
    const std::vector<sGeoPoint> original = points;

    sGeoAxis line;
    sBestFitStatistics s = Filled();
    ASSERT_EQ(GeoFitLine(points, line, 1e-7, &s), 1);
    EXPECT_LT(LineAngle(line.vector, eigenref::ToEigen(direction)), 1e-11);
    EXPECT_LT(s.maximum, 1e-9 * 250.0);
    // Oriented from the first point's side towards the centroid.
    sGeoPoint c;
    GeoCentroid(original, c);
    EXPECT_GT(synthetic::Dot(line.vector, {c.x - original[0].x, c.y - original[0].y, c.z - original[0].z}),
              0.0);
    // Projections of points on the line are the points themselves.
    for (std::size_t i = 0; i < points.size(); ++i) ExpectPoint(points[i], original[i], 1e-9);
    // Mid point and length of the extreme points.
    auto along = [&](const sGeoPoint& p) {
        return synthetic::Dot(direction, {p.x - start.x, p.y - start.y, p.z - start.z});
    };
    // The outermost points are searched for by their position along the line rather than taken as
    // first and last, so the check doesn't depend on the sampling order.
    const auto [lo, hi] =
        std::minmax_element(original.begin(), original.end(),
                            [&](const sGeoPoint& a, const sGeoPoint& b) { return along(a) < along(b); });
    EXPECT_NEAR(line.value, along(*hi) - along(*lo), 1e-9);
    ExpectPoint(line.point, {(lo->x + hi->x) / 2, (lo->y + hi->y) / 2, (lo->z + hi->z) / 2}, 1e-9);
}

TEST(LineFitTest, NoisyPointsAgreeWithTheReferenceFit)
{
    const double noise = 0.05;
    Sampler sampler(noise);
    std::vector<sGeoPoint> points = sampler.Line({10, 20, 30}, Unit({1, 1, 0.2}), 400.0, 2000);
    const eigenref::Line reference = eigenref::FitLine(points);
    sGeoAxis line;
    sBestFitStatistics s;
    ASSERT_EQ(GeoFitLine(points, line, 1e-7, &s), 1);
    EXPECT_LT(LineAngle(line.vector, reference.direction), 1e-6);
    // The mid point lies on the reference line.
    const Eigen::Vector3d offset = eigenref::ToEigen(line.point) - reference.point;
    // Taking away the part along the line leaves the distance across it. The mid point depends on
    // the two extreme points, so its place along the line need not match the reference point.
    EXPECT_LT((offset - offset.dot(reference.direction) * reference.direction).norm(), 0.01 * noise);
    EXPECT_GT(s.maximum, noise);
    EXPECT_LT(s.maximum, 6 * noise);
    EXPECT_NEAR(s.statistic, noise * std::sqrt(2.0), 0.1 * noise);  // two noisy directions across the line
}

TEST(LineFitTest, DegenerateInputFailsWithoutWriting)
{
    struct Case {
        const char* name;
        std::vector<sGeoPoint> points;
        double tolerance;
    };
    Sampler sampler(0.1);
    // Coincident points give no direction, however many there are. The 1e308 coordinates are
    // finite but their differences overflow. No angle is below the negative tolerance, so the last
    // case can't converge.
    const Case cases[] = {
        {"no point", {}, 1e-7},
        {"one point", {{1, 2, 3}}, 1e-7},
        {"two coincident points", {{1, 2, 3}, {1, 2, 3}}, 1e-7},
        {"ten coincident points", std::vector<sGeoPoint>(10, sGeoPoint{4, 5, 6}), 1e-7},
        {"not a number", {{1, 2, 3}, {4, NAN, 6}, {7, 8, 9}}, 1e-7},
        {"overflowing distances", {{1e308, 0, 0}, {-1e308, 1, 0}, {0, 1e308, 5}}, 1e-7},
        {"no convergence", sampler.Line({0, 0, 0}, {1, 0, 0}, 10, 20), -1.0},
    };
    for (const Case& c : cases) {
        // The fit gets a copy, which leaves c.points as the expected content.
        std::vector<sGeoPoint> points = c.points;
        sGeoAxis line;
        line.value = 42;
        EXPECT_EQ(GeoFitLine(points, line, c.tolerance, nullptr), 0) << c.name;
        EXPECT_EQ(line.value, 42) << c.name;
        // Compares bytes because NaN is unequal to itself; the case with NAN could not pass a
        // comparison by value.
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(std::memcmp(&points[i], &c.points[i], sizeof(sGeoPoint)), 0) << c.name;
    }
}

TEST(PlaneFitTest, PointsOfAHorizontalPlane)
{
    const std::vector<sGeoPoint> points = {{0, 0, 5}, {4, 0, 5}, {4, 2, 5},
                                           {0, 2, 5}, {1, 1, 5}, {3, 0.5, 5}};
    sGeoAxis plane;
    sBestFitStatistics s = Filled();
    ASSERT_EQ(GeoFitPlane(points, plane, 1e-7, &s), 1);
    // The normal may point up or down; only its axis is fixed by the points.
    EXPECT_NEAR(std::fabs(plane.vector.z), 1.0, 1e-15);
    sGeoPoint c;
    GeoCentroid(points, c);
    ExpectPoint(plane.point, c, 1e-15);
    // The value of a plane is the greatest distance from the centroid to a point. Here the
    // centroid is (2, 0.917, 5) and the corners with y = 2 are farthest, at about 2.27.
    double extent = 0;
    for (const sGeoPoint& p : points) extent = std::max(extent, GeoDistance(p, c));
    EXPECT_NEAR(plane.value, extent, 1e-12);
    EXPECT_LT(s.maximum, 1e-12);
    EXPECT_LT(s.statistic, 1e-12);

    // Without statistics the extent is not measured.
    ASSERT_EQ(GeoFitPlane(points, plane, 1e-7, nullptr), 1);
    EXPECT_EQ(plane.value, 100.0);
}

TEST(PlaneFitTest, ExactAndNoisyPlanesInAGeneralPosition)
{
    const sGeoPoint normal = Unit({-0.2, 0.7, 0.4});
    for (double noise : {0.0, 0.02}) {
        Sampler sampler(noise);
        const std::vector<sGeoPoint> points = sampler.Plane({500, -20, 80}, normal, 300.0, 120.0, 1500);
        sGeoAxis plane;
        sBestFitStatistics s;
        ASSERT_EQ(GeoFitPlane(points, plane, 1e-7, &s), 1) << noise;
        const eigenref::Plane reference = eigenref::FitPlane(points);
        // Exact points must give back the generating normal. Noise tilts the best plane away from
        // it, so noisy points are held to the reference fit of the same points.
        if (noise == 0.0) {
            EXPECT_LT(LineAngle(plane.vector, eigenref::ToEigen(normal)), 1e-11);
            EXPECT_LT(s.maximum, 1e-9 * 300.0);
        } else {
            EXPECT_LT(LineAngle(plane.vector, reference.normal), 1e-6);
            // A deviation from a plane sees one noisy direction, so the statistic lacks the factor
            // sqrt(2) that the line fit shows.
            EXPECT_NEAR(s.statistic, noise, 0.1 * noise);
        }
    }
}

TEST(PlaneFitTest, ThreePoints)
{
    sGeoAxis plane;
    sBestFitStatistics s = Filled();
    const std::vector<sGeoPoint> three = {{0, 0, 1}, {3, 0, 1}, {0, 3, 4}};
    ASSERT_EQ(GeoFitPlane(three, plane, 1e-7, &s), 1);
    // The edges (3, 0, 0) and (0, 3, 3) have the cross product (0, -9, 9), which fixes the
    // direction and also the sign expected here.
    ExpectPoint(plane.vector, Unit({0, -1, 1}), 1e-15);
    ExpectPoint(plane.point, {1, 1, 2}, 1e-15);
    // From the centroid (1, 1, 2) this is sqrt(1 + 4 + 4) = 3; the other two points are at sqrt(3)
    // and sqrt(6).
    EXPECT_DOUBLE_EQ(plane.value, 3.0);  // to (0, 3, 4)
    EXPECT_EQ(s.maximum, 0.0);
    EXPECT_EQ(s.statistic, 0.0);
}

TEST(PlaneFitTest, PointsThatSpanNoPlaneFail)
{
    struct Case {
        const char* name;
        std::vector<sGeoPoint> points;
        double tolerance;
    };
    Sampler sampler(0.01);
    // Collinear points appear both as three and as five, so small and larger sets must each be
    // refused. When the first two coincide, the edge between them is zero although the third point
    // lies elsewhere.
    const Case cases[] = {
        {"two points", {{0, 0, 0}, {1, 0, 0}}, 1e-7},
        {"three collinear", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}, 1e-7},
        {"first two coincide", {{1, 1, 1}, {1, 1, 1}, {3, 0, 3}}, 1e-7},
        {"five collinear", {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {-1, -2, -3}, {5, 10, 15}}, 1e-7},
        {"four coincident", std::vector<sGeoPoint>(4, sGeoPoint{1, 2, 3}), 1e-7},
        {"infinite", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {INFINITY, 0, 0}}, 1e-7},
        {"overflowing distances", {{1e308, 0, 0}, {-1e308, 1, 0}, {0, 1e308, 5}, {3, 4, 5}}, 1e-7},
        {"no convergence", sampler.Plane({0, 0, 0}, {0, 0, 1}, 10, 10, 50), -1.0},
    };
    for (const Case& c : cases) {
        sGeoAxis plane;
        // A marker that must survive the refused fit.
        plane.value = 42;
        EXPECT_EQ(GeoFitPlane(c.points, plane, c.tolerance, nullptr), 0) << c.name;
        EXPECT_EQ(plane.value, 42) << c.name;
    }
}

}  // namespace
