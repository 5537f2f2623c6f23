#pragma once
// The widget frame's rules apart from its window: the size table and the
// maximise cycle through it, opacity, keeping a window on its monitor, and
// snapping to the screen edges and the taskbar. Rectangles are screen pixels,
// left/top inclusive and right/bottom exclusive, as the platform's RECT.

#include <cstdint>
#include <map>

namespace ui {

struct sFrameStateSizes {
    int32_t cx = 0, cy = 0;  // client size when the state is entered
    int32_t minCx = 0, minCy = 0, maxCx = 0, maxCy = 0;
    bool operator==(const sFrameStateSizes&) const = default;
};

// Frame state -> its sizes. State 0 is the normal layout, 1 minimised, 2 and 3
// further layouts (3 a tool window).
using FrameSizeTable = std::map<int32_t, sFrameStateSizes>;

inline constexpr int32_t kFrameStateNormal = 0;
inline constexpr int32_t kFrameStateMinimised = 1;
inline constexpr int32_t kFrameStateToolWindow = 3;

// The state the maximise box moves to: the next one of the table after `current`
// in ascending order, wrapping to the lowest, never state 1.
int32_t NextMaximiseState(const FrameSizeTable& table, int32_t current);

inline constexpr int32_t kMinOpacity = 20;
inline constexpr int32_t kMaxOpacity = 100;
// A stored or chosen opacity kept within 20-100 percent.
int32_t ClampOpacity(int32_t percent);
// The layered window's alpha of an opacity (clamped first): percent x 255 / 100,
// 255 (opaque, no layered style) for 100.
int32_t OpacityAlpha(int32_t percent);

struct sBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const sBox&) const = default;
};

struct sPosition {
    int32_t x = 0, y = 0;
    bool operator==(const sPosition&) const = default;
};

// The window rectangle that shows a client area of cx x cy (border added, each
// side kept within 30..2000 pixels) at `position`, pulled inside `workArea`.
sBox FitWindowToWorkArea(sPosition position, int32_t cx, int32_t cy, int32_t borderWidth,
                         int32_t borderHeight, const sBox& workArea);

// The one inset the taskbar takes from a screen `screenWidth` wide.
sBox TaskbarInset(const sBox& taskbar, int32_t screenWidth);

inline constexpr int32_t kSnapMargin = 16;
// Where a window of width x height moved to (x, y) comes to rest: within 16
// pixels of a screen edge or of the taskbar's inner edge it docks exactly there.
sPosition SnapWindow(sPosition wanted, int32_t width, int32_t height, int32_t screenWidth,
                     int32_t screenHeight, const sBox& taskbar);

}  // namespace ui
