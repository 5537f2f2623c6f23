#pragma once
// The point distance the mover base measures its moves with.

#include <cmath>

namespace mover_math {

inline double Distance(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace mover_math
