/*
 * Checks two calculations for the on-screen text: where its band lies for a position number and
 * screen size, and how long a message stays up. Placement cases share one screen size, with a
 * separate case for a screen lower than the band. Time cases cover the minimum, the rate per
 * character and a time given by the caller.
 */
#include "ui/osd/osd_layout.h"

#include <gtest/gtest.h>

namespace {

struct sPlacementCase {
    int32_t position;
    int x, y;
    ui::eOSDAlign align;
};

class OSDPlacementTable : public testing::TestWithParam<sPlacementCase> {};

TEST_P(OSDPlacementTable, OnAFullHdScreen)
{
    // The band is two pixels narrower than the screen, which leaves room for the x offsets 0, 1
    // and 2.
    const auto placement = ui::OSDPlacement(GetParam().position, 1920, 1080);
    EXPECT_EQ(placement.width, 1918);
    EXPECT_EQ(placement.height, 300);
    EXPECT_EQ(placement.x, GetParam().x);
    EXPECT_EQ(placement.y, GetParam().y);
    EXPECT_EQ(placement.align, GetParam().align);
}

// Positions 0 to 8 run through a grid row by row: the remainder by 3 gives the column and the
// quotient the row. Position 5 is the right column of the middle row, at y = (1080 - 300) / 2 =
// 390. Numbers outside the grid, 9 and -1, fall back to the top left.
INSTANTIATE_TEST_SUITE_P(Positions, OSDPlacementTable,
                         testing::Values(sPlacementCase{0, 0, 0, ui::eOSDAlign::Left},
                                         sPlacementCase{1, 1, 0, ui::eOSDAlign::Centre},
                                         sPlacementCase{2, 2, 0, ui::eOSDAlign::Right},
                                         sPlacementCase{3, 0, 390, ui::eOSDAlign::Left},
                                         sPlacementCase{4, 1, 390, ui::eOSDAlign::Centre},
                                         sPlacementCase{5, 2, 390, ui::eOSDAlign::Right},
                                         sPlacementCase{6, 0, 780, ui::eOSDAlign::Left},
                                         sPlacementCase{7, 1, 780, ui::eOSDAlign::Centre},
                                         sPlacementCase{8, 2, 780, ui::eOSDAlign::Right},
                                         sPlacementCase{9, 0, 0, ui::eOSDAlign::Left},
                                         sPlacementCase{-1, 0, 0, ui::eOSDAlign::Left}));

TEST(OSDPlacement, IsNoHigherThanTheScreen)
{
    const auto placement = ui::OSDPlacement(8, 640, 200);
    EXPECT_EQ(placement.height, 200);
    // The bottom row starts at screen height minus band height, 200 - 200 = 0, so limiting the
    // height first keeps y from going negative.
    EXPECT_EQ(placement.y, 0);
}

TEST(OSDDisplayTime, AutomaticIsTwoSecondsOrFortyMillisecondsACharacter)
{
    // Ten characters would give 400 ms, so the minimum applies. It stops deciding after 50
    // characters: 51 x 40 = 2040.
    EXPECT_EQ(ui::OSDDisplayTime(0, "0123456789"), 2000u);
    EXPECT_EQ(ui::OSDDisplayTime(0, std::string(100, 'x')), 4000u);
    EXPECT_EQ(ui::OSDDisplayTime(0, std::string(51, 'x')), 2040u);
    // A time other than 0 is used as given, whatever the length of the text.
    EXPECT_EQ(ui::OSDDisplayTime(5000, "x"), 5000u);
}

TEST(OSDDisplayTime, CountsCharactersNotBytes)
{
    std::string degrees;
    for (int i = 0; i < 60; ++i) degrees += "\xC2\xB0";  // 60 characters, 120 bytes
    // 60 x 40 = 2400, where counting bytes would give 4800.
    EXPECT_EQ(ui::OSDDisplayTime(0, degrees), 2400u);
}

}  // namespace
