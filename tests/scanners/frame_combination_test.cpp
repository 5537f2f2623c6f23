// The combination of scanner frames with mover frames: matching by trigger
// number, the delay tolerance, the interpolation ratio, the master mode, and what
// reaches the mover's record.
#include <memory>

#include "foundation/error_raising.h"
#include "scanners/stripe_computation.h"
#include "tests/scanners/scanner_fixture.h"

namespace {

// Queues mover frames with PushMover and scanner frames with Scanner, then lets Combine pair them
// by trigger number and write into the fixture's record, header and lines. The scripted kinematics
// place a mover frame at an x equal to its trigger number, so expected coordinates can be worked
// out by hand.
class FrameCombinationTest : public ScannerTest {
protected:
    void SetUp() override
    {
        ScannerTest::SetUp();
        ASSERT_EQ(m_Settings.ReadScanner(1, false), 0u);
        m_Scanner.m_pKinematicModel = &m_Kinematics;
        m_Scanner.m_lTriggerMode = TRIGGER_MODE_SLAVE_ASYNCHRONOUS;
        // 200 Hz is a period of 5000 microseconds, which is the default delay in Frame; other
        // delays are judged against it.
        m_Scanner.dTriggerFrequency = 200;
        m_Scanner.StartMode(SCANNER_MODE_LIVE);
        m_Position = std::make_unique<sScannerPositionRecord>();
        std::memset(m_Position.get(), 0, sizeof(sScannerPositionRecord));
        // Combine gets only a bare pointer to these lines, so they need room for the largest
        // stripe the record can take.
        m_Lines.resize(kMaxScannerLines);
    }
    static sScannerLine Point(double x, int32_t valid = 1)
    {
        return {.dXYZ = {x, 0, 0}, .dIJK = {}, .nValid = valid};
    }
    // AddScannerFrames only scripts the frames; GetScannerStripes fetches them into the queue that
    // Combine reads.
    void Scanner(std::vector<sScriptedFrame> frames)
    {
        m_Scanner.AddScannerFrames(std::move(frames));
        ASSERT_EQ(m_Scanner.GetScannerStripes(false), 0u);
    }
    // With 400 of exposure and 100 since its start, half the exposure lies 100 ahead, so the
    // default ratio is 100 / 5000 = 0.02 towards the next mover frame.
    static sScriptedFrame Frame(int32_t trigger, float delay = 5000)
    {
        return {.lTriggerNumber = trigger,
                .points = {Point(1), Point(2)},
                .fExposureTime = 400,
                .fDelaySinceExposure = 100,
                .fDelaySinceLastTrigger = delay};
    }
    int32_t Combine() { return m_Scanner.Combine(m_ArmInfo, m_Position.get(), &m_Header, m_Lines.data()); }
    std::vector<uint32_t> MoverTriggers()
    {
        std::vector<uint32_t> triggers;
        const uint32_t count = m_Scanner.GetNbMoverFrames();
        for (uint32_t i = 0; i < count; ++i) triggers.push_back(m_MoverCopies[i]);
        return triggers;
    }

    cScriptedKinematics m_Kinematics;
    uint32_t m_ArmInfo[2] = {};
    std::unique_ptr<sScannerPositionRecord> m_Position;
    sScannerDataHeader m_Header{};
    std::vector<sScannerLine> m_Lines;
    std::vector<uint32_t> m_MoverCopies;
};

TEST(InterpolationRatioTest, TowardsTheFrameAfterOrBeforeTheTrigger)
{
    // The ratio is the distance between half the exposure and the time since exposure, divided by
    // the time since the trigger. 400 and 100 give (200 - 100) / 5000 = 0.02 towards the next
    // frame; 400 and 300 give the same size towards the previous one. A distance of zero counts as
    // not towards the next. The ratio is not capped: 200 / 100 gives 2.
    const struct {
        float exposure, sinceExposure, sinceTrigger;
        float ratio;
        bool next;
    } cases[] = {
        {400, 100, 5000, 0.02f, true}, {400, 300, 5000, 0.02f, false}, {400, 200, 5000, 0.0f, false},
        {0, 0, 5000, 0.0f, false},     {400, 0, 100, 2.0f, true},
    };
    for (const auto& c : cases) {
        const sInterpolationRatio r = InterpolationRatio(c.exposure, c.sinceExposure, c.sinceTrigger);
        EXPECT_FLOAT_EQ(r.fRatio, c.ratio) << c.sinceExposure;
        EXPECT_EQ(r.bTowardsNext, c.next) << c.sinceExposure;
    }
}

TEST_F(FrameCombinationTest, DelayToleranceAt200Hz)
{
    // At a period of 5000 the tolerance is 500 either way with the limits included: 4500 and 5500
    // pass, 4400 and 5600 do not. Trigger 1 passes even with 9000, so its delay is not held
    // against the period.
    const struct {
        int32_t trigger;
        float delay;
        int32_t result;
    } cases[] = {
        {11, 5400, COMBINE_STRIPE},  {11, 4500, COMBINE_STRIPE},  {11, 5500, COMBINE_STRIPE},
        {11, 5600, COMBINE_NOTHING}, {11, 4400, COMBINE_NOTHING}, {1, 9000, COMBINE_STRIPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        m_Scanner.FlushMoverFrames();
        m_Scanner.FlushScannerFrames();
        m_Scanner.m_CombinationStatistics.Reset();
        // The trigger needs a mover frame on each side: MatchingTable shows that a missing
        // successor, or a trigger that is itself the oldest frame, gives COMBINE_WAIT.
        for (int32_t index : {c.trigger - 1, c.trigger, c.trigger + 1})
            PushMover(static_cast<uint32_t>(index));
        Scanner({Frame(c.trigger, c.delay)});
        EXPECT_EQ(Combine(), c.result);
        // A frame outside the tolerance is dropped: the call goes on to an empty queue.
        EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedScanLines,
                  c.result == COMBINE_NOTHING ? 1u : 0u);
    }
}

TEST_F(FrameCombinationTest, MatchingTable)
{
    // In the first case frame 10 leaves the queue while 11 and 12 stay, because the next trigger
    // may still need them. A trigger newer than all mover frames waits and loses nothing, since
    // its frame can still arrive; one older than all of them can no longer be matched and is
    // dropped.
    const struct {
        const char* name;
        std::vector<uint32_t> movers;
        int32_t trigger;
        int32_t result;
        uint32_t moversLeft;
        uint32_t scannerFramesLeft;
        uint32_t dropped;
    } cases[] = {
        {"trigger between its neighbours", {10, 11, 12}, 11, COMBINE_STRIPE, 2, 0, 0},
        {"no frame after the trigger yet", {10, 11}, 11, COMBINE_WAIT, 2, 1, 0},
        {"scanner frame older than every mover frame", {10, 11}, 9, COMBINE_NOTHING, 2, 0, 1},
        {"no mover frame of the trigger yet", {8, 9}, 11, COMBINE_WAIT, 2, 1, 0},
        {"trigger is the oldest mover frame", {11, 12}, 11, COMBINE_WAIT, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one scanner, so leftover frames and counts would shift the next case's
        // numbers.
        m_Scanner.FlushMoverFrames();
        m_Scanner.FlushScannerFrames();
        m_Scanner.m_CombinationStatistics.Reset();
        for (uint32_t index : c.movers) PushMover(index);
        Scanner({Frame(c.trigger)});
        EXPECT_EQ(Combine(), c.result);
        EXPECT_EQ(m_Scanner.GetNbMoverFrames(), c.moversLeft);
        EXPECT_EQ(m_Scanner.GetNbScannerFrames(), c.scannerFramesLeft);
        EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedScanLines, c.dropped);
    }
}

TEST_F(FrameCombinationTest, MoverFramesDroppedWhileMatchingAreCounted)
{
    // The single call drops scanner frame 9 and goes on to pair frame 11. Mover frame 10 also
    // leaves the queue on the way, but as the ordinary predecessor of 11 it is not in the dropped
    // count, which stays at 2.
    for (uint32_t index : {3, 4, 10, 11, 12}) PushMover(index);
    Scanner({Frame(9), Frame(11)});
    EXPECT_EQ(Combine(), COMBINE_STRIPE);
    // Frame 9 met mover frame 10 first: frames 3 and 4 went with it.
    EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedScanLines, 1u);
    EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedMoverFrames, 2u);
}

TEST_F(FrameCombinationTest, InterpolatedStripeIsWrittenIntoTheMoversRecord)
{
    for (uint32_t index : {10, 11, 12}) PushMover(index);
    Scanner({Frame(11)});
    ASSERT_EQ(Combine(), COMBINE_STRIPE);
    // These fields tell a reader of the record how the stripe was made: the interpolated case has
    // 3 arm blocks and kind 3, the master case further down 1 block and kind 2.
    EXPECT_EQ(m_Position->ArmBlockCount, 3);
    EXPECT_EQ(m_Position->PoseCount, 2);
    EXPECT_EQ(m_Position->SData.CombinationKind, 3);
    EXPECT_FLOAT_EQ(m_Position->SData.InterpolationRatio, 0.02f);
    EXPECT_EQ(m_Position->Flags & kPositionHasScannerPose, kPositionHasScannerPose);
    // Pose 0 of the trigger (11), pose 1 of the frame after it (12), the current
    // pose 2 % of the way.
    EXPECT_EQ(m_Position->Poses[0].Translation[0], 11.0);
    EXPECT_EQ(m_Position->Poses[1].Translation[0], 12.0);
    EXPECT_EQ(m_Position->Poses[1].TimeStamp, 120u);
    EXPECT_NEAR(m_Position->CurrentPose.Translation[0], 11.02, 1e-6);
    EXPECT_EQ(m_Position->CurrentPose.Valid, 1);
    EXPECT_EQ(m_Position->CurrentPose.KinematicState2[0], 2);
    EXPECT_NEAR(m_Position->ProbeFrame[0], 11.02, 1e-6);
    EXPECT_EQ(m_Header.dwLineCount, 2u);
    // The second point, x = 2, is carried by the interpolated pose at 11 + 0.02 * (12 - 11) =
    // 11.02 and ends at 13.02. The mean checked next moves the same way, from 1.5 to 12.52.
    EXPECT_NEAR(double{m_Lines[1].dXYZ[0]}, 2 + 11.02, 1e-6);
    EXPECT_NEAR(m_Header.dFrameValues[0], 1.5 + 11.02, 1e-6);
    EXPECT_EQ(m_Header.fExposureTime, 400.0f);
    // Only the poses of triggers 11 and 12 are solved; the current pose is interpolated from them
    // without a third solve.
    EXPECT_EQ(m_Kinematics.nPosesSolved, 2);
}

TEST_F(FrameCombinationTest, StripeWithoutValidLinesHasZeroMeans)
{
    for (uint32_t index : {10, 11, 12}) PushMover(index);
    sScriptedFrame frame = Frame(11);
    frame.points = {Point(1, 0), Point(2, 0)};
    Scanner({frame});
    ASSERT_EQ(Combine(), COMBINE_STRIPE);
    EXPECT_EQ(m_Header.dwValidLineCount, 0u);
    // With no valid line the mean would be 0 / 0. The comparison with 0.0 also fails for NaN, so
    // an unguarded division would show here.
    for (double mean : m_Header.dFrameValues) EXPECT_EQ(mean, 0.0);
}

TEST_F(FrameCombinationTest, EveryLineOfALongStripeIsCarriedIntoMoverCoordinates)
{
    // A camera's full line, invalid lines among it: each line is carried by the
    // current pose exactly once, whatever its place.
    for (uint32_t index : {10, 11, 12}) PushMover(index);
    sScriptedFrame frame = Frame(11);
    frame.points.clear();
    // Points 3, 10, 17 and so on are invalid, 143 of the 1000, spread so that valid and invalid
    // lines alternate along the whole stripe.
    for (int i = 0; i < 1000; ++i) frame.points.push_back(Point(i, i % 7 == 3 ? 0 : 1));
    Scanner({frame});
    ASSERT_EQ(Combine(), COMBINE_STRIPE);
    const uint32_t count = m_Header.dwLineCount;
    ASSERT_GT(count, 600u);
    // The number of lines is not fixed here, only that they are spread evenly from x = 0 to 999.
    // With 1000 lines the step would be 1, and line k would lie at k + 11.02. A line carried twice
    // would be off by another 11.02, a line left out by as much the other way.
    const double step = 999.0 / (count - 1);
    for (uint32_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NEAR(double{m_Lines[k].dXYZ[0]}, k * step + 11.02, 1e-6);
    }
}

TEST_F(FrameCombinationTest, AnUpScaledStripeReachesTheRecordWholeOrCapped)
{
    // Factor 4 fits the record's lines; factor 10 does not (9,991 lines) and goes
    // through the frame, capped at the record's room.
    const struct {
        // 1000 points have 999 gaps, so factor 4 gives 999 * 4 + 1 = 3997 lines and factor 10
        // gives 9991, which is cut to kMaxScannerLines.
        int32_t factor;
        uint32_t lines;
    } cases[] = {{4, 3997}, {10, kMaxScannerLines}};
    uint32_t trigger = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        m_Settings.GetScanner().iInterpolationUpScaling = c.factor;
        for (uint32_t index : {trigger - 1, trigger, trigger + 1}) PushMover(index);
        sScriptedFrame frame = Frame(static_cast<int32_t>(trigger));
        frame.points.clear();
        for (int i = 0; i < 1000; ++i) frame.points.push_back(Point(i));
        Scanner({frame});
        ASSERT_EQ(Combine(), COMBINE_STRIPE);
        ASSERT_EQ(m_Header.dwLineCount, c.lines);
        EXPECT_EQ(m_Header.dwValidLineCount, c.lines);
        for (uint32_t k = 0; k < c.lines; ++k) {
            SCOPED_TRACE(k);
            ASSERT_NEAR(double{m_Lines[k].dXYZ[0]}, static_cast<double>(k) / c.factor + trigger + 0.02, 1e-6);
            ASSERT_EQ(m_Lines[k].nValid, 1);
        }
        // The jump keeps the next case's mover frames (20, 21, 22) newer than 11 and 12, which are
        // still queued.
        trigger += 10;
    }
}

TEST_F(FrameCombinationTest, FailedSolveRaisesAndTheStripeIsLost)
{
    for (uint32_t index : {10, 11, 12}) PushMover(index);
    Scanner({Frame(11)});
    m_Kinematics.solveResult = 0x25145E00;
    EXPECT_THROW(Combine(), cRaisedError);
    // The scanner frame has already left the queue when the solve fails, so calling again does not
    // retry it.
    EXPECT_EQ(m_Scanner.GetNbScannerFrames(), 0u);
    m_Scanner.m_lTriggerMode = TRIGGER_MODE_SLAVE_SYNCHRONOUS;
    // The synchronous mode raises as well, even though no scanner frame is queued any more.
    EXPECT_THROW(Combine(), cRaisedError);
}

TEST_F(FrameCombinationTest, MasterTakesTheTriggersFrameAndDropsFramesOfSeveralTriggers)
{
    m_Scanner.m_lTriggerMode = TRIGGER_MODE_MASTER;
    for (uint32_t index : {10, 11}) PushMover(index);
    Scanner({Frame(10)});
    ASSERT_EQ(Combine(), COMBINE_STRIPE);
    EXPECT_EQ(m_Position->ArmBlockCount, 1);
    EXPECT_EQ(m_Position->SData.CombinationKind, 2);
    // The master mode uses the trigger's own pose without interpolation, so the timing of the
    // scanner frame has no influence: x = 1 ends at exactly 1 + 10 = 11.
    EXPECT_EQ(m_Position->SData.InterpolationRatio, 0.0f);
    EXPECT_EQ(m_Position->CurrentPose.Translation[0], 10.0);
    EXPECT_NEAR(double{m_Lines[0].dXYZ[0]}, 11.0, 1e-9);
    // Unlike the interpolating mode, which keeps the trigger's mover frame for the next pair, the
    // master mode uses it up, so only frame 11 is left.
    EXPECT_EQ(m_Scanner.GetNbMoverFrames(), 1u);

    // Two trigger entries: dropped whatever the mover frames say.
    PushMover(12);
    sScannerFrame two = ScannerFrame(11, 2);
    two.NbTriggers = 2;
    two.TriggerNumber[1] = 12;
    // PushFrame is called directly, without the fetch that Scanner goes through, so the test
    // counts the offered frame itself.
    ++m_Scanner.m_dwFramesOffered;
    ASSERT_EQ(m_Scanner.PushFrame(&two), 0u);
    EXPECT_EQ(Combine(), COMBINE_NOTHING);
    EXPECT_EQ(m_Scanner.m_CombinationStatistics.NbDroppedScanLines, 1u);
    EXPECT_NE(m_Log.Text().find("Warn|Several triggers found inside a scanner frame"), std::string::npos);

    // No mover frame of the trigger: the useless mover frames go, the frame waits.
    Scanner({Frame(20)});
    // The master mode reports nothing here, not COMBINE_WAIT, although the scanner frame stays
    // queued. Callers cannot take COMBINE_NOTHING as a sign of an empty queue.
    EXPECT_EQ(Combine(), COMBINE_NOTHING);
    EXPECT_EQ(m_Scanner.GetNbMoverFrames(), 0u);
    EXPECT_EQ(m_Scanner.GetNbScannerFrames(), 1u);
}

TEST_F(FrameCombinationTest, CombinationIsCountedInTheStatistics)
{
    for (uint32_t index : {4, 5, 6, 7}) PushMover(index);
    sScriptedFrame empty = Frame(6);
    // The frame still holds one point, but an invalid one: a scan line counts as empty when it has
    // no valid point.
    empty.points = {Point(0, 0)};
    Scanner({Frame(5), empty});
    // The first call pairs trigger 5 and leaves mover frames 5, 6 and 7 queued, so trigger 6 has
    // both its neighbours in the second call. The third finds no scanner frame and returns 0.
    EXPECT_EQ(m_Scanner.CombineWithStatistics(m_ArmInfo, m_Position.get(), &m_Header, m_Lines.data()), 1);
    EXPECT_EQ(m_Scanner.CombineWithStatistics(m_ArmInfo, m_Position.get(), &m_Header, m_Lines.data()), 1);
    EXPECT_EQ(m_Scanner.CombineWithStatistics(m_ArmInfo, m_Position.get(), &m_Header, m_Lines.data()), 0);
    const cCombinationStatistics& statistics = m_Scanner.m_CombinationStatistics;
    EXPECT_EQ(statistics.OverallNbScanLines, 2u);
    EXPECT_EQ(statistics.NbNonEmptyScanLines, 1u);
    EXPECT_EQ(statistics.NbEmptyScanLines, 1u);
    EXPECT_EQ(statistics.NbPoints, 2u);
    // The call that found nothing is counted here too, so this is the number of calls and not of
    // stripes.
    EXPECT_EQ(statistics.m_Combination.GetCount(), 3u);
}

TEST_F(FrameCombinationTest, PairedFramesAreTracedAtTheirMethodsLevels)
{
    const std::string scannerLine =
        "SCANNER;index=0;TriggerNumber=11;DelaySinceLastTrigger=5000.000;DelaySinceExposure=100.000;"
        "ExposureTime=400.000;NbPoints=2;NbValidPoints=2";
    const std::string armLine = "\tCombArm\tTriggerIndex\t11\tTimeStamp\t110\tTimeSinceLastTrigger\t0";
    // The other level is set to mislead in each case: the asynchronous mode follows the service
    // level (30 traces, 20 does not, even with the scanner at 40), and the master mode follows the
    // scanner's own level (20 traces, 10 does not, even with the service at 40).
    const struct {
        int32_t triggerMode, serviceLevel, scannerLevel;
        const char* scannerLabel;  // null: nothing traced
    } cases[] = {
        {TRIGGER_MODE_SLAVE_ASYNCHRONOUS, 30, 0, "CombSR"},
        {TRIGGER_MODE_SLAVE_ASYNCHRONOUS, 20, 40, nullptr},
        {TRIGGER_MODE_MASTER, 0, 20, "CombScanner"},
        {TRIGGER_MODE_MASTER, 40, 10, nullptr},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a trace left by an earlier case cannot satisfy the
        // search.
        const testsupport::GlobalLogCapture log;
        m_Scanner.m_lTriggerMode = c.triggerMode;
        m_ServiceLevel.SetLoggingLevel(c.serviceLevel);
        m_Scanner.SetLoggingLevel(c.scannerLevel);
        for (uint32_t index : {10, 11, 12}) PushMover(index);
        Scanner({Frame(11)});
        ASSERT_EQ(Combine(), COMBINE_STRIPE) << c.triggerMode;
        const std::string text = log.Text();
        const bool traced = c.scannerLabel != nullptr;
        std::string expected = scannerLine;
        // Swaps the seven characters of "SCANNER" for the label, which is the only part of the
        // line that differs between the two modes.
        expected.replace(0, 7, traced ? c.scannerLabel : "Comb");
        EXPECT_EQ(text.find(expected) != std::string::npos, traced) << c.triggerMode << ' ' << text;
        EXPECT_EQ(text.find(armLine) != std::string::npos, traced) << c.triggerMode << ' ' << text;
        // The next case pushes 10, 11 and 12 again; frames left over from this one would stand
        // before them with the same numbers.
        m_Scanner.FlushMoverFrames();
    }
}

}  // namespace
