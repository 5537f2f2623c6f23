/*
 * Turns three joint angles into a screen point. One angle picks the quarter, the sign of a5 picks
 * the formulas for u and v, and the quarter then decides which of the two becomes x and which one
 * is mirrored.
 */
#include "arm/mover/remote_mouse_position.h"

#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kWristRange = 0.66;  // 1.6 - 0.94
constexpr double kWristLimit = 1.6;
constexpr double kElbowOffset = 0.5;

// Expects an angle from -pi to pi, since nothing is wrapped here. Exactly pi/4 gives 1, -pi/4
// gives 4, and whatever fits no range gives 3.
int Quadrant(double a2)
{
    if (a2 > -kPi / 4 && a2 <= kPi / 4) return 1;
    if (a2 > kPi / 4 && a2 <= 3 * kPi / 4) return 2;
    if (a2 >= -3 * kPi / 4 && a2 < -kPi / 4) return 4;
    return 3;
}

}  // namespace

sRemoteMousePosition RemoteMousePosition(double a2, double a4, double a5)
{
    sRemoteMousePosition result;
    result.quadrant = Quadrant(a2);
    if (a5 > 0) {
        // A wrist angle of 1.6 gives u = 0 and 0.94 gives 1; below zero, -1.6 and -0.94 do the
        // same.
        result.u = (kWristLimit - a5) / kWristRange;
        result.v = a4 + kElbowOffset;
    } else {
        // Keeps v continuous across pi: -pi + 0.5 becomes pi + 0.5, so v = 1.
        if (a4 < 0) a4 += 2 * kPi;
        result.u = (a5 + kWristLimit) / kWristRange;
        result.v = a4 - (kPi - kElbowOffset);
    }
    constexpr double kFull = 65535.0;
    const auto coordinate = [](double value) { return static_cast<int32_t>(value); };
    switch (result.quadrant) {
        case 1:
            result.x = coordinate(kFull - kFull * result.v);
            result.y = coordinate(kFull * result.u);
            break;
        case 2:
            result.x = coordinate(kFull * result.u);
            result.y = coordinate(kFull * result.v);
            break;
        case 3:
            result.x = coordinate(kFull * result.v);
            result.y = coordinate(kFull - kFull * result.u);
            break;
        default:
            result.x = coordinate(kFull - kFull * result.u);
            result.y = coordinate(kFull - kFull * result.v);
            break;
    }
    return result;
}
