// The scanner base: start, settings changes, texts, keystones, statistics and the
// stripe image.
#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/translation/trans_engine.h"
#include "scanners/scanning_widget_port.h"
#include "tests/scanners/scanner_fixture.h"
#include "tests/support/test_translations.h"

namespace {

// Drives two scripted scanners that share one fake clock, one settings object and one service
// level from the fixture; only the second also has the fake widget below. A test writes public
// members or settings directly, calls an operation, then compares result codes, counters and the
// captured log text. The fixture has already read the mover settings in its SetUp, so tests use
// GetMoverScanner() without a null check. Where time matters, the test moves the clock itself,
// which makes intervals exact to the millisecond.
class FakeWidget : public IScanningWidget {
public:
    ResultCode Init() override
    {
        // Counted before the result is known, so a failed start also shows up as an attempt.
        ++inits;
        // Any code other than 0 leaves the widget not running, as a start that failed would.
        running = initResult == 0;
        return initResult;
    }
    ResultCode Close() override
    {
        running = false;
        return 0;
    }
    bool IsRunning() const override { return running; }
    void PostSettingsChanged() override { ++updates; }

    ResultCode initResult = 0;
    int inits = 0;
    int updates = 0;
    bool running = false;
};

class ScannerBaseTest : public ScannerTest {
protected:
    FakeWidget m_Widget;
    // Holds the address of m_Widget, which is declared first and therefore destroyed last, so the
    // pointer stays valid for the scanner's whole life.
    cScriptedScanner m_WithWidget{sScannerServices{m_Clock, m_Settings, m_ServiceLevel, &m_Widget}};
};

TEST_F(ScannerBaseTest, StartsWithTheDefaultsOfEverySlot)
{
    EXPECT_EQ(m_Scanner.m_iScannerSubType, -1);
    EXPECT_EQ(m_Scanner.m_lMoverFrameLimit, 300);
    EXPECT_EQ(m_Scanner.m_lScannerFrameLimit, 200);
    EXPECT_EQ(m_Scanner.m_dwTriggerDelayTolerance, 10u);
    EXPECT_EQ(m_Scanner.m_lTriggerMode, -1);
    EXPECT_EQ(m_Scanner.GetScannerMode(), 0u);
    EXPECT_EQ(m_Scanner.GetStatus(), 0u);
    EXPECT_EQ(m_Scanner.m_MaxKeyStone.KeyStoneMode, -1);
    EXPECT_EQ(m_Scanner.m_CurrentKeyStone.CornerIndices[3], -1);
    EXPECT_FALSE(m_Scanner.m_bCameraStarted);
    EXPECT_EQ(m_Scanner.m_pKinematicModel, nullptr);
    sScannerFrame frame;
    // Reading and popping report an empty queue with the same code, and neither raises an error.
    EXPECT_EQ(m_Scanner.GetFirstFrame(&frame), 0x25145E0Du);
    EXPECT_EQ(m_Scanner.PopFrontFrame(), 0x25145E0Du);
}

TEST_F(ScannerBaseTest, InitTakesTheLoggingLevelAndStartsTheWidgetOnlyWithADisplay)
{
    // Has to be set before Init, which takes the level over from the settings and logs the value
    // it found.
    m_Settings.GetMoverScanner()->lLoggingLevel = 12;
    ASSERT_EQ(m_WithWidget.Init(), 0u);
    EXPECT_EQ(m_WithWidget.GetLoggingLevel(), 12);
    EXPECT_EQ(m_Widget.inits, 1);
    EXPECT_NE(m_Log.Text().find("Warn|CScanner::Init - LoggingLevel is set to 12"), std::string::npos);
    ASSERT_EQ(m_WithWidget.Close(), 0u);
    EXPECT_FALSE(m_Widget.running);

    // With display mode 0 Init still succeeds but leaves the widget alone, so the count stays at 1
    // from the first start.
    m_Settings.GetMoverScanner()->dwDisplayMode = 0;
    ASSERT_EQ(m_WithWidget.Init(), 0u);
    EXPECT_EQ(m_Widget.inits, 1);

    m_Settings.GetMoverScanner()->dwDisplayMode = 1;
    // The display is switched on again so that Init reaches the widget; its failure then makes the
    // whole Init fail, with one log text for the thread and one for the step.
    m_Widget.initResult = 0x25145E00;
    EXPECT_EQ(m_WithWidget.Init(), 0x25145E00u);
    EXPECT_NE(m_Log.Text().find("Cannot create scanning widget thread"), std::string::npos);
    EXPECT_NE(m_Log.Text().find("InitWidget failed"), std::string::npos);
}

TEST_F(ScannerBaseTest, InitWithoutMoverSettingsFailsInInitialisingMode)
{
    // ReadMoverScanner was never called on this object, so it has no mover scanner to offer.
    cScanningSettings none;
    cScriptedScanner scanner{sScannerServices{m_Clock, none, m_ServiceLevel}};
    EXPECT_EQ(scanner.Init(), 0x25145E00u);
    // A new scanner is in mode 0. Finding 1 here shows that Init changes the mode before it needs
    // the mover settings, and that the failure does not set it back.
    EXPECT_EQ(scanner.GetScannerMode(), 1u);
    EXPECT_NE(m_Log.Text().find("m_pMoverScanner != NULL"), std::string::npos);
    // SettingsChanged has no catch of its own: its caller gets the text.
    EXPECT_THROW(scanner.SettingsChanged(1), cRaisedError);
}

TEST_F(ScannerBaseTest, SettingsChangedTellsTheWidgetAndAppliesOnlyWhenAsked)
{
    ASSERT_EQ(m_WithWidget.Init(), 0u);
    // Argument 0 only notifies the widget, while 1 also applies the settings. Two calls therefore
    // give two updates but a single apply, and Init itself adds no update.
    EXPECT_EQ(m_WithWidget.SettingsChanged(0), 0u);
    EXPECT_EQ(m_WithWidget.nApplySettingsCalls, 0);
    EXPECT_EQ(m_WithWidget.SettingsChanged(1), 0u);
    EXPECT_EQ(m_WithWidget.nApplySettingsCalls, 1);
    EXPECT_EQ(m_Widget.updates, 2);
}

TEST_F(ScannerBaseTest, WarningTextBeforeTheDropCountAndNothingWithoutEither)
{
    // Starts non-empty to show that the text is cleared even when the method returns false.
    std::string text = "old";
    EXPECT_FALSE(m_Scanner.GetWarningText(text));
    EXPECT_EQ(text, "");
    m_Scanner.m_CombinationStatistics.NbDroppedScanLines = 7;
    EXPECT_TRUE(m_Scanner.GetWarningText(text));
    EXPECT_EQ(text, "7 stripes dropped");
    // The drop count is still 7 at this point, so the explicit warning is shown to win over the
    // counted one.
    m_Scanner.m_sWarningText = "Scanner frames buffer overflow";
    EXPECT_TRUE(m_Scanner.GetWarningText(text));
    EXPECT_EQ(text, "Scanner frames buffer overflow");
}

TEST_F(ScannerBaseTest, StatusTextNamesTheModeOrTheIdleReasonAndAStatusOtherThanWorking)
{
    testsupport::LoadTestTranslations({30062, 30078, 30081, 30045, 30047}, "scanner_status.trans");
    // Status 4 adds nothing to the mode text, whereas status 1 appends its own after a colon: mode
    // 2 gives "T30062" and then "T30062: T30045". In the last row mode 6 with idle reason 2 gives
    // "T30081".
    const struct {
        uint32_t mode, idleReason, status;
        const char* text;
    } cases[] = {
        {2, 0, 4, "T30062"},
        {2, 0, 1, "T30062: T30045"},
        {6, 2, 4, "T30081"},
    };
    for (const auto& c : cases) {
        m_Scanner.SetScannerMode(c.mode);
        m_Scanner.SetIdleReason(c.idleReason);
        m_Scanner.SetScannerStatus(c.status);
        EXPECT_EQ(m_Scanner.GetStatusText(), c.text);
    }
}

TEST_F(ScannerBaseTest, KeystoneGettersCopyTheirBlockAndRefuseNull)
{
    // All eight values differ, so a getter that picks the wrong corner is noticed. The short
    // record takes elements 0, 2, 7 and 5, in that order: -40, 40, -201, -200.
    const double corners[8] = {-40, -120, 40, -121, -50, -200, 50, -201};
    std::copy(std::begin(corners), std::end(corners), m_Scanner.m_MaxKeyStone.Corners);
    m_Scanner.m_CurrentKeyStone.KeyStoneMode = 3;
    m_Scanner.m_CurrentKeyStone.UseKeyStone = true;
    sKeltKeyStone keyStone;
    // A marker pattern in the caller's own bytes: the getter must fill its fields and leave these
    // as they were, which the check of byte 15 confirms.
    std::memset(keyStone.btCaller, 0xAB, sizeof(keyStone.btCaller));
    ASSERT_EQ(m_Scanner.GetMaxKeyStone(&keyStone), 0u);
    EXPECT_EQ(keyStone.first, -40);
    EXPECT_EQ(keyStone.second, 40);
    EXPECT_EQ(keyStone.third, -201);
    EXPECT_EQ(keyStone.fourth, -200);
    EXPECT_EQ(keyStone.btCaller[15], 0xAB);
    sKeltKeyStoneV2 full{};
    full.btCaller[0] = 0xCD;
    ASSERT_EQ(m_Scanner.GetMaxKeyStoneV2(&full), 0u);
    EXPECT_EQ(full.Corners[7], -201);
    // Only Corners was written above, so the indices still have their starting value of -1.
    EXPECT_EQ(full.CornerIndices[0], -1);
    EXPECT_EQ(full.btCaller[0], 0xCD);
    int32_t value = 0;
    ASSERT_EQ(m_Scanner.GetCurrentKeyStoneMode(&value), 0u);
    EXPECT_EQ(value, 3);
    // The flag is a bool in the scanner but is handed out as a 32-bit integer, so true arrives as
    // 1.
    ASSERT_EQ(m_Scanner.GetUseKeyStoneMode(&value), 0u);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m_Scanner.GetMaxKeyStone(static_cast<sKeltKeyStone*>(nullptr)), 0x25145E01u);
    EXPECT_EQ(m_Scanner.GetCurrentKeyStoneV2(static_cast<sKeltKeyStoneV2*>(nullptr)), 0x25145E01u);
    EXPECT_EQ(m_Scanner.GetUseKeyStoneMode(nullptr), 0x25145E01u);
    EXPECT_NE(m_Log.Text().find("CScanner::GetMaxKeyStone("), std::string::npos);
    EXPECT_NE(m_Log.Text().find(") - Invalid parameter"), std::string::npos);
    // The client form of the same record.
    std::array<std::byte, kKeyStoneSize> bytes{};
    ASSERT_EQ(static_cast<ISettingsScanner&>(m_Scanner).GetMaxKeyStone(bytes), 0u);
    double first = 0;
    // Copied rather than cast, because a byte array need not be aligned for a double. The first
    // eight bytes hold the same value as the field `first` above.
    std::memcpy(&first, bytes.data(), sizeof(first));
    EXPECT_EQ(first, -40);
}

TEST_F(ScannerBaseTest, StatisticsTexts)
{
    m_Scanner.m_CombinationStatistics.OverallNbScanLines = 12;
    m_Scanner.m_CombinationStatistics.NbDroppedScanLines = 3;
    EXPECT_EQ(m_Scanner.m_CombinationStatistics.Text(),
              "Combination statistics: OverallNbScanLines=12, NbDroppedScanLines=3, "
              "CombinationFunction=0.000ms<0.000ms<0.000ms");
    cReceptionStatistics& reception = m_Scanner.m_ReceptionStatistics;
    // Comes before the counts and the clock step, so that the pass measured is the 2000 ms that
    // follow: 50 lines in 2.0 s make 25.0 Hz.
    reception.Reset();
    reception.NbReceivedScanLines = 50;
    reception.NbReceivedPoints = 5000;
    reception.LastScanLineNbPoints = 100;
    m_Clock.Advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(
        reception.Text(),
        "Reception statistics: NbReceivedScanLines=50, NbReceivedPoints=5000, LastScanLineNbPoints=100, "
        "NbEmptyScanLines=0, NbUnreceivedScanLines=0, PassDuration=2.0s, RealFrequency=25.0Hz, "
        "ReceptionFunction=0.000ms<0.000ms<0.000ms");
    // The scanner's own text stays at "None" here, although the record it owns has just produced a
    // full line.
    EXPECT_EQ(m_Scanner.GetReceptionStatisticsText(), "Reception statistics: None");
}

TEST_F(ScannerBaseTest, StripeImageRefreshFollowsTheFrequencyAndNeverAt0)
{
    cMoverScanner& settings = *m_Settings.GetMoverScanner();
    // Ten refreshes a second make an interval of 1000 / 10 = 100 ms.
    settings.dwDisplayRefreshFrequency = 10;
    m_Clock.Advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_Scanner.IsStripeImageDue());
    m_Clock.Advance(std::chrono::milliseconds(99));
    // A refused request does not restart the interval: after 99 ms the answer is no, and one more
    // millisecond completes the 100.
    EXPECT_FALSE(m_Scanner.IsStripeImageDue());
    m_Clock.Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(m_Scanner.IsStripeImageDue());
    settings.dwDisplayRefreshFrequency = 0;
    m_Clock.Advance(std::chrono::milliseconds(5000));
    EXPECT_FALSE(m_Scanner.IsStripeImageDue());
    // The frequency is valid again and 5000 ms have passed since the last refresh, so display mode
    // 0 alone explains the refusal.
    settings.dwDisplayRefreshFrequency = 10;
    settings.dwDisplayMode = 0;
    EXPECT_FALSE(m_Scanner.IsStripeImageDue());
}

TEST_F(ScannerBaseTest, StripeImageHasOneLaserPixelPerValidPointInsideTheView)
{
    ASSERT_TRUE(m_Scanner.m_StripeImage.Create(120, 120, 1));
    // X from -50 to 50, Z from -200 to -100.
    const double corners[8] = {-50, -200, 50, -100, -50, -200, 50, -100};
    std::copy(std::begin(corners), std::end(corners), m_Scanner.m_MaxKeyStone.Corners);
    // Takes the view from the corners, so it must follow the copy above and precede the drawing.
    m_Scanner.KeepStripeImageBounds();
    // One point is valid and in view, one has the same position but is marked invalid, and one is
    // valid with a coordinate of 1e9, far beyond the corners.
    sScannerLine points[3] = {};
    points[0] = {.dXYZ = {0, 0, -150}, .dIJK = {}, .nValid = 1};
    points[1] = {.dXYZ = {0, 0, -150}, .dIJK = {}, .nValid = 0};
    points[2] = {.dXYZ = {0, 1e9, -150}, .dIJK = {}, .nValid = 1};
    m_Scanner.DrawStripeImage(3, points, 1);
    const uint8_t* pixels = m_Scanner.m_StripeImage.GetBits();
    std::size_t lit = 0;
    // Steps one pixel of three bytes at a time; a pixel counts as lit when at least one of its
    // bytes is not 0. Rows are 120 x 3 = 360 bytes long.
    for (std::size_t i = 0; i < m_Scanner.m_StripeImage.GetDataSize(); i += 3)
        if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0) ++lit;
    EXPECT_EQ(lit, 1u);
    // Column (50 - 0) / 100 x 100 = 50, row 100 - 50 / 100 x 100 = 50.
    const std::size_t at = (50 * 120 + 50) * 3;
    EXPECT_EQ(pixels[at], 55);
    EXPECT_EQ(pixels[at + 1], 65);
    EXPECT_EQ(pixels[at + 2], 239);
}

}  // namespace
