// The default values of both profile families by model and built-in profile.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scanners/settings/mover_scanner.h"
#include "scanners/settings/profile_brx.h"
#include "scanners/settings/profile_names.h"
#include "scanners/settings/profile_qzx.h"

namespace {

TEST(ProfileDefaultsTest, BrxByModelAndProfile)
{
    // The first two columns are the arguments of SetDefaults, the others the values expected after
    // it. Only members that vary between rows have a column; the shared ones are checked as
    // literals in the loop.
    const struct {
        int32_t s, p;
        int32_t scanMode, hdScale, indicator, zFilter;
        double zLimit, speed;
        int32_t latch1Type;
    } cases[] = {
        {12, 3, 0, 1, -1, 0, 0.0, 300.0, 9}, {12, 5, 4, 1, -1, 0, 0.0, 300.0, 9},
        {12, 4, 1, 1, -1, 0, 0.0, 300.0, 9}, {11, 3, 0, 1, -1, 0, 0.0, 300.0, 9},
        {41, 1, 2, 1, 2, 0, 0.0, 300.0, 3},  {41, 3, 1, 5, 2, 0, 0.0, 300.0, 3},
        {41, 4, 3, 5, 2, 0, 0.0, 300.0, 3},  {51, 4, 2, 5, 2, 0, 0.0, 300.0, 3},
        {51, 5, 5, 5, 2, 0, 0.0, 300.0, 3},  {51, 2, 2, 1, 2, 0, 0.0, 300.0, 3},
        {61, 3, 1, 1, 2, 2, 5.0, 3000.0, 3}, {61, 5, 5, 1, 2, 2, 5.0, 3000.0, 3},
        {61, 1, 2, 1, 2, 2, 5.0, 3000.0, 3},
    };
    // One owner serves every row, including models 51 and 61, which other tests place under a
    // different mover. The defaults thus depend on the arguments and not on the owner.
    cMoverScanner owner(0, 13);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "/" << c.p);
        // Built with model 0, which no row uses, so iSubType can only match if SetDefaults stores
        // its argument.
        cScannerBrx profile(&owner, 0);
        // Set in order to show that SetDefaults clears it. Code that wants to save the defaults
        // has to assign the name afterwards.
        profile.sSelectedProfileName = "BuiltIn.Surface";
        profile.SetDefaults(c.s, c.p);
        EXPECT_EQ(profile.iSubType, c.s);
        EXPECT_EQ(profile.sSelectedProfileName, "");
        EXPECT_EQ(profile.iScanMode, c.scanMode);
        EXPECT_EQ(profile.iHDScale, c.hdScale);
        EXPECT_EQ(profile.iIndicatorType, c.indicator);
        EXPECT_EQ(profile.iZMoverFilterNumber, c.zFilter);
        EXPECT_EQ(profile.dZMoverFilterZLimit, c.zLimit);
        EXPECT_EQ(profile.dMaxProbeSpeed, c.speed);
        EXPECT_EQ(profile.LatchParameters[1].iType, c.latch1Type);
        // The whole latch table of the sensor: every mode's type and frequency.
        using Latch = std::pair<int32_t, int32_t>;
        // The position in the list is the scan mode, so the order counts. Index 1 repeats the
        // check of the row's last column: type 9 for models 11 and 12, type 3 for the others.
        const std::vector<Latch> sensor12 = {{9, 150}, {9, 150}, {3, 0}, {3, 0}, {3, 0}, {9, 150}};
        const std::vector<Latch> others = {{9, 150}, {3, 0}, {9, 150}, {3, 0}, {1, 0}, {3, 0}};
        std::vector<Latch> latches;
        for (const sBRXLatchParameters& latch : profile.LatchParameters)
            latches.emplace_back(latch.iType, latch.iFrequency);
        // The comparison and the "or" bind tighter than the conditional, so this picks one whole
        // table: the first for models 11 and 12, the second for 41, 51 and 61.
        EXPECT_EQ(latches, c.s == 11 || c.s == 12 ? sensor12 : others);
        EXPECT_EQ(profile.iEFMBufferSize, 8);
        EXPECT_EQ(profile.iGravityRevision, 1);
        EXPECT_EQ(profile.iGravityRevisionAveraging, 2);
        EXPECT_TRUE(profile.bGiveProbeMatrixToAddLatchPoint);
        EXPECT_EQ(profile.dInterpolationTolerance2, 0.1);
    }
}

TEST(ProfileDefaultsTest, QzxByGenerationAndProfile)
{
    // Rows of the same generation differ mainly in exposure: generation 2 has 940 for profile 2
    // and 153 for profile 5. In generation 3 the upscaling changes too, from 2 to 4.
    const struct {
        int32_t s, p;
        uint32_t exposure;
        int32_t scanMode, upScaling;
        double tolerance, speed;
        uint32_t wifiCount, width;
        bool lut;
        int32_t leds;
    } cases[] = {
        {0, 0, 1300, 0, 0, 0.1, 300.0, 16000, 752, false, 5},
        {0, 1, 1300, 0, 0, 0.1, 300.0, 16000, 752, false, 5},
        {1, 1, 110, 0, 0, 0.1, 300.0, 20000, 1024, true, 0},
        {2, 2, 940, 0, 0, 0.1, 300.0, 12000, 1024, true, 0},
        {2, 5, 153, 0, 0, 0.1, 300.0, 12000, 1024, true, 0},
        {3, 1, 110, 1, 2, 0.2, 300.0, 12000, 1024, true, 0},
        {3, 3, 153, 1, 4, 0.2, 300.0, 12000, 1024, true, 0},
        {4, 1, 106, 0, 0, 0.2, 500.0, 400000, 1920, true, 0},
        {4, 2, 1451, 0, 0, 0.2, 500.0, 400000, 1920, true, 0},
    };
    cMoverScanner owner(0, 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "/" << c.p);
        // The object starts as generation 0 in every row, so the values of the other generations
        // must come from the arguments of SetDefaults.
        cScannerQzx profile(&owner, 0);
        // Unlike the profile name, the LUT file name must survive SetDefaults, since it is not one
        // of the default values.
        profile.sLUTFilename = "kept.lut";
        profile.SetDefaults(c.s, c.p);
        EXPECT_EQ(profile.dwExposureTimeValue, c.exposure);
        EXPECT_EQ(profile.iScanMode, c.scanMode);
        EXPECT_EQ(profile.iInterpolationUpScaling, c.upScaling);
        EXPECT_EQ(profile.dInterpolationTolerance0, c.tolerance);
        EXPECT_EQ(profile.dMaxProbeSpeed, c.speed);
        EXPECT_EQ(profile.dwCountMaxWifiMode, c.wifiCount);
        EXPECT_EQ(profile.SensorSize.dwWidth, c.width);
        EXPECT_EQ(profile.bUseIntensityCorrectionLUT, c.lut);
        EXPECT_EQ(profile.iNbWorkDistanceLEDColors, c.leds);
        EXPECT_EQ(profile.sLUTFilename, "kept.lut");
        EXPECT_EQ(profile.dwLineLaserPowerMode, 2u);
        EXPECT_EQ(profile.dwSpotLaserPowerMode, 1u);
        EXPECT_TRUE(profile.bScannerProvidesTriggerCounter);
    }
    // The arrays and the field of view are checked for generation 0 alone. Index 4 is the last of
    // its five colours.
    cScannerQzx first(&owner, 0);
    first.SetDefaults(0, 0);
    EXPECT_EQ(first.WorkDistanceLEDColors[4], 0x00A5FFu);
    EXPECT_EQ(first.WorkDistanceThresholds[3], 254);
    // An entry beyond the used thresholds has to be zero and not left undefined.
    EXPECT_EQ(first.WorkDistanceThresholds[5], 0);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the commas inside the braces.
    EXPECT_EQ(first.FOV, (sQZFieldOfView{-255, -165, -55, 55}));
    EXPECT_EQ(first.OutsideButtonsFunction, 2u);
    EXPECT_TRUE(first.bRejectPointsIfOutsideZFOV);
}

}  // namespace
