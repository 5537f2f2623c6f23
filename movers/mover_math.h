#pragma once
// The few vector operations of the mover base.

#include <array>
#include <cmath>
#include <numbers>

namespace mover_math {

// Unsigned difference of two angles in radians, folded into [0, pi]; a negative
// angle gets 2 pi added once.
inline double AngleDistance(double a, double b)
{
    constexpr double kTwoPi = 2 * std::numbers::pi;
    if (a < 0) a += kTwoPi;
    if (b < 0) b += kTwoPi;
    const double d = std::fabs(a - b);
    return d > std::numbers::pi ? kTwoPi - d : d;
}

inline double Distance(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// Row-major matrix of the quaternion (w, x, y, z), not normalised: the transpose
// of the usual rotation matrix, as the tracker poses are defined with it.
inline std::array<double, 9> QuaternionToMatrix(double w, double x, double y, double z)
{
    return {w * w + x * x - y * y - z * z, 2 * (w * z + x * y),           2 * (x * z - w * y),
            2 * (x * y - w * z),           w * w - x * x + y * y - z * z, 2 * (w * x + y * z),
            2 * (w * y + x * z),           2 * (y * z - w * x),           w * w - x * x - y * y + z * z};
}

}  // namespace mover_math
