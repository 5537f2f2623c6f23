// The two frame queues of a scanner: limits, thinning, age, purge.
#include "tests/scanners/scanner_fixture.h"

namespace {

// Pushes frames into a scanner's two queues and checks what is kept, refused, thinned out or
// dropped for age. The queues are linked: pushing a scanner frame also purges mover frames that
// are no longer needed. Tests pick the mode and limit first, push through the fixture's helpers,
// then compare queue lengths with the drop count. The clock stands still unless a test advances
// it, so age plays no part in the tests on limits.
class ScannerQueuesTest : public ScannerTest {
protected:
    void SetUp() override
    {
        // The override replaces the fixture's SetUp, so the mover settings are read only because
        // of this explicit call.
        ScannerTest::SetUp();
        m_Scanner.m_bCameraStarted = true;
    }
    void Fill(uint32_t frames)
    {
        // Live mode queues each offered frame below the limit without thinning, so the queue
        // reaches exactly the length asked for.
        m_Scanner.SetScannerMode(SCANNER_MODE_LIVE);
        for (uint32_t i = 0; i < frames; ++i) ASSERT_EQ(Offer(static_cast<int32_t>(i + 1)), 0u);
    }
};

TEST_F(ScannerQueuesTest, PreviewKeepsThreeFramesAndDiscardsTheFourthUncounted)
{
    m_Scanner.SetScannerMode(SCANNER_MODE_PREVIEW);
    // The fourth frame also returns 0: in preview a discard is normal operation, neither an error
    // nor a counted drop.
    for (int32_t trigger = 1; trigger <= 4; ++trigger) EXPECT_EQ(Offer(trigger), 0u);
    EXPECT_EQ(m_Scanner.GetNbScannerFrames(), 3u);
    EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedScanLines, 0u);
}

TEST_F(ScannerQueuesTest, CaptureKeepsOneOfferedFrameInAsManyAsTheFillLevelSays)
{
    // Measured against the default limit of 200, the queues are 50, 60.5, 75, 80.5 and 90.5
    // percent full.
    const struct {
        uint32_t queued;
        uint32_t keepOneIn;
    } cases[] = {{100, 1}, {121, 2}, {150, 3}, {161, 4}, {181, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queued);
        // One scanner serves all the cases, so frames and drop count left by the previous case
        // must go first.
        m_Scanner.FlushScannerFrames();
        m_Scanner.m_CombinationStatistics.Reset();
        Fill(c.queued);
        m_Scanner.SetScannerMode(SCANNER_MODE_CAPTURE);
        std::vector<int> accepted;
        for (int offer = 1; offer <= 10; ++offer) {
            // A thinned frame returns 0 just like a queued one, so growth of the queue is the only
            // sign of acceptance.
            const uint32_t before = m_Scanner.GetNbScannerFrames();
            ASSERT_EQ(Offer(1000 + offer), 0u);
            if (m_Scanner.GetNbScannerFrames() > before) accepted.push_back(offer);
        }
        std::vector<int> expected;
        // Offers are numbered from the switch to capture. With one in 3 the frames 3, 6 and 9 are
        // expected, leaving 7 counted drops; the queue only grows from 150 to 153 and stays at the
        // same thinning level.
        for (int offer = static_cast<int>(c.keepOneIn); offer <= 10; offer += static_cast<int>(c.keepOneIn))
            expected.push_back(offer);
        EXPECT_EQ(accepted, expected);
        EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedScanLines, 10 - expected.size());
    }
}

TEST_F(ScannerQueuesTest, FullQueueRefusesAndCountsTheDrop)
{
    m_Scanner.m_lScannerFrameLimit = 5;
    Fill(5);
    // Unlike thinning, a full queue gives the caller an error code, and the drop is counted as
    // well.
    EXPECT_EQ(Offer(6), 0x25145E12u);
    EXPECT_EQ(m_Scanner.GetNbScannerFrames(), 5u);
    EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedScanLines, 1u);
}

TEST_F(ScannerQueuesTest, NoLimitRefusesNothingAndCaptureKeepsEveryFrame)
{
    m_Scanner.m_lScannerFrameLimit = CScanner::kNoLimit;
    // Goes past the default limit of 200. Without a limit there is no fill level either, so
    // capture mode has nothing to thin by.
    Fill(250);
    m_Scanner.SetScannerMode(SCANNER_MODE_CAPTURE);
    for (int32_t trigger = 251; trigger <= 260; ++trigger) EXPECT_EQ(Offer(trigger), 0u);
    EXPECT_EQ(m_Scanner.GetNbScannerFrames(), 260u);
    EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedScanLines, 0u);
}

TEST_F(ScannerQueuesTest, FrameRefusedWhileTheCameraIsStoppedStaysTheCallers)
{
    m_Scanner.m_bCameraStarted = false;
    // Pushed directly rather than through Offer, so that the test keeps the record and can look at
    // its points after the refusal.
    sScannerFrame frame = ScannerFrame(1, 3);
    EXPECT_EQ(m_Scanner.PushFrame(&frame), 0x25145E46u);
    ASSERT_NE(frame.pPoints, nullptr);
    EXPECT_EQ(frame.pPoints[2].nValid, 1);
    EXPECT_EQ(m_Scanner.GetNbScannerFrames(), 0u);
    // A refused frame still belongs to the caller, who has to free the points.
    FreeFramePoints(frame);
    // The camera is still stopped, yet the code is the one for a bad parameter: null is checked
    // first.
    EXPECT_EQ(m_Scanner.PushFrame(nullptr), 0x25145E01u);
}

TEST_F(ScannerQueuesTest, FramesOlderThan1500MsAreDroppedAndCounted)
{
    m_Scanner.SetScannerMode(SCANNER_MODE_LIVE);
    ASSERT_EQ(Offer(1), 0u);
    m_Clock.Advance(std::chrono::milliseconds(1));
    ASSERT_EQ(Offer(2), 0u);
    m_Clock.Advance(std::chrono::milliseconds(1500));
    // Frame 1 is 1501 ms old, frame 2 exactly 1500.
    sScannerFrame first;
    // The read itself discards frames that are too old and then returns the oldest one left. The
    // limit is exclusive, so 1501 ms is dropped and 1500 ms stays.
    ASSERT_EQ(m_Scanner.GetFirstFrame(&first), 0u);
    EXPECT_EQ(first.TriggerNumber[0], 2);
    EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedScanLines, 1u);
    // Reading did not remove frame 2, so one more millisecond makes it too old in the queue and
    // raises the count to 2.
    m_Clock.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_Scanner.GetFirstFrame(&first), 0x25145E0Du);
    // This record held frame 2 a moment ago; the failed read clears it, so the caller is not left
    // with a pointer to dropped points.
    EXPECT_EQ(first.pPoints, nullptr);
    EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedScanLines, 2u);
    EXPECT_EQ(m_Scanner.GetFirstFrame(nullptr), 0x25145E01u);
}

TEST_F(ScannerQueuesTest, PurgeKeepsTheTwoNewestMoverFramesBeforeTheOldestScannerTrigger)
{
    // For trigger 8 the older mover frames are 5, 6 and 7; the newest two stay and 5 goes. For 7
    // only 5 and 6 are older, so nothing goes. Last trigger 9 keeps 7 and 8 besides 9 itself, and
    // trigger 100 leaves just 8 and 9.
    const struct {
        std::vector<uint32_t> movers;
        int32_t scannerTrigger;  // 0: no scanner frame, the last trigger number counts
        int32_t lastTrigger;
        uint32_t keptFrom;
    } cases[] = {
        {{5, 6, 7, 8, 9}, 8, 0, 6},
        {{5, 6, 7, 8, 9}, 7, 0, 5},
        {{5, 6, 7, 8, 9}, 0, 9, 7},
        {{5, 6, 7, 8, 9}, 100, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scannerTrigger);
        m_Scanner.FlushMoverFrames();
        m_Scanner.FlushScannerFrames();
        m_Scanner.m_lLastTriggerNumber = c.lastTrigger;
        for (uint32_t index : c.movers) PushMover(index);
        m_Scanner.SetScannerMode(SCANNER_MODE_LIVE);
        if (c.scannerTrigger != 0)
            ASSERT_EQ(Offer(c.scannerTrigger), 0u);  // pushing purges
        else
            ASSERT_EQ(m_Scanner.PurgeMoverFrames(), 0u);
        // The indices run without a gap up to 9, so keeping everything from 6 leaves 10 - 6 = 4
        // frames.
        EXPECT_EQ(m_Scanner.GetNbMoverFrames(), 10 - c.keptFrom);
    }
}

TEST_F(ScannerQueuesTest, MoverFrameQueueHoldsAtMost300)
{
    for (uint32_t i = 0; i < 300; ++i) PushMover(i);
    const sMoverFrame frame = cScriptedScanner::MoverFrame(300, 0);
    EXPECT_EQ(m_Scanner.PushMoverFrame(&frame), 0x25145E12u);
    EXPECT_EQ(m_Scanner.PushMoverFrame(nullptr), 0x25145E01u);
    // The frame refused above is accepted once the limit is lifted, so its content was not the
    // reason.
    m_Scanner.m_lMoverFrameLimit = CScanner::kNoLimit;
    EXPECT_EQ(m_Scanner.PushMoverFrame(&frame), 0u);
}

// The data cycle reads the mover as often as the queued frames come: the period
// follows their rate and is forgotten once they stop.
TEST_F(ScannerQueuesTest, TheFramePeriodFollowsTheQueuedFramesAndEndsWithTheirStream)
{
    using namespace std::chrono_literals;
    m_Scanner.SetScannerMode(SCANNER_MODE_LIVE);
    EXPECT_EQ(m_Scanner.GetFramePeriod(), 0us);
    int32_t trigger = 0;
    ASSERT_EQ(Offer(++trigger), 0u);
    EXPECT_EQ(m_Scanner.GetFramePeriod(), 0us) << "one frame has no period";
    for (int frame = 0; frame < 30; ++frame) {
        m_Clock.Advance(400us);
        ASSERT_EQ(Offer(++trigger), 0u);
    }
    EXPECT_EQ(m_Scanner.GetFramePeriod(), 400us);
    // One late frame moves the period little; a slower rate takes over.
    m_Clock.Advance(4ms);
    ASSERT_EQ(Offer(++trigger), 0u);
    // A single gap of 4000 us lifts the period from 400 us but keeps it under 1000, so one sample
    // carries little weight.
    EXPECT_LT(m_Scanner.GetFramePeriod(), 1000us);
    for (int frame = 0; frame < 60; ++frame) {
        m_Clock.Advance(2ms);
        ASSERT_EQ(Offer(++trigger), 0u);
    }
    // The measure approaches the new rate step by step, hence a tolerance of 10 us instead of
    // equality.
    EXPECT_NEAR(static_cast<double>(m_Scanner.GetFramePeriod().count()), 2000, 10);
    // The stream stops: the mover's own period applies again.
    m_Clock.Advance(cFramePeriod::kStreamGap + 1ms);
    // No new frame was pushed: the getter compares the clock with the last frame by itself.
    EXPECT_EQ(m_Scanner.GetFramePeriod(), 0us);
    // The pause before this frame must not count as a period, so the measure needs a second frame
    // again.
    ASSERT_EQ(Offer(++trigger), 0u);
    EXPECT_EQ(m_Scanner.GetFramePeriod(), 0us) << "a new stream starts a new measure";
}

}  // namespace
