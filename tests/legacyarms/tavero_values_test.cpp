/*
 * Checks the small conversions that turn raw arm readings and texts into values: battery, board
 * temperature, calibration date, probe ids, sounds, old probe types and the direction of movement.
 * Most are plain functions of their arguments, tested with pairs of input and result. The movement
 * direction alone keeps state between calls, so the order of its updates matters.
 */
#include <gtest/gtest.h>

#include "legacyarms/tavero_direction.h"
#include "legacyarms/tavero_values.h"

namespace {

TEST(TaveroValues, BatteryPercentStaysWithinZeroToHundred)
{
    EXPECT_EQ(TaveroBatteryPercent(3100, 5), 61);
    EXPECT_EQ(TaveroBatteryPercent(3300, 5), 100);
    // The formula alone would give 484 % (wrapping as a byte) below 3,000.
    EXPECT_EQ(TaveroBatteryPercent(2000, 5), 100);
    EXPECT_EQ(TaveroBatteryPercent(3260, 5), 0);
    // The same reading that gives 61 with 5 gives 100 with 7, so the second argument decides
    // whether the formula counts.
    EXPECT_EQ(TaveroBatteryPercent(3100, 7), 100);
}

TEST(TaveroValues, BoardTemperatureIsUnknownOutside20To60)
{
    // Four readings that give T = 15 (too cold) and T = 40.
    auto readingsFor = [](double t) {
        // Runs the conversion backwards. For t = 40 it is 0.45 + 1.375 = 1.825, and the sum
        // becomes about 10465, so each of the four readings is 2616. This rounding is why the
        // check allows one degree.
        const double sum = ((t / 2 * 0.0225) + 1.375) * 5.25 / 5 * 1365.33 / 0.25;
        const auto each = static_cast<int16_t>(sum / 4 + 0.5);
        return std::array<int16_t, 4>{each, each, each, each};
    };
    EXPECT_EQ(TaveroBoardTemperature(readingsFor(15), 5), 255);
    EXPECT_NEAR(TaveroBoardTemperature(readingsFor(40), 5), 40, 1);
    EXPECT_EQ(TaveroBoardTemperature(readingsFor(40), 7), 255);
}

TEST(TaveroValues, CalibrationDateFromTheArmOrTheHeader)
{
    platform::SystemTime date = ParseTaveroCalibrationDate("07/15/09", "");
    EXPECT_EQ(date.wYear, 2009);
    EXPECT_EQ(date.wMonth, 7);
    EXPECT_EQ(date.wDay, 15);
    // "none" is no date, so the LastCal line of the header is used. Two-digit years count from
    // 2000.
    date = ParseTaveroCalibrationDate("none", "Tavero 5150\nLastCal=03/02/11\nmore\n");
    EXPECT_EQ(date.wYear, 2011);
    EXPECT_EQ(date.wMonth, 3);
    EXPECT_EQ(date.wDay, 2);
    date = ParseTaveroCalibrationDate("", "no date\n");
    EXPECT_EQ(date.wYear, 2000);
    // Month 0 exists in no calendar, so it tells an unknown date from a real one in 2000.
    EXPECT_EQ(date.wMonth, 0);
}

TEST(TaveroValues, ProbeIdTexts)
{
    EXPECT_EQ(ParseHexProbeId("00000000000000ff"), 0xFFu);
    EXPECT_EQ(ParseHexProbeId("1A2B"), 0x1A2Bu);
    EXPECT_EQ(FormatOneWireId({0x01, 0xAB, 0, 0, 0, 0, 0x10, 0xFF}), "01AB0000000010FF");
}

TEST(TaveroValues, SpeakerSounds)
{
    ASSERT_TRUE(TaveroSound(6));
    EXPECT_EQ(TaveroSound(6)->dwFrequency, 420u);
    EXPECT_EQ(TaveroSound(6)->dwDuration, 800u);
    EXPECT_EQ(TaveroSound(2)->dwFrequency, 1000u);
    EXPECT_FALSE(TaveroSound(0));
    EXPECT_FALSE(TaveroSound(8));
}

TEST(TaveroValues, OldProbeTypes)
{
    EXPECT_EQ(FindOldProbeType(2)->nProbeType, 1);
    EXPECT_STREQ(FindOldProbeType(2048)->szName, "TP-20");
    EXPECT_EQ(FindOldProbeType(2048)->nProbeType, 10);
    EXPECT_FALSE(FindOldProbeType(3));
}

TEST(TaveroDirection, SignChangesOnlyWithMovesLongerThanAQuarter)
{
    cMovementDirection direction;
    const std::array<double, 9> up{1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(direction.Update(up, {0, 0, 0.2}), 0);
    // Moving down: last - new points up, along the third row.
    EXPECT_EQ(direction.Update(up, {0, 0, -10}), 1);
    // A move of 0.2 is too short to count, so the sign of the long move before it stays. The jump
    // to 40 then turns it to -1.
    EXPECT_EQ(direction.Update(up, {0, 0, -9.8}), 1);
    EXPECT_EQ(direction.Update(up, {0, 0, 40}), -1);
    // Two movers keep apart.
    cMovementDirection other;
    EXPECT_EQ(other.Update(up, {0, 0, 0.1}), 0);
}

}  // namespace
