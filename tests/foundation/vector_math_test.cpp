/*
 * Checks cMath's vector, angle, line, frame and quaternion functions against values worked out by
 * hand. Inputs are built with Line and results compared through ExpectVector, while refused inputs
 * are compared with one fixed record through ExpectOriginPointRecord. The error code belongs to
 * the cMath object and outlasts later successes, so a test reads the no-error value before it
 * provokes a failure, and the tables of failures make a new object for each case.
 */
#include "foundation/vector_math.h"

#include <array>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

constexpr double kPi = std::numbers::pi;

sMathLine Line(sMathVector point, sMathVector direction)
{
    sMathLine line;
    line.point = point;
    line.direction = direction;
    return line;
}

// The tolerance is absolute and applies to each component by itself; 0.0 demands equal values.
void ExpectVector(const sMathVector& actual, const sMathVector& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The record a refused operation returns: the origin, the x axis and zero extras. A successful
// intersection has the same direction, so the error code has to be checked as well.
void ExpectOriginPointRecord(const sMathLine& record)
{
    ExpectVector(record.point, {0, 0, 0}, 0.0);
    ExpectVector(record.direction, {1, 0, 0}, 0.0);
    for (double extra : record.extra) EXPECT_EQ(extra, 0.0);
}

TEST(VectorMathTest, VectorArithmetic)
{
    sMathVector out;
    cMath::CrossProduct({1, 0, 0}, {0, 1, 0}, out);
    ExpectVector(out, {0, 0, 1});
    // Worked by component: 2*6-3*5 = -3, 3*4-1*6 = 6, 1*5-2*4 = -3.
    cMath::CrossProduct({1, 2, 3}, {4, 5, 6}, out);
    ExpectVector(out, {-3, 6, -3});
    cMath::Subtract({1, 2, 3}, {4, 6, 8}, out);  // the second minus the first
    ExpectVector(out, {3, 4, 5});
    EXPECT_DOUBLE_EQ(cMath::Norm({3, 4, 12}), 13.0);
    EXPECT_DOUBLE_EQ(cMath::DotProduct({1, 2, 3}, {4, -5, 6}), 12.0);
    cMath::Normalize({0, 3, 4}, out);
    ExpectVector(out, {0, 0.6, 0.8});
    // A zero vector stays exactly zero; dividing by its length would give NaN.
    cMath::Normalize({0, 0, 0}, out);
    ExpectVector(out, {0, 0, 0}, 0.0);
    // Only the points count: they differ by (3, 4, 0), hence 5. The lines themselves pass at a
    // distance of 4.
    EXPECT_DOUBLE_EQ(cMath::Distance(Line({1, 1, 1}, {1, 0, 0}), Line({4, 5, 1}, {0, 0, 1})), 5.0);
}

TEST(VectorMathTest, AngleDistanceFoldsIntoHalfTurn)
{
    struct Case {
        double a, b, expected;
    };
    // A difference above pi is replaced by 2*pi minus it: 3.0 and -3.0 differ by 6, giving about
    // 0.2832. A difference of exactly pi stays pi.
    const Case cases[] = {
        {-0.1, 0.1, 0.2},          {3.0, -3.0, 2 * kPi - 6.0},  // -3.0 becomes 3.2832
        {0.0, kPi, kPi},           {0.5, 0.5, 0.0},
        {0.1, 2 * kPi - 0.1, 0.2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(cMath::AngleDistance(c.a, c.b), c.expected, 1e-12) << c.a << " " << c.b;
}

TEST(VectorMathTest, AngleBetweenLines)
{
    cMath math;
    EXPECT_DOUBLE_EQ(math.AngleBetweenLines(Line({}, {1, 0, 0}), Line({}, {0, 2, 0})), kPi / 2);
    // Lines have no sense of direction, so opposite directions give 0 and not pi.
    EXPECT_EQ(math.AngleBetweenLines(Line({}, {0, 3, 0}), Line({}, {0, -2, 0})), 0.0);
    // Exactly 0 is required: a cosine rounded to just above 1 would turn an arccosine into NaN.
    EXPECT_EQ(math.AngleBetweenLines(Line({}, {1, 1, 0}), Line({}, {3, 3, 0})), 0.0);
    EXPECT_NEAR(math.AngleBetweenLines(Line({}, {1, 0, 0}), Line({}, {1, 1, 0})), kPi / 4, 1e-15);
    EXPECT_EQ(math.GetError(), ORX_MATH_ERROR_UNKNOWN);

    // The refused case also returns 0.0, the result for parallel lines; only the error code tells
    // them apart.
    EXPECT_EQ(math.AngleBetweenLines(Line({}, {0, 0, 0}), Line({}, {1, 0, 0})), 0.0);
    EXPECT_EQ(math.GetError(), ORX_MATH_ERROR_NULL_VECTOR);
    // A later success keeps the error.
    math.AngleBetweenLines(Line({}, {1, 0, 0}), Line({}, {0, 1, 0}));
    EXPECT_EQ(math.GetError(), ORX_MATH_ERROR_NULL_VECTOR);
}

TEST(VectorMathTest, IntersectLinePlane)
{
    cMath math;
    // A plane is passed as a line: a point on it and its normal as the direction.
    const sMathLine plane = Line({0, 0, 5}, {0, 0, -3});  // normal is normalised inside
    const sMathLine hit = math.IntersectLinePlane(Line({1, 2, 0}, {1, 0, 1}), plane);
    // The line climbs 1 in z per step, so it needs 5 steps to reach z = 5: x = 1 + 5 = 6.
    ExpectVector(hit.point, {6, 2, 5});
    ExpectVector(hit.direction, {1, 0, 0}, 0.0);
    EXPECT_EQ(math.GetError(), ORX_MATH_ERROR_UNKNOWN);

    struct Case {
        sMathLine line, plane;
        uint32_t error;
    };
    // A slope of 1e-7 counts as parallel although a hit exists, some 5e7 steps away.
    const Case failures[] = {
        {Line({1, 2, 0}, {1, 1, 0}), plane, ORX_MATH_ERROR_STRAIGHT_AND_PLANE_PARALLELS},
        {Line({1, 2, 0}, {1, 0, 1e-7}), plane, ORX_MATH_ERROR_STRAIGHT_AND_PLANE_PARALLELS},
        {Line({1, 2, 0}, {0, 0, 0}), plane, ORX_MATH_ERROR_NULL_VECTOR},
        {Line({1, 2, 0}, {0, 0, 1}), Line({0, 0, 5}, {0, 0, 0}), ORX_MATH_ERROR_NULL_VECTOR},
    };
    for (const Case& c : failures) {
        cMath fresh;
        ExpectOriginPointRecord(fresh.IntersectLinePlane(c.line, c.plane));
        EXPECT_EQ(fresh.GetError(), c.error);
    }
}

TEST(VectorMathTest, IntersectLinesGivesMidpointOfClosestApproach)
{
    cMath math;
    const sMathLine x = Line({0, 0, 0}, {1, 0, 0});
    ExpectVector(math.IntersectLines(x, Line({0, 1, 1}, {0, 0, 1})).point, {0, 0.5, 0});
    // Skew lines: x axis and the line z = 2 along y through x = 3.
    const sMathLine skew = math.IntersectLines(x, Line({3, -7, 2}, {0, 4, 0}));
    // The closest points are (3, 0, 0) and (3, 0, 2), and the result lies halfway between them.
    ExpectVector(skew.point, {3, 0, 1});
    ExpectVector(skew.direction, {1, 0, 0}, 0.0);
    // Crossing lines meet in their intersection.
    ExpectVector(math.IntersectLines(Line({1, 1, 1}, {1, 1, 0}), Line({3, 3, 1}, {0, -1, 0})).point,
                 {3, 3, 1});
    EXPECT_EQ(math.GetError(), ORX_MATH_ERROR_UNKNOWN);
}

TEST(VectorMathTest, IntersectLinesRefusesParallelAndNullDirections)
{
    struct Case {
        sMathLine a, b;
        uint32_t error;
    };
    // A zero direction must be detected before the parallel test, since its cross product with any
    // direction is zero too.
    const Case cases[] = {
        {Line({0, 0, 0}, {1, 0, 0}), Line({0, 1, 0}, {-2, 0, 0}), ORX_MATH_ERROR_STRAIGHTS_PARALLELS},
        // Nearly parallel: the intersection would be meaningless.
        {Line({0, 0, 0}, {1, 0, 0}), Line({0, 1, 0}, {1, 1e-9, 0}), ORX_MATH_ERROR_STRAIGHTS_PARALLELS},
        {Line({0, 0, 0}, {0, 0, 0}), Line({0, 1, 0}, {1, 0, 0}), ORX_MATH_ERROR_NULL_VECTOR},
    };
    for (const Case& c : cases) {
        cMath math;
        ExpectOriginPointRecord(math.IntersectLines(c.a, c.b));
        EXPECT_EQ(math.GetError(), c.error);
    }
}

TEST(VectorMathTest, MeanAndBisector)
{
    cMath math;
    const sMathLine lines[] = {Line({0, 0, 0}, {1, 0, 0}), Line({2, 4, 0}, {0, 1, 0}),
                               Line({4, 2, 3}, {0, 0, 0})};
    const sMathLine mean = math.MeanLine(lines);
    // The third line has no direction but still counts for the point: x = (0+2+4)/3, y =
    // (0+4+2)/3, z = (0+0+3)/3. It raises no error either.
    ExpectVector(mean.point, {2, 2, 1});
    ExpectVector(mean.direction, {std::sqrt(0.5), std::sqrt(0.5), 0});
    for (double extra : mean.extra) EXPECT_EQ(extra, 0.0);

    const sMathLine bisector = math.BisectLines(Line({0, 0, 0}, {1, 0, 0}), Line({0, 1, 1}, {0, 0, 1}));
    ExpectVector(bisector.point, {0, 0.5, 0});
    // The normalised sum of the two directions, (1, 0, 1) / sqrt(2).
    ExpectVector(bisector.direction, {std::sqrt(0.5), 0, std::sqrt(0.5)});
    EXPECT_EQ(bisector.extra[0], 1.0);
    EXPECT_EQ(bisector.extra[1], 0.0);
    EXPECT_EQ(math.GetError(), ORX_MATH_ERROR_UNKNOWN);

    ExpectOriginPointRecord(math.MeanLine({}));
    EXPECT_EQ(math.GetError(), ORX_MATH_ERROR_ARGUMENTS);
}

TEST(VectorMathTest, FramesInterpolateRowByRow)
{
    const sMathFrame identity;
    const sMathFrame turned = cMath::MakeFrame({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    EXPECT_EQ(turned.matrix[1][0], -1.0);
    ExpectVector(turned.vector, {0, 0, 0}, 0.0);

    sMathFrame b = turned;
    b.vector = {5, 5, 5};
    b.value = 7;
    const sMathFrame half = cMath::InterpolateFrames(identity, b, 0.25);
    // Row 0 is 0.75*(1, 0, 0) + 0.25*(0, 1, 0). Rows are blended without being normalised again,
    // so the result is no pure rotation.
    const double expected[3][3] = {{0.75, 0.25, 0}, {-0.25, 0.75, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(half.matrix[i][j], expected[i][j]) << i << j;
    // The vector and value of the inputs are not interpolated: 0.25 * 5 would be 1.25, yet zero is
    // expected.
    ExpectVector(half.vector, {0, 0, 0}, 0.0);
    EXPECT_EQ(half.value, 0);
}

TEST(VectorMathTest, QuaternionToMatrixIsTransposedRotation)
{
    std::array<double, 9> m{};
    EXPECT_EQ(cMath::QuaternionToMatrix(1, 0, 0, 0, m), 0);
    EXPECT_EQ(m, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    cMath::QuaternionToMatrix(0.7071068, 0, 0, 0.7071068, m);
    // A quarter turn about z, scalar part first. The usual matrix for column vectors has -1 in the
    // first row; here it stands in the second.
    const std::array<double, 9> quarterTurn = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], quarterTurn[i], 1e-7) << i;

    // Not normalised: a quaternion of length 2 scales the matrix by 4.
    cMath::QuaternionToMatrix(2, 0, 0, 0, m);
    EXPECT_EQ(m[0], 4.0);
    EXPECT_EQ(m[8], 4.0);
}

}  // namespace
