#pragma once
// Where the remote mouse points for a pose of a 7-axis arm: the wrist angles give
// two coordinates U and V, the shoulder's rotation picks the quarter of the screen
// they are read in. Coordinates are absolute (0..65535 across the screen), truncated
// to integers and not limited, so a pose beyond the usual range points off screen.

#include <cstdint>

struct sRemoteMousePosition {
    int quadrant = 0;  // 1 to 4
    double u = 0;
    double v = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// `a2`, `a4` and `a5` are the joint angles of axes 2, 4 and 5 (0-based), in radians.
sRemoteMousePosition RemoteMousePosition(double a2, double a4, double a5);
