// Where the multiple input box puts its rows and buttons.
#include "ui/multiple_input_layout.h"

#include <gtest/gtest.h>

namespace {

using ui::sRect;

TEST(MultipleInputLayoutTest, RowsRunDownFrom20AndTheButtonsSitInTheHalves)
{
    // Kinds 0 and 2 give rows 30 high and kind 1 gives 150, with 10 between rows: 20, 60, 220. The
    // buttons follow 20 below the last row, at 220 + 30 + 20 = 270.
    const ui::sMultipleInputLayout layout = ui::LayOutMultipleInput(600, {0, 1, 2});
    ASSERT_EQ(layout.rows.size(), 3u);
    EXPECT_EQ(layout.rows[0].label, (sRect{20, 20, 270, 30}));
    EXPECT_EQ(layout.rows[0].control, (sRect{300, 20, 280, 30}));
    EXPECT_EQ(layout.rows[1].label, (sRect{20, 60, 270, 150}));
    EXPECT_EQ(layout.rows[1].control, (sRect{300, 60, 280, 150}));
    EXPECT_EQ(layout.rows[2].control, (sRect{300, 220, 280, 30}));
    // Each half is 300 wide, so a button starts at (300 - 160) / 2 = 70 within its half.
    EXPECT_EQ(layout.ok, (sRect{70, 270, 160, 50}));
    EXPECT_EQ(layout.cancel, (sRect{370, 270, 160, 50}));
    EXPECT_EQ(layout.clientHeight, 340);
}

TEST(MultipleInputLayoutTest, OneComboRowInANarrowBox)
{
    const ui::sMultipleInputLayout layout = ui::LayOutMultipleInput(400, {0});
    EXPECT_EQ(layout.rows.at(0).label, (sRect{20, 20, 170, 30}));
    EXPECT_EQ(layout.rows.at(0).control, (sRect{200, 20, 180, 30}));
    EXPECT_EQ(layout.ok, (sRect{20, 70, 160, 50}));
    EXPECT_EQ(layout.cancel, (sRect{220, 70, 160, 50}));
    // Button top 70, plus height 50 and a margin of 20.
    EXPECT_EQ(layout.clientHeight, 140);
}

}  // namespace
