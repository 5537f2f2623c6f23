// The widget frame's rules: opacity, the maximise cycle, keeping a window on its
// monitor, and snapping to the screen edges and the taskbar.
#include "ui/widget_frame_rules.h"

#include <gmock/gmock.h>

namespace {

using ui::sBox;
using ui::sPosition;

TEST(WidgetFrameRules, OpacityGivesTheLayeredAlphaAndIsClampedTo20To100)
{
    // Alpha is percent x 255 / 100, taken after the clamp: 60 gives 153, while 10, 0 and -5 are
    // raised to 20 and give 51, and 150 and 255 are cut to 100 and give 255.
    const std::pair<int32_t, int32_t> cases[] = {
        {20, 51}, {40, 102}, {60, 153}, {80, 204},  {100, 255},
        {10, 51}, {0, 51},   {-5, 51},  {150, 255}, {255, 255},
    };
    for (const auto& [percent, alpha] : cases) EXPECT_EQ(ui::OpacityAlpha(percent), alpha) << percent;
    EXPECT_EQ(ui::ClampOpacity(10), 20);
    EXPECT_EQ(ui::ClampOpacity(400), 100);
    EXPECT_EQ(ui::ClampOpacity(60), 60);
}

// The next state is the next higher key in the table, wrapping to the lowest. State 1 is stepped
// over as a target but is valid as a start, so {0, 1, 2} goes from 0 to 2 and from 1 to 2. A table
// with the single state 0 stays there.
TEST(WidgetFrameRules, TheMaximiseBoxCyclesThroughTheSizeTableSkippingMinimised)
{
    // Just the keys decide the cycle, so each state gets an empty size.
    const auto table = [](std::initializer_list<int32_t> states) {
        ui::FrameSizeTable sizes;
        for (int32_t state : states) sizes[state] = {};
        return sizes;
    };
    struct Case {
        ui::FrameSizeTable table;
        int32_t from, to;
    };
    const Case cases[] = {
        {table({0, 2}), 0, 2},    {table({0, 2}), 2, 0},    {table({0, 2, 3}), 0, 2},
        {table({0, 2, 3}), 2, 3}, {table({0, 2, 3}), 3, 0}, {table({0, 1, 2}), 0, 2},
        {table({0, 1, 2}), 1, 2}, {table({0, 1, 2}), 2, 0}, {table({0}), 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::NextMaximiseState(c.table, c.from), c.to) << c.from;
}

// The border is added before the sides are limited: 10 + 8 = 18 and 5 + 16 = 21 both become 30.
// The right and bottom edges win over the left and top ones, so a window cut to 2000 x 2000 starts
// at 1920 - 2000 = -80 and 1040 - 2000 = -960.
TEST(WidgetFrameRules, AWindowIsKeptInsideTheWorkAreaAndItsSidesWithin30To2000)
{
    const sBox work{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        sPosition position;
        int32_t cx, cy;
        sBox window;
    };
    const Case cases[] = {
        {"inside", {100, 200}, 320, 120, {100, 200, 428, 336}},
        {"off to the right and below", {5000, 3000}, 320, 120, {1592, 904, 1920, 1040}},
        {"off to the left and above", {-400, -300}, 320, 120, {0, 0, 328, 136}},
        {"too large", {0, 0}, 2500, 3000, {-80, -960, 1920, 1040}},
        {"too small", {100, 100}, 10, 5, {100, 100, 130, 130}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A border of 8 x 16 around the client area.
        EXPECT_EQ(ui::FitWindowToWorkArea(c.position, c.cx, c.cy, 8, 16, work), c.window);
    }
}

TEST(WidgetFrameRules, TheTaskbarGivesOneInset)
{
    struct Case {
        const char* name;
        sBox taskbar;
        sBox inset;
    };
    // Boxes and insets are in the order left, top, right, bottom. The inset is the bar's thickness
    // on its side, 1080 - 1040 = 40 at the bottom; a box standing free of the edges counts as a
    // left bar of its width, 160 - 100 = 60.
    const Case cases[] = {
        {"bottom", {0, 1040, 1920, 1080}, {0, 0, 0, 40}},
        {"right", {1860, 0, 1920, 1080}, {0, 0, 60, 0}},
        {"left", {0, 0, 60, 1080}, {60, 0, 0, 0}},
        {"top", {0, 0, 1920, 40}, {0, 40, 0, 0}},
        {"top > 0 and left > 0", {100, 100, 160, 200}, {60, 0, 0, 0}},
        {"none", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::TaskbarInset(c.taskbar, 1920), c.inset) << c.name;
}

TEST(WidgetFrameRules, SnappingDocksWithin16PixelsOfAnEdgeOrTheTaskbar)
{
    // With this bar the bottom docking line is 1040 instead of 1080, so a window 100 high docks at
    // 940. The left bar moves the left line to 60 and leaves the bottom line at 1080.
    const sBox bottomBar{0, 1040, 1920, 1080};
    const sBox leftBar{0, 0, 60, 1080};
    struct Case {
        const char* name;
        sBox taskbar;
        // The distance counts on both sides of a line and 16 itself still docks: 16 and -16 go to
        // 0, 17 and -17 stay. The two axes dock independently, as the corner case shows.
        sPosition wanted, snapped;
    };
    // A window of 300 x 100 on a screen of 1920 x 1080.
    const Case cases[] = {
        {"free", bottomBar, {500, 500}, {500, 500}},
        {"near the left edge", bottomBar, {16, 500}, {0, 500}},
        {"just too far from the left edge", bottomBar, {17, 500}, {17, 500}},
        {"left of the screen", bottomBar, {-16, 500}, {0, 500}},
        {"near the top", bottomBar, {500, 12}, {500, 0}},
        {"above the top", bottomBar, {500, -16}, {500, 0}},
        {"far above the top", bottomBar, {500, -17}, {500, -17}},
        {"near the right edge", bottomBar, {1610, 500}, {1620, 500}},
        {"on the bottom taskbar's edge", bottomBar, {500, 950}, {500, 940}},
        {"below the bottom taskbar's edge", bottomBar, {500, 955}, {500, 940}},
        {"near a left taskbar", leftBar, {70, 500}, {60, 500}},
        {"bottom without a bottom taskbar", leftBar, {500, 975}, {500, 980}},
        {"into a corner", bottomBar, {1615, 950}, {1620, 940}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::SnapWindow(c.wanted, 300, 100, 1920, 1080, c.taskbar), c.snapped) << c.name;
}

}  // namespace
