// Dialog units in pixels: a quarter of the font's character width across, an
// eighth of its height down, rounded.
#include "ui/helpers/dialog_units.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogUnits, ScaleByTheFontsBaseUnitsRounded)
{
    struct Case {
        QRect units;
        QSize base;
        QRect pixels;
    };
    const Case cases[] = {
        {{7, 9, 64, 8}, {6, 13}, {11, 15, 96, 13}},
        {{0, 0, 417, 168}, {6, 13}, {0, 0, 626, 273}},
        {{0, 0, 417, 168}, {7, 16}, {0, 0, 730, 336}},
        {{1, 1, 1, 1}, {5, 12}, {1, 2, 2, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::DialogUnitsToPixels(c.units, c.base), c.pixels) << c.units.x();
}

}  // namespace
