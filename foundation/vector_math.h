#pragma once
// cMath: the small vector and matrix operations of the movers: 3-vector
// arithmetic, angles and distances, the closest approach of two lines, the
// intersection of a line and a plane, mean and bisector of lines, interpolation
// of orientation frames and the rotation matrix of a quaternion.
//
// Operations that can fail never raise: they leave a ORX_MATH_ERROR_* code
// (0x25145Dxx) in the object's error member and return the default result
// documented with them. The error member starts as ORX_MATH_ERROR_UNKNOWN and is not
// cleared by a later success, so a caller reads it right after the call it
// checks. Operations that cannot fail are static. An object is not shared
// between threads; the static operations may run anywhere.

#include <cstdint>
#include <span>

#include "foundation/result_codes.h"

// A 3-vector.
struct sMathVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A line: a point and a direction. The same record carries a plane (the
// direction is its normal) and a point (direction (1, 0, 0)). The five further
// numbers are 0, except that a bisector sets the first to 1.0.
struct sMathLine {
    sMathVector point;
    sMathVector direction;
    double extra[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
};

// An orientation frame: a vector, a 3 x 3 matrix stored row by row and a 32-bit
// value. The default frame is the identity: zero vector, identity matrix, 0.
struct sMathFrame {
    sMathVector vector;
    double matrix[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    int32_t value = 0;
};

class cMath {
public:
    cMath() = default;
    virtual ~cMath() = default;

    // The code of the last failure, ORX_MATH_ERROR_UNKNOWN when none happened yet.
    uint32_t GetError() const { return m_dwError; }

    // sqrt(x² + y² + z²).
    static double Norm(const sMathVector& v);
    // out = v / |v|; the zero vector stays zero.
    static void Normalize(const sMathVector& v, sMathVector& out);
    static double DotProduct(const sMathVector& a, const sMathVector& b);
    static void CrossProduct(const sMathVector& a, const sMathVector& b, sMathVector& out);
    // out = b - a (the second minus the first).
    static void Subtract(const sMathVector& a, const sMathVector& b, sMathVector& out);
    // Distance between the points of the two records.
    static double Distance(const sMathLine& a, const sMathLine& b);
    // Unsigned difference of two angles in radians, folded into [0, π]. Each
    // negative angle gets 2π added once.
    static double AngleDistance(double a, double b);

    // Angle in [0, π] between the directions of two lines; 0 when they are
    // parallel or opposite. A zero direction: ORX_MATH_ERROR_NULL_VECTOR, result 0.
    double AngleBetweenLines(const sMathLine& a, const sMathLine& b);
    // The point where `line` meets `plane` (a point record). A zero direction or
    // normal: ORX_MATH_ERROR_NULL_VECTOR; a line within 1e-6 rad of parallel to the
    // plane: ORX_MATH_ERROR_STRAIGHT_AND_PLANE_PARALLELS. Both give the origin.
    sMathLine IntersectLinePlane(const sMathLine& line, const sMathLine& plane);
    // The midpoint of the closest points of two lines (a point record). A zero
    // direction: ORX_MATH_ERROR_NULL_VECTOR; lines within 1e-6 rad of parallel:
    // ORX_MATH_ERROR_STRAIGHTS_PARALLELS. Both give the origin.
    sMathLine IntersectLines(const sMathLine& a, const sMathLine& b);
    // The mean point and the normalised mean direction of the lines. No line:
    // ORX_MATH_ERROR_ARGUMENTS and a point record at the origin.
    sMathLine MeanLine(std::span<const sMathLine> lines);
    // The line through the closest approach of a and b with their mean direction;
    // its first further number is 1.0. Fails as IntersectLines does.
    sMathLine BisectLines(const sMathLine& a, const sMathLine& b);

    // A frame with a zero vector whose matrix rows are r0, r1, r2.
    static sMathFrame MakeFrame(const sMathVector& r0, const sMathVector& r1, const sMathVector& r2);
    // Each matrix row of the result is a.row + (b.row - a.row) t; the result's
    // vector is zero and its matrix is not re-orthonormalised.
    static sMathFrame InterpolateFrames(const sMathFrame& a, const sMathFrame& b, double t);
    // The rotation matrix of the quaternion (w, x, y, z), row by row, without
    // normalising it; this is the transpose of the usual matrix. Returns 0.
    static int QuaternionToMatrix(double w, double x, double y, double z, std::span<double, 9> out);

private:
    // IntersectLinePlane that tells whether it succeeded; `result` is written
    // only on success.
    bool TryIntersectLinePlane(const sMathLine& line, const sMathLine& plane, sMathLine& result);

    uint32_t m_dwError = ORX_MATH_ERROR_UNKNOWN;
};
