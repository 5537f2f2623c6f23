/*
 * Limits each number of a stored rectangle separately, so one bad value does not disturb the
 * others.
 */
#include "ui/dialog_placement.h"

#include <algorithm>

namespace ui {

namespace {

constexpr int kMinimumExtent = 50;
constexpr int kMaximumExtent = 2000;
constexpr int kInsideEdge = 50;

}  // namespace

sRect ClampDialogPlacement(const sRect& stored, int virtualScreenWidth, int virtualScreenHeight)
{
    sRect placed;
    placed.width = std::clamp(stored.width, kMinimumExtent, kMaximumExtent);
    placed.height = std::clamp(stored.height, kMinimumExtent, kMaximumExtent);
    // The screen limit is applied last and wins: x 3000 on a 1920 wide screen becomes 1870.
    placed.x = std::min(std::max(stored.x, 0), virtualScreenWidth - kInsideEdge);
    placed.y = std::min(std::max(stored.y, 0), virtualScreenHeight - kInsideEdge);
    return placed;
}

}  // namespace ui
