#pragma once
// The direction in which the older arm's second point moves, kept per mover: a
// smoothed direction of the moves longer than 0.25 mm and its sign against the
// probe's third axis. Owner's thread only.

#include <array>

class cMovementDirection {
public:
    // The sign (+1 or -1; 0 before the first long move) after the second point
    // moved to `position` with orientation `orientation` (3 x 3, row by row).
    int Update(const std::array<double, 9>& orientation, const std::array<double, 3>& position);

private:
    std::array<double, 3> m_Last{0, 0, 0};
    std::array<double, 3> m_Direction{0, 0, 1};
    int m_nSign = 0;
};
