/*
 * Works out where a widget window may stand, how large and how opaque it is, and which layout
 * comes next. The functions keep no state: the frame passes in its table, position and screen
 * boxes and applies the answer itself. SnapWindow builds on TaskbarInset, and OpacityAlpha on
 * ClampOpacity.
 */
#include "ui/widget_frame_rules.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

constexpr int32_t kMaxWindowSide = 2000;
constexpr int32_t kMinWindowSide = 30;

bool Within(int32_t value, int32_t target)
{
    return std::abs(value - target) <= kSnapMargin;
}

}  // namespace

int32_t NextMaximiseState(const FrameSizeTable& table, int32_t current)
{
    // With states 0, 1 and 2, state 0 moves to 2 and 2 wraps to 0. A table holding only state 0
    // returns 0 again, and one without a usable state returns `current`.
    for (auto next = table.upper_bound(current); next != table.end(); ++next)
        if (next->first != kFrameStateMinimised) return next->first;
    for (const auto& [state, sizes] : table)
        if (state != kFrameStateMinimised) return state;
    return current;
}

int32_t ClampOpacity(int32_t percent)
{
    return std::clamp(percent, kMinOpacity, kMaxOpacity);
}

int32_t OpacityAlpha(int32_t percent)
{
    // 20 percent gives 51, 60 gives 153.
    return ClampOpacity(percent) * 255 / 100;
}

sBox FitWindowToWorkArea(sPosition position, int32_t cx, int32_t cy, int32_t borderWidth,
                         int32_t borderHeight, const sBox& workArea)
{
    const int32_t width = std::max(std::min(cx + borderWidth, kMaxWindowSide), kMinWindowSide);
    const int32_t height = std::max(std::min(cy + borderHeight, kMaxWindowSide), kMinWindowSide);
    // The right and bottom limits are applied last, so they win when the window is larger than the
    // work area. A window 336 wide at x 1800 in an area ending at 1920 moves to 1584.
    const int32_t x = std::min(std::max(workArea.left, position.x), workArea.right - width);
    const int32_t y = std::min(std::max(workArea.top, position.y), workArea.bottom - height);
    return {x, y, x + width, y + height};
}

sBox TaskbarInset(const sBox& taskbar, int32_t screenWidth)
{
    sBox inset;
    // An empty taskbar box takes the branch for the left side and yields an inset of 0.
    if (taskbar.top > 0 && taskbar.left <= 0)
        inset.bottom = taskbar.Height();
    else if (taskbar.top > 0)
        inset.left = taskbar.Width();
    else if (taskbar.left > 0)
        inset.right = taskbar.Width();
    else if (taskbar.right < screenWidth)
        inset.left = taskbar.Width();
    else
        inset.top = taskbar.Height();
    return inset;
}

sPosition SnapWindow(sPosition wanted, int32_t width, int32_t height, int32_t screenWidth,
                     int32_t screenHeight, const sBox& taskbar)
{
    const sBox inset = TaskbarInset(taskbar, screenWidth);
    sPosition snapped = wanted;
    if (Within(wanted.x, inset.left)) snapped.x = inset.left;
    if (wanted.y >= -kSnapMargin && wanted.y <= inset.top + kSnapMargin) snapped.y = inset.top;
    // Tested after the left edge, so the right one wins when both are near. On a screen 1920 wide
    // with no inset, a window 300 wide at x 1610 ends at 1910 and docks at 1620.
    if (Within(wanted.x + width, screenWidth - inset.right)) snapped.x = screenWidth - width - inset.right;
    if (Within(wanted.y + height, screenHeight - inset.bottom))
        snapped.y = screenHeight - height - inset.bottom;
    return snapped;
}

}  // namespace ui
