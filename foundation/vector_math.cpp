/*
 * Computes lengths, angles, intersections, means and rotation matrices for 3D vectors and lines. A
 * plane is passed in the same record as a line, with its direction as the normal. Line
 * intersection is reduced to two line-plane intersections whose points are then averaged. Failures
 * are noted in m_dwError next to a neutral result, and success does not reset it, so a caller that
 * tests the code has to clear it beforehand.
 */
#include "foundation/vector_math.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Lines closer than this to parallel (radians) have no usable intersection.
constexpr double kParallelAngle = 1e-6;

sMathVector Scaled(const sMathVector& v, double s)
{
    return {v.x * s, v.y * s, v.z * s};
}
sMathVector Sum(const sMathVector& a, const sMathVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// A point record: the point with direction (1, 0, 0) and zero further numbers.
sMathLine PointRecord(const sMathVector& p)
{
    sMathLine record;
    record.point = p;
    record.direction = {1.0, 0.0, 0.0};
    return record;
}

sMathLine LineThrough(const sMathVector& point, const sMathVector& direction)
{
    sMathLine record;
    record.point = point;
    record.direction = direction;
    return record;
}

}  // namespace

double cMath::Norm(const sMathVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A zero vector gives a zero vector and sets no error; callers test the length themselves. `out`
// may be the same object as `v`, since the result is complete before it is assigned.
void cMath::Normalize(const sMathVector& v, sMathVector& out)
{
    const double length = Norm(v);
    out = length == 0.0 ? sMathVector{} : Scaled(v, 1.0 / length);
}

double cMath::DotProduct(const sMathVector& a, const sMathVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void cMath::CrossProduct(const sMathVector& a, const sMathVector& b, sMathVector& out)
{
    out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The result is b - a, the vector leading from `a` to `b`. The line-plane intersection depends on
// this order for the sign of its distance.
void cMath::Subtract(const sMathVector& a, const sMathVector& b, sMathVector& out)
{
    out = {b.x - a.x, b.y - a.y, b.z - a.z};
}

double cMath::Distance(const sMathLine& a, const sMathLine& b)
{
    sMathVector d;
    Subtract(a.point, b.point, d);
    return Norm(d);
}

// Gives the shorter way round, from 0 to pi. Each angle is shifted by at most one turn, so both
// must lie within -2 pi to 2 pi. For 3.0 and -3.0 the second becomes about 3.283 and the distance
// is about 0.283.
double cMath::AngleDistance(double a, double b)
{
    if (a < 0.0) a += kTwoPi;
    if (b < 0.0) b += kTwoPi;
    const double d = std::fabs(a - b);
    return d > std::numbers::pi ? kTwoPi - d : d;
}

// Exactly opposite directions give 0 and not pi, while other obtuse angles are returned as they
// are. A zero direction also gives 0, so only m_dwError tells that failure from parallel lines.
double cMath::AngleBetweenLines(const sMathLine& a, const sMathLine& b)
{
    const double la = Norm(a.direction);
    const double lb = Norm(b.direction);
    if (la == 0.0 || lb == 0.0) {
        m_dwError = ORX_MATH_ERROR_NULL_VECTOR;
        return 0.0;
    }
    const double c = DotProduct(a.direction, b.direction) / (la * lb);
    // Parallel or opposite directions, also when rounding takes c beyond ±1.
    if (std::trunc(c) == 1.0 || std::trunc(c) == -1.0) return 0.0;
    return std::acos(c);
}

// On failure the caller gets the origin with direction (1, 0, 0), which looks like a real point
// unless m_dwError is checked.
sMathLine cMath::IntersectLinePlane(const sMathLine& line, const sMathLine& plane)
{
    sMathLine result = PointRecord({});
    TryIntersectLinePlane(line, plane, result);
    return result;
}

bool cMath::TryIntersectLinePlane(const sMathLine& line, const sMathLine& plane, sMathLine& result)
{
    sMathVector n;
    Normalize(plane.direction, n);
    if (Norm(n) == 0.0 || Norm(line.direction) == 0.0) {
        m_dwError = ORX_MATH_ERROR_NULL_VECTOR;
        return false;
    }
    const double angle = AngleBetweenLines(line, LineThrough(plane.point, n));
    // The angle is measured to the normal, so a right angle means that the line runs along the
    // plane. Refusing it keeps the divisor DotProduct(n, u) below away from zero.
    if (std::fabs(angle - std::numbers::pi / 2.0) < kParallelAngle) {
        m_dwError = ORX_MATH_ERROR_STRAIGHT_AND_PLANE_PARALLELS;
        return false;
    }
    sMathVector u;
    Normalize(line.direction, u);
    sMathVector toPlane;
    Subtract(line.point, plane.point, toPlane);
    // The signed distance along u. With the plane z = 5 and a line from (0, 0, 1) heading down,
    // toPlane is (0, 0, 4) and t is 4 / -1 = -4, which leads back up to z = 5.
    const double t = DotProduct(n, toPlane) / DotProduct(n, u);
    result = PointRecord(Sum(line.point, Scaled(u, t)));
    return true;
}

// Lines in space need not meet, so the result is the midpoint between their closest points. For
// the x axis and a line along y through (0, 0, 2), the closest points are (0, 0, 0) and (0, 0, 2),
// giving (0, 0, 1). The direction returned is the placeholder (1, 0, 0).
sMathLine cMath::IntersectLines(const sMathLine& a, const sMathLine& b)
{
    const sMathLine origin = PointRecord({});
    const double la = Norm(a.direction);
    const double lb = Norm(b.direction);
    if (la == 0.0 || lb == 0.0) {
        m_dwError = ORX_MATH_ERROR_NULL_VECTOR;
        return origin;
    }
    sMathVector cross;
    CrossProduct(a.direction, b.direction, cross);
    // The sine of the angle between the lines, so that nearly parallel lines are
    // refused here and not only by the plane intersections below.
    if (Norm(cross) / (la * lb) <= kParallelAngle) {
        m_dwError = ORX_MATH_ERROR_STRAIGHTS_PARALLELS;
        return origin;
    }
    sMathVector m;
    Normalize(cross, m);
    sMathVector n1;
    sMathVector n2;
    // n1 is perpendicular to A's direction and to m, so it is the normal of the plane those two
    // span; n2 is the same for B. `cross` is reused as scratch, which is why m is taken from it
    // first.
    CrossProduct(a.direction, m, cross);
    Normalize(cross, n1);
    CrossProduct(b.direction, m, cross);
    Normalize(cross, n2);

    // The point of A closest to B lies in the plane through B spanned by B's
    // direction and the common perpendicular, and the other way round.
    sMathLine closest[2];
    if (!TryIntersectLinePlane(a, LineThrough(b.point, n2), closest[0]) ||
        !TryIntersectLinePlane(b, LineThrough(a.point, n1), closest[1]))
        return origin;
    return MeanLine(closest);
}

sMathLine cMath::MeanLine(std::span<const sMathLine> lines)
{
    if (lines.empty()) {
        m_dwError = ORX_MATH_ERROR_ARGUMENTS;
        return PointRecord({});
    }
    sMathVector point;
    sMathVector direction;
    // Directions are added with their own lengths, so a longer one weighs more. Opposite
    // directions of equal length cancel, and the result then has a zero direction.
    for (const sMathLine& line : lines) {
        point = Sum(point, line.point);
        direction = Sum(direction, line.direction);
    }
    const double scale = 1.0 / static_cast<double>(lines.size());
    sMathLine result;
    result.point = Scaled(point, scale);
    Normalize(Scaled(direction, scale), result.direction);
    return result;
}

sMathLine cMath::BisectLines(const sMathLine& a, const sMathLine& b)
{
    const sMathLine both[] = {a, b};
    sMathLine result = MeanLine(both);
    // Replaces the averaged point and keeps the averaged direction: (1, 0, 0) and (0, 1, 0) give
    // about (0.707, 0.707, 0). For parallel lines the point becomes the origin and m_dwError is
    // set.
    result.point = IntersectLines(a, b).point;
    result.extra[0] = 1.0;
    return result;
}

sMathFrame cMath::MakeFrame(const sMathVector& r0, const sMathVector& r1, const sMathVector& r2)
{
    sMathFrame frame;
    const sMathVector* rows[] = {&r0, &r1, &r2};
    for (int i = 0; i < 3; ++i) {
        frame.matrix[i][0] = rows[i]->x;
        frame.matrix[i][1] = rows[i]->y;
        frame.matrix[i][2] = rows[i]->z;
    }
    return frame;
}

// Blends element by element without clamping t or rescaling the rows: (1, 0, 0) and (0, 1, 0) at t
// = 0.5 give (0.5, 0.5, 0).
sMathFrame cMath::InterpolateFrames(const sMathFrame& a, const sMathFrame& b, double t)
{
    sMathVector rows[3];
    for (int i = 0; i < 3; ++i) {
        const double* ra = a.matrix[i];
        const double* rb = b.matrix[i];
        rows[i] = {ra[0] + (rb[0] - ra[0]) * t, ra[1] + (rb[1] - ra[1]) * t, ra[2] + (rb[2] - ra[2]) * t};
    }
    return MakeFrame(rows[0], rows[1], rows[2]);
}

// Each group of three numbers is the image of one axis. With w = z = sqrt(0.5) and x = y = 0, a
// quarter turn about z, the first group is (0, 1, 0). The quaternion is not normalised here, so
// its squared length scales all nine numbers.
int cMath::QuaternionToMatrix(double w, double x, double y, double z, std::span<double, 9> out)
{
    out[0] = w * w + x * x - y * y - z * z;
    out[1] = 2.0 * (w * z + x * y);
    out[2] = 2.0 * (x * z - w * y);
    out[3] = 2.0 * (x * y - w * z);
    out[4] = w * w - x * x + y * y - z * z;
    out[5] = 2.0 * (w * x + y * z);
    out[6] = 2.0 * (w * y + x * z);
    out[7] = 2.0 * (y * z - w * x);
    out[8] = w * w - x * x - y * y + z * z;
    return 0;
}
