// The placement a dialog restores: size within 50..2000, position on the screen.
#include "ui/dialog_placement.h"

#include <gtest/gtest.h>

namespace {

using ui::sRect;

TEST(DialogPlacementTest, StoredPlacementsAreKeptOnTheVirtualScreen)
{
    const std::pair<sRect, sRect> cases[] = {
        {{100, 200, 300, 400}, {100, 200, 300, 400}},
        {{100, 200, 10, 5000}, {100, 200, 50, 2000}},
        {{-30, -40, 300, 400}, {0, 0, 300, 400}},
        {{5000, 3000, 300, 400}, {1870, 1030, 300, 400}},
    };
    for (const auto& [stored, placed] : cases) EXPECT_EQ(ui::ClampDialogPlacement(stored, 1920, 1080), placed);
}

}  // namespace
