// The scanning widget's rules without a window: the status summary, the
// switches, counters and exposure text of each scanner mode, the profile list.
#include <gtest/gtest.h>

#include <QImage>

#include "ui/scanning/scanning_header_rules.h"
#include "ui/scanning/scanning_status.h"
#include "ui/scanning/stripe_image.h"

namespace {

using ui::sScanningStatusFacts;

// Gives facts in which only the mode and warning vary. Warning flag and text are set together, and
// the measurement status stays at its default for tests to add.
sScanningStatusFacts ScannerIn(uint32_t mode, bool warning = false)
{
    sScanningStatusFacts facts;
    facts.bScanner = true;
    facts.dwScannerMode = mode;
    facts.sStatusText = "Live";
    facts.bWarning = warning;
    facts.sWarningText = warning ? "3 stripes dropped" : "";
    facts.sTargetText = "Target OK";
    return facts;
}

TEST(ScanningStatusSummary, EachModeHasItsColourIconAndTarget)
{
    // Target text is added in modes 2, 4 and 5 only. A warning turns modes 4 and 7 from yellow to
    // amber, changes the icon and puts its own text with a line break before any target text.
    const struct {
        uint32_t mode;
        bool warning;
        ui::COLORREF colour;
        uint32_t icon;
        const char* text;
    } cases[] = {
        {0, false, ui::kScanAmber, 20128, "Live"},
        {1, false, ui::kScanAmber, 20128, "Live"},
        {2, false, ui::kScanGreen, 20113, "Live Target OK"},
        {3, false, ui::kScanGreen, 20113, "Live"},
        {4, false, ui::kScanYellow, 20166, "Live Target OK"},
        {4, true, ui::kScanAmber, 20100, "Live: 3 stripes dropped\r\n Target OK"},
        {5, false, ui::kScanAmber, 20128, "Live Target OK"},
        {6, false, ui::kScanYellow, 20180, "Live"},
        {7, false, ui::kScanYellow, 20128, "Live"},
        {7, true, ui::kScanAmber, 20100, "Live: 3 stripes dropped\r\n"},
        {8, false, ui::kScanAmber, 20128, "Live"},
        {9, false, ui::kScanAmber, 20128, "Live"},
        {10, false, ui::kScanRed, 20128, "Live"},
        {11, false, ui::kScanRed, 20104, "Live"},
        {13, false, ui::kScanRed, 20104, "Live"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " warning " << c.warning);
        const ui::sScanningStatusSummary summary = ui::ComputeStatusSummary(ScannerIn(c.mode, c.warning));
        EXPECT_EQ(summary.crColour, c.colour);
        EXPECT_EQ(summary.nIcon, c.icon);
        EXPECT_EQ(summary.sText, c.text);
    }
}

TEST(ScanningStatusSummary, TheMeasurementStatusComesFirstUnlessIdleOrScanning)
{
    // Mode 2 alone would give a green "Live Target OK", so a red result can only come from the
    // measurement.
    sScanningStatusFacts facts = ScannerIn(2);
    facts.bMeasurementStatus = true;
    facts.sMeasurementText = "Beam broken";
    facts.dwMeasurementCode = 5;
    ui::sScanningStatusSummary summary = ui::ComputeStatusSummary(facts);
    EXPECT_EQ(summary.sText, "Beam broken");
    EXPECT_EQ(summary.crColour, ui::kScanRed);
    EXPECT_EQ(summary.nIcon, 20104u);
    // With these two codes the measurement text is passed over although its flag is still set, and
    // the scanner's own summary returns.
    for (const uint32_t code : {2u, 3u}) {
        facts.dwMeasurementCode = code;
        EXPECT_EQ(ui::ComputeStatusSummary(facts).sText, "Live Target OK");
    }
}

TEST(ScanningStatusSummary, WithoutAScannerTheModeCountsAsAFailure)
{
    // Default facts hold no scanner. The result has the same colour and icon as modes 11 and 13,
    // with a fixed text in place of the scanner's.
    const ui::sScanningStatusSummary summary = ui::ComputeStatusSummary(sScanningStatusFacts{});
    EXPECT_EQ(summary.sText, "Nul pointer");
    EXPECT_EQ(summary.crColour, ui::kScanRed);
    EXPECT_EQ(summary.nIcon, 20104u);
}

TEST(ScanningModeSwitches, EnabledAndVisibleByMode)
{
    for (uint32_t mode = 0; mode <= 13; ++mode) {
        SCOPED_TRACE(mode);
        const ui::sScanningModeSwitches switches = ui::ScanningModeSwitches(mode);
        const bool sensorMode = mode >= 9;
        // Modes 4 and 7 only disable the controls, while 9 and above also hide the profile and
        // exposure.
        EXPECT_EQ(switches.bEnabled, mode != 4 && mode != 7 && !sensorMode);
        // Mode 1 is the odd one: its controls count as enabled but are not visible.
        EXPECT_EQ(switches.bProfileAndExposureVisible, mode != 1 && !sensorMode);
        // The control panel is hidden in 9 but visible from 10 to 13, so it does not follow the
        // other sensor modes.
        EXPECT_EQ(switches.bControlPanelVisible, mode != 4 && mode != 7 && mode != 9);
    }
}

TEST(ScanningCounters, PreviewShowsTheLastStripeOtherModesTheTotals)
{
    // The numbers passed are the last stripe's points, all points and all stripes. Mode 3 picks
    // the first and shows no stripe count.
    ui::sScanningCounters counters = ui::ScanningCounters(3, false, 812, 1234567, 4321);
    EXPECT_TRUE(counters.bShowPoints);
    EXPECT_FALSE(counters.bShowStripes);
    EXPECT_EQ(counters.sPoints, "812");

    counters = ui::ScanningCounters(2, false, 812, 1234567, 4321);
    EXPECT_TRUE(counters.bShowPoints);
    EXPECT_TRUE(counters.bShowStripes);
    // Totals are grouped in thousands with commas.
    EXPECT_EQ(counters.sPoints, "1,234,567");
    EXPECT_EQ(counters.sStripes, "4,321");

    for (const uint32_t hidden : {1u, 9u, 10u, 11u, 12u, 13u}) {
        counters = ui::ScanningCounters(hidden, false, 1, 2, 3);
        EXPECT_FALSE(counters.bShowPoints || counters.bShowStripes) << hidden;
    }
    // Mode 2 showed both counters above, so here the second argument alone hides them.
    counters = ui::ScanningCounters(2, true, 1, 2, 3);
    EXPECT_FALSE(counters.bShowPoints || counters.bShowStripes);
}

TEST(ScanningExposureText, AutomaticShowsTheCurrentExposureManualTheProfiles)
{
    // Levels 17 and 11 are 1 % and 0 % of the signal scale.
    EXPECT_EQ(ui::ExposureText(1, 2, 17, 11), "A  1 %");
    // The last two arguments are the current and the profile's level. Manual reads the profile's
    // 11 and shows 0 %, where automatic read 17 and showed 1 %.
    EXPECT_EQ(ui::ExposureText(0, 2, 17, 11), "M  0 %");
    // Mode 7 shows the automatic form even though the exposure setting is manual.
    EXPECT_EQ(ui::ExposureText(0, 7, 17, 11), "A  1 %");
    // The number is padded to two places, so 1 gets an extra space and 100 does not.
    EXPECT_EQ(ui::ExposureText(0, 2, 17, 10025), "M 100 %");
}

TEST(ScanningProfileList, CalibrationProfilesLeaveTheListAndTheSelectionIsFound)
{
    const std::vector<std::string> names = {"BuiltIn.Default", "BuiltIn.CalibrationSphere", "Custom.Wheel",
                                            "BuiltIn.CalibrationPlane", "BuiltIn.Surface"};
    ui::sScanningProfileList list = ui::ScanningProfileList(names, "Custom.Wheel");
    using Items = std::vector<std::pair<std::string, int32_t>>;
    // Each item keeps its index in the full name list, not its row: "Wheel" is row 1 but index 2.
    // Code that acts on a choice needs the index, because skipped calibration profiles shift the
    // rows.
    EXPECT_EQ(list.items, (Items{{"Default", 0}, {"Wheel", 2}, {"Surface", 4}}));
    EXPECT_EQ(list.nSelectedRow, 1);
    EXPECT_FALSE(list.bCalibration);

    list = ui::ScanningProfileList(names, "Custom.Gone");
    EXPECT_EQ(list.items.size(), 3u);
    // A selected name that is not in the list selects nothing, and the list itself stays complete.
    EXPECT_EQ(list.nSelectedRow, -1);

    list = ui::ScanningProfileList(names, "BuiltIn.CalibrationSphere");
    // With a calibration profile selected, the list shrinks to that single entry. Its index of -1
    // says that it is not one of the choosable profiles.
    EXPECT_EQ(list.items, (Items{{"CalibrationSphere", -1}}));
    EXPECT_EQ(list.nSelectedRow, 0);
    EXPECT_TRUE(list.bCalibration);
}

}  // namespace

namespace {

// A stripe one camera pixel wide stays a whole line when the picture is made
// smaller for the widget: horizontal, vertical and at a slant.
TEST(StripeImage, AThinStripeStaysWholeInASmallerPicture)
{
    // The picture shrinks by ten each way, so camera row 503 lands in row 50, column 777 in column
    // 77, and the diagonal stays a diagonal.
    QImage camera(1000, 800, QImage::Format_RGB32);
    camera.fill(Qt::black);
    for (int x = 0; x < 1000; ++x) camera.setPixel(x, 503, qRgb(255, 40, 40));
    for (int y = 0; y < 800; ++y) camera.setPixel(777, y, qRgb(255, 40, 40));
    for (int x = 0; x < 800; ++x) camera.setPixel(x, x, qRgb(255, 40, 40));
    const QImage shown = ui::ShrinkKeepingLight(camera, QSize(100, 80));
    ASSERT_EQ(shown.size(), QSize(100, 80));
    // Full red is demanded. Plain averaging would spread one lit row over ten and leave about 25,
    // and skipping pixels could lose the line altogether.
    const auto lit = [&](int x, int y) { return qRed(shown.pixel(x, y)) == 255; };
    for (int x = 0; x < 100; ++x) EXPECT_TRUE(lit(x, 50)) << x;
    for (int y = 0; y < 80; ++y) EXPECT_TRUE(lit(77, y)) << y;
    for (int k = 0; k < 80; ++k) EXPECT_TRUE(lit(k, k)) << k;
    // Nothing else lights up.
    EXPECT_FALSE(lit(20, 10));
    // A picture no larger than the widget is only scaled.
    EXPECT_EQ(ui::ShrinkKeepingLight(camera, QSize(2000, 1600)).size(), QSize(2000, 1600));
}

}  // namespace
