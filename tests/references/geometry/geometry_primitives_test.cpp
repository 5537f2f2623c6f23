/*
 * Checks the vector, point-set and line helpers with inputs whose results can be worked out by
 * hand. Most helpers write through an output argument and return a length, an index, a count or a
 * success flag, so the tests look at both. Many cases cover degenerate input: zero lengths,
 * parallel directions, empty sets and null coordinates. Outputs are often filled with odd values
 * beforehand, to show whether a call wrote them or left them alone.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "references/geometry/geometry_lines.h"
#include "references/geometry/geometry_point_sets.h"
#include "references/geometry/geometry_vectors.h"
#include "tests/references/expect_point.h"

namespace {

// The vector comes before the point. Both have the same type, so swapped arguments would still
// compile.
sGeoAxis Axis(sGeoPoint vector, sGeoPoint point, double value = 0.0)
{
    sGeoAxis axis;
    axis.vector = vector;
    axis.point = point;
    axis.value = value;
    return axis;
}

TEST(GeometryVectorsTest, DistanceAndUnit)
{
    sGeoPoint u{9, 9, 9};
    // The difference is (3, 4, 0) with length 5, and the unit vector runs from the first point to
    // the second. Equal points give distance 0 and a zero vector, not a division by zero.
    EXPECT_DOUBLE_EQ(GeoDistanceAndUnit({1, 2, 3}, {4, 6, 3}, u), 5.0);
    ExpectPoint(u, {0.6, 0.8, 0});
    EXPECT_EQ(GeoDistanceAndUnit({1, 2, 3}, {1, 2, 3}, u), 0.0);
    ExpectPoint(u, {0, 0, 0}, 0.0);
    EXPECT_EQ(GeoUnitDirection({1, 2, 3}, {1, 2, 3}, u), 0);
    EXPECT_EQ(GeoUnitDirection({0, 0, 0}, {0, 0, -2}, u), 1);
    ExpectPoint(u, {0, 0, -1}, 0.0);
}

TEST(GeometryVectorsTest, DotIsClampedForUnitVectors)
{
    // The raw product is 6 and is cut to 1. The clamp makes GeoDot unfit for vectors that are not
    // of unit length.
    EXPECT_EQ(GeoDot({2, 0, 0}, {3, 0, 0}), 1.0);
    EXPECT_EQ(GeoDot({-2, 0, 0}, {3, 0, 0}), -1.0);
    EXPECT_DOUBLE_EQ(GeoDot({0.6, 0.8, 0}, {0.8, 0.6, 0}), 0.96);
    // A unit vector whose product with itself rounds above 1 still has angle 0.
    sGeoPoint v{1, 1, 1};
    GeoNormalize(v);
    // The arccosine of a value just above 1 would be NaN.
    EXPECT_EQ(GeoAngle(v, v), 0.0);
    EXPECT_DOUBLE_EQ(GeoAngle({1, 0, 0}, {0, 1, 0}), std::numbers::pi / 2);
}

TEST(GeometryVectorsTest, CrossOfParallelVectorsCopiesTheFirst)
{
    sGeoPoint out;
    // The raw product (0, 0, 6) comes back normalized, with 1 for success.
    EXPECT_EQ(GeoCross({2, 0, 0}, {0, 3, 0}, out), 1);
    ExpectPoint(out, {0, 0, 1}, 0.0);
    // The second vector is -2 times the first, so there is no normal: the result is 0 and the
    // first vector is copied without normalizing.
    EXPECT_EQ(GeoCross({1, 2, 3}, {-2, -4, -6}, out), 0);
    ExpectPoint(out, {1, 2, 3}, 0.0);
    // The output may be an input.
    sGeoPoint a{0, 1, 0};
    // The raw product is (5, 0, 0). Storing x = 5 into the shared vector too early would turn y
    // into 0*0 - 5*5 = -25, so the inputs must be read before the output is written.
    EXPECT_EQ(GeoCross(a, {0, 0, 5}, a), 1);
    ExpectPoint(a, {1, 0, 0}, 0.0);
}

TEST(GeometryVectorsTest, SmallOperations)
{
    sGeoPoint v{0, 0, 0};
    EXPECT_EQ(GeoNormalize(v), 0);
    v = {0, -3, 4};
    EXPECT_EQ(GeoNormalize(v), 1);
    ExpectPoint(v, {0, -0.6, 0.8});

    sGeoPoint m;
    GeoMidpoint({1, 2, 3}, {3, 4, -3}, m);
    ExpectPoint(m, {2, 3, 0}, 0.0);
    sGeoPoint out;
    // Each coordinate is p + s * d: 1 + 2.5 * 1 = 3.5 and 1 + 2.5 * 2 = 6.
    GeoOffset({1, 1, 1}, out, {1, 0, 2}, 2.5);
    ExpectPoint(out, {3.5, 1, 6}, 0.0);
    GeoOffset({1, 1, 1}, out, {kGeoNullCoordinate, 0, 0}, 0.0);  // s = 0 copies p exactly
    ExpectPoint(out, {1, 1, 1}, 0.0);

    v = {1, 0, 0};
    // The dot product with the reference is -1, so the vector is reversed. Only the sign counts;
    // the vector does not turn towards the reference.
    GeoOrientAlong(v, {-1, 1, 0});
    ExpectPoint(v, {-1, 0, 0}, 0.0);
    GeoOrientAlong(v, {0, 1, 0});  // perpendicular: unchanged
    ExpectPoint(v, {-1, 0, 0}, 0.0);

    struct AxisCase {
        int code;
        sGeoPoint expected;
    };
    // Codes 0 to 2 pick an axis and -1 clears the vector, while the unknown code 7 leaves the
    // starting value (5, 6, 7) in place.
    const AxisCase axes[] = {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}, {-1, {0, 0, 0}}, {7, {5, 6, 7}}};
    for (const AxisCase& c : axes) {
        sGeoPoint a{5, 6, 7};
        GeoAxisVector(a, c.code);
        ExpectPoint(a, c.expected, 0.0);
    }

    EXPECT_TRUE(GeoIsNull(kGeoNullPoint));
    // Two null coordinates do not make a null point; the third must be null as well.
    EXPECT_FALSE(GeoIsNull({kGeoNullCoordinate, kGeoNullCoordinate, 0}));
    EXPECT_FALSE(GeoIsFinite({0, NAN, 0}));
    EXPECT_FALSE(GeoIsFinite({INFINITY, 0, 0}));
}

TEST(GeometryPointSetsTest, CentroidAndFarthest)
{
    const std::vector<sGeoPoint> points = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-4, 0, 0}};
    sGeoPoint c;
    // The x values cancel out and y is 4 / 4 = 1. An empty set still writes the output, as the
    // zero point.
    GeoCentroid(points, c);
    ExpectPoint(c, {0, 1, 0});
    GeoCentroid({}, c);
    ExpectPoint(c, {0, 0, 0}, 0.0);

    sGeoPoint out;
    // Equal distances 4 from the origin: the first wins.
    EXPECT_EQ(GeoFarthest(points, {0, 0, 0}, out), 1);
    ExpectPoint(out, {4, 0, 0}, 0.0);
    const std::vector<sGeoPoint> same(3, sGeoPoint{1, 1, 1});
    // With every point at distance 0 the first index is still returned; -1 is kept for an empty
    // set, which also leaves the output untouched.
    EXPECT_EQ(GeoFarthest(same, {1, 1, 1}, out), 0);
    out = {7, 7, 7};
    EXPECT_EQ(GeoFarthest({}, {1, 1, 1}, out), -1);
    ExpectPoint(out, {7, 7, 7}, 0.0);
}

TEST(GeometryPointSetsTest, FlaggedSearches)
{
    const std::vector<sGeoPoint> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    std::vector<int> flags = {0, 0, 0, 1};
    sGeoPoint out;
    // The chosen point gets flag 1, so a repeated call would pass over it and take the next
    // farthest.
    EXPECT_EQ(GeoFarthestUnflagged(points, flags, {0, 0, 0}, out), 2);  // 3 is flagged
    EXPECT_EQ(flags, (std::vector<int>{0, 0, 1, 1}));

    flags = {-2, 0, -2, -2};
    // Point 1 is nearest at 0.1 but its flag is 0. Of those flagged -2, point 2 at 0.9 beats point
    // 0 at 1.1, and its flag then becomes 1.
    EXPECT_EQ(GeoNearestUnused(points, flags, {1.1, 0, 0}, out), 2);  // 1 is not flagged -2
    ExpectPoint(out, {2, 0, 0}, 0.0);
    EXPECT_EQ(flags, (std::vector<int>{-2, 0, 1, -2}));
    EXPECT_EQ(GeoNearestUnused(points, {}, {1.1, 0, 0}, out), 1);  // no flags: all points

    flags = {1, 1, 1, 1};
    out = {7, 7, 7};
    // No flag is -2, so nothing qualifies and the output keeps its value.
    EXPECT_EQ(GeoNearestUnused(points, flags, {0, 0, 0}, out), -1);
    ExpectPoint(out, {7, 7, 7}, 0.0);
    // A flag array shorter than the points is refused, nothing written.
    std::vector<int> shortFlags = {-2, -2};
    EXPECT_EQ(GeoNearestUnused(points, shortFlags, {0, 0, 0}, out), -1);
    EXPECT_EQ(GeoFarthestUnflagged(points, shortFlags, {0, 0, 0}, out), -1);
    EXPECT_EQ(shortFlags, (std::vector<int>{-2, -2}));
}

TEST(GeometryPointSetsTest, RemoveAt)
{
    std::vector<sGeoPoint> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    // Later points move down by one and the new count is returned. The vector itself keeps four
    // elements, so a caller must go by the count.
    EXPECT_EQ(GeoRemoveAt(points, 1), 3);
    ExpectPoint(points[1], {2, 0, 0}, 0.0);
    ExpectPoint(points[2], {3, 0, 0}, 0.0);
    EXPECT_EQ(GeoRemoveAt(std::span(points).first(3), 2), 2);  // the last point only lowers the count
    ExpectPoint(points[1], {2, 0, 0}, 0.0);
    // Index 4 is one past the end; the unchanged count tells the caller that nothing was removed.
    EXPECT_EQ(GeoRemoveAt(points, 4), 4);  // outside the array: nothing removed
    EXPECT_EQ(GeoRemoveAt(points, -1), 4);
}

TEST(GeometryPointSetsTest, MeanOfRecordsSkipsNullValues)
{
    const std::vector<sGeoAxis> records = {Axis({1, 0, 0}, {0, 0, 0}, 2.0), Axis({0, 1, 0}, {2, 2, 2}, 4.0),
                                           Axis({0, 1, 0}, {4, 0, 1}, kGeoNullCoordinate)};
    sGeoAxis mean;
    // The null record is left out of the value only: (2 + 4) / 2 = 3. Its point and vector still
    // count, giving y = (0 + 2 + 0) / 3 and the vector sum (1, 2, 0), which is divided by its
    // length, the root of 5.
    EXPECT_EQ(GeoMeanOfRecords(records, mean), 1);
    ExpectPoint(mean.point, {2, 2.0 / 3, 1});
    ExpectPoint(mean.vector, {1 / std::sqrt(5.0), 2 / std::sqrt(5.0), 0});
    EXPECT_DOUBLE_EQ(mean.value, 3.0);

    const std::vector<sGeoAxis> allNull = {Axis({1, 0, 0}, {}, kGeoNullCoordinate)};
    // Without a single usable value the mean value is 0, and the call still succeeds.
    EXPECT_EQ(GeoMeanOfRecords(allNull, mean), 1);
    EXPECT_EQ(mean.value, 0.0);
    mean.value = 42;
    // An empty set fails and leaves the output as it was, here 42.
    EXPECT_EQ(GeoMeanOfRecords({}, mean), 0);
    EXPECT_EQ(mean.value, 42);

    std::vector<sGeoPoint> dst(3);
    EXPECT_EQ(GeoExtractPoints(dst, records), 1);
    ExpectPoint(dst[2], {4, 0, 1}, 0.0);
    // A destination shorter than the records is refused.
    EXPECT_EQ(GeoExtractPoints(std::span(dst).first(2), records), 0);
}

TEST(GeometryLinesTest, PointToLine)
{
    const sGeoPoint q{1, 1, 0};
    const sGeoPoint d{1, 0, 0};
    sGeoPoint foot;
    sGeoPoint u;
    // From q to the point is (4, 3, 4). The part along d is 4, so the foot is (5, 1, 0), and the
    // rest (0, 3, 4) has length 5. The unit vector runs from the point to its foot.
    EXPECT_DOUBLE_EQ(GeoPointToLine({5, 4, 4}, q, d, &foot, &u), 5.0);
    ExpectPoint(foot, {5, 1, 0});
    ExpectPoint(u, {0, -0.6, -0.8});
    // A point of the line: distance 0 and a zero unit vector.
    EXPECT_EQ(GeoPointToLine({-3, 1, 0}, q, d, &foot, &u), 0.0);
    ExpectPoint(foot, {-3, 1, 0});
    ExpectPoint(u, {0, 0, 0}, 0.0);
    // The line's own point: foot q, u = d.
    EXPECT_EQ(GeoPointToLine(q, q, d, &foot, &u), 0.0);
    ExpectPoint(u, d, 0.0);

    sGeoPoint p{5, 4, 4};
    // The point is both input and output.
    GeoProjectOntoLine(p, Axis(d, q), p);
    ExpectPoint(p, {5, 1, 0});
}

TEST(GeometryLinesTest, PointToPlaneGivesSideByUnitVector)
{
    const sGeoPoint q{0, 0, 2};
    const sGeoPoint n{0, 0, 1};
    sGeoPoint foot;
    sGeoPoint u;
    // The height over the plane is 7 - 2 = 5. The distance carries no sign, so the side shows only
    // in the unit vector, which leads from the point to the plane.
    EXPECT_DOUBLE_EQ(GeoPointToPlane({3, 4, 7}, q, n, &foot, &u), 5.0);
    ExpectPoint(foot, {3, 4, 2});
    ExpectPoint(u, {0, 0, -1});  // above the plane
    EXPECT_DOUBLE_EQ(GeoPointToPlane({3, 4, -1}, q, n, &foot, &u), 3.0);
    ExpectPoint(u, {0, 0, 1});  // below
    // Both outputs are optional.
    EXPECT_DOUBLE_EQ(GeoPointToPlane({3, 4, -1}, q, n, nullptr, nullptr), 3.0);
    EXPECT_EQ(GeoPointToPlane(q, q, n, &foot, &u), 0.0);
    ExpectPoint(u, n, 0.0);
}

TEST(GeometryLinesTest, Segment)
{
    sGeoAxis axis;
    // The difference (0, 3, 4) has length 5. The axis takes the midpoint, the unit direction from
    // first to second point, and the length as its value.
    EXPECT_DOUBLE_EQ(GeoSegment({1, 1, 1}, {1, 4, 5}, axis), 5.0);
    ExpectPoint(axis.point, {1, 2.5, 3});
    ExpectPoint(axis.vector, {0, 0.6, 0.8});
    EXPECT_DOUBLE_EQ(axis.value, 5.0);
}

TEST(GeometryLinesTest, ClosestApproach)
{
    sGeoAxis out;
    // Intersecting lines: their intersection, value 0.
    EXPECT_EQ(GeoClosestApproach(1, Axis({1, 0, 0}, {-3, 2, 1}), Axis({0, 1, 0}, {5, 9, 1}), out), 1);
    ExpectPoint(out.point, {5, 2, 1});
    EXPECT_NEAR(out.value, 0.0, 1e-12);
    ExpectPoint(out.vector, {0, 0, 1});

    // Skew lines: the midpoint of the common perpendicular and its length.
    const double s = std::sqrt(0.5);
    // Line A is the x axis. Line B comes nearest to it at (2, -1, 1), opposite (2, 0, 0), so the
    // midpoint is (2, -0.5, 0.5) and the gap is the root of 2.
    EXPECT_EQ(GeoClosestApproach(1, Axis({1, 0, 0}, {7, 0, 0}), Axis({0, s, s}, {2, 3, 5}), out), 1);
    ExpectPoint(out.point, {2, -0.5, 0.5});
    EXPECT_NEAR(out.value, std::sqrt(2.0), 1e-12);
    ExpectPoint(out.vector, {0, -s, s});
    // keepNormal 0: the vector from line A's closest point to line B's.
    EXPECT_EQ(GeoClosestApproach(0, Axis({1, 0, 0}, {7, 0, 0}), Axis({0, s, s}, {2, 3, 5}), out), 1);
    ExpectPoint(out.vector, {0, -s, s});
    // With the lines swapped the vector changes sign.
    EXPECT_EQ(GeoClosestApproach(0, Axis({0, s, s}, {2, 3, 5}), Axis({1, 0, 0}, {7, 0, 0}), out), 1);
    ExpectPoint(out.vector, {0, s, -s});

    // Parallel lines: 0, the midpoint of the two line points, A's direction.
    EXPECT_EQ(GeoClosestApproach(1, Axis({0, 0, 1}, {0, 0, 0}), Axis({0, 0, -1}, {2, 2, 2}), out), 0);
    ExpectPoint(out.point, {1, 1, 1}, 0.0);
    ExpectPoint(out.vector, {0, 0, 1}, 0.0);
    EXPECT_EQ(out.value, 0.0);

    // Lines through one point.
    EXPECT_EQ(GeoClosestApproach(1, Axis({1, 0, 0}, {1, 2, 3}), Axis({0, 1, 0}, {1, 2, 3}), out), 1);
    ExpectPoint(out.point, {1, 2, 3}, 0.0);

    // The output may be one of the inputs.
    sGeoAxis a = Axis({1, 0, 0}, {7, 0, 0});
    // Line A is overwritten by the result, so both lines must be read before anything is stored.
    EXPECT_EQ(GeoClosestApproach(1, a, Axis({0, s, s}, {2, 3, 5}), a), 1);
    ExpectPoint(a.point, {2, -0.5, 0.5});
}

}  // namespace
