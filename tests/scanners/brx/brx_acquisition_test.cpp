/*
 * Drives the scanner driver from latches to finished stripes against a simulated sensor.
 * GetScannerStripes turns latches into scanner frames, and Combine joins a queued frame with the
 * mover frames of the same trigger numbers. Some tests add latches and look at the frames, others
 * push both kinds of frame by hand, and the continuous capture runs the two halves together.
 * InitDriver has to come before the driver is used; frames are then fetched after StartMode, or
 * combined after m_bCameraStarted is set directly.
 */
#include <cmath>
#include <memory>

#include "tests/scanners/brx/brx_fixture.h"

namespace {

// Adds frame builders and the output buffers of Combine to the common fixture. The buffers are
// reused, so a test must look at one stripe before it combines the next.
class BrxAcquisitionTest : public BrxTest {
protected:
    // A mover frame of an arm with its pose in an extra pose (rotation R, no shift).
    static sMoverFrame ArmFrame(uint32_t trigger, const double (&rotation)[9])
    {
        sMoverFrame frame = cScriptedScanner::MoverFrame(trigger, trigger * 10);
        frame.HasExtraPose = 1;
        // The array reference in the signature admits only nine doubles, so a shorter array cannot
        // be passed by mistake.
        std::memcpy(frame.ExtraRotation, rotation, sizeof(frame.ExtraRotation));
        return frame;
    }
    // A frame that carries its own pose.
    static sMoverFrame PoseFrame(uint32_t trigger, const double (&rotation)[9],
                                 const double (&translation)[3])
    {
        sMoverFrame frame = cScriptedScanner::MoverFrame(trigger, trigger * 10);
        frame.MoverInputType = MOVER_INPUT_POSE;
        std::memcpy(frame.PoseRotation, rotation, sizeof(frame.PoseRotation));
        std::memcpy(frame.PoseTranslation, translation, sizeof(frame.PoseTranslation));
        return frame;
    }
    // A failed assertion here leaves only this helper, not the test that called it; the same holds
    // for Offer.
    void Push(const sMoverFrame& frame) { ASSERT_EQ(m_Driver.PushMoverFrame(&frame), 0u); }
    // A scanner frame of two valid points over these triggers.
    void Offer(std::initializer_list<int32_t> triggers)
    {
        sScannerFrame frame;
        frame.NbPoints = frame.NbValidPoints = 2;
        // The braces zero both points, so all but the valid flag is 0. The array is not freed
        // here: it goes to the driver with the frame.
        frame.pPoints = new sScannerLine[2]{};
        frame.pPoints[0].nValid = frame.pPoints[1].nValid = 1;
        for (int32_t trigger : triggers) frame.TriggerNumber[frame.NbTriggers++] = trigger;
        ASSERT_EQ(m_Driver.PushFrame(&frame), 0u);
    }
    int32_t Combine() { return m_Driver.Combine(m_ArmInfo, m_pPosition.get(), &m_Header, m_Lines.data()); }

    uint32_t m_ArmInfo[4] = {};
    std::unique_ptr<sScannerPositionRecord> m_pPosition = std::make_unique<sScannerPositionRecord>();
    sScannerDataHeader m_Header{};
    // Combine gets a bare pointer without a length, so the buffer has room for the largest number
    // of lines.
    std::vector<sScannerLine> m_Lines = std::vector<sScannerLine>(kMaxScannerLines);
};

TEST_F(BrxAcquisitionTest, StripeTriggerNumbersFollowTheLatchesPerStripeTheStepAndTheLineFilter)
{
    // Windows of four latches that move on by two start at 1, 3, 5, 7 and 9 within twelve latches.
    // With the filter every other one is kept, which leaves three frames, the third over 9 to 12.
    SetLatchesPerStripe(4, 2);
    InitDriver();
    ASSERT_EQ(m_Driver.SetCurrentFilterValue(1, 1), 0u);
    Profile().bGiveProbeMatrixToAddLatchPoint = false;
    ASSERT_EQ(m_Driver.StartMode(SCANNER_MODE_CAPTURE), 0u);
    m_Sensor.AddLatches(12);
    ASSERT_EQ(m_Driver.GetScannerStripes(false), 0u);
    std::vector<sScannerFrame> frames = TakeFrames();
    ASSERT_EQ(frames.size(), 3u);
    const sScannerFrame& third = frames[2];
    ASSERT_EQ(third.NbTriggers, 4u);
    EXPECT_EQ(std::vector<int32_t>(third.TriggerNumber, third.TriggerNumber + 4),
              (std::vector<int32_t>{9, 10, 11, 12}));
    EXPECT_EQ(m_Driver.m_lLastTriggerNumber, 12);
    FreeFrames(frames);
}

TEST_F(BrxAcquisitionTest, FramePointsAreNarrowedToSinglePrecision)
{
    InitDriver();
    Profile().bGiveProbeMatrixToAddLatchPoint = false;
    m_Sensor.dLineHalfWidth = 0.1;
    ASSERT_EQ(m_Driver.StartMode(SCANNER_MODE_CAPTURE), 0u);
    m_Sensor.AddLatches(2);
    ASSERT_EQ(m_Driver.GetScannerStripes(false), 0u);
    std::vector<sScannerFrame> frames = TakeFrames();
    ASSERT_EQ(frames.size(), 1u);
    const double x = frames[0].pPoints[frames[0].NbPoints - 1].dXYZ[0];  // the line is packed
    // The field is a double, but its value went through a float: 0.1f widened is about
    // 0.1000000015, so an exact comparison with 0.1 would fail.
    EXPECT_EQ(x, static_cast<double>(0.1f));
    FreeFrames(frames);
}

TEST_F(BrxAcquisitionTest, LatchMatricesGoToTheKitTransposedOrAsIdentity)
{
    InitDriver();
    Profile().bGiveProbeMatrixToAddLatchPoint = true;
    ASSERT_EQ(m_Driver.StartMode(SCANNER_MODE_CAPTURE), 0u);
    // Not a real rotation: nine different values show where each element ends up, which a
    // symmetric matrix would hide.
    const double rotation[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double translation[3] = {10, 11, 12};
    Push(PoseFrame(1, rotation, translation));
    Push(PoseFrame(3, rotation, translation));  // 2 is missing
    sMoverFrame invalid = PoseFrame(4, rotation, translation);
    // A zero here makes the frame count as invalid, so latch 4 gets the identity although its
    // mover frame exists.
    invalid.ArmPosition[0] = 0;
    Push(invalid);
    m_Sensor.AddLatches(5);
    ASSERT_EQ(m_Driver.GetScannerStripes(false), 0u);
    // Latch 5 has no mover frame yet: it waits for a later call.
    EXPECT_EQ(m_Driver.m_lLatchesAdded, 4);
    // The columns of the rotation come first, 1 4 7 and so on, followed by the unchanged
    // translation.
    const std::array<double, 12> transposed = {1, 4, 7, 2, 5, 8, 3, 6, 9, 10, 11, 12};
    const std::array<double, 12> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(m_Sensor.latchMatrices.size(), 4u);
    EXPECT_EQ(m_Sensor.latchMatrices[0], transposed);
    EXPECT_EQ(m_Sensor.latchMatrices[1], identity);
    EXPECT_EQ(m_Sensor.latchMatrices[2], transposed);
    EXPECT_EQ(m_Sensor.latchMatrices[3], identity);
    // Once its mover frame is there, the waiting latch is added by the next call, without a new
    // latch from the sensor.
    Push(PoseFrame(5, rotation, translation));
    ASSERT_EQ(m_Driver.GetScannerStripes(false), 0u);
    EXPECT_EQ(m_Driver.m_lLatchesAdded, 5);
}

TEST_F(BrxAcquisitionTest, ALatchStillBusyAfterFiftyTriesIsKeptForTheNextCall)
{
    InitDriver();
    Profile().bGiveProbeMatrixToAddLatchPoint = false;
    ASSERT_EQ(m_Driver.StartMode(SCANNER_MODE_CAPTURE), 0u);
    // Fifty busy answers use up exactly the tries of one call. That call still returns 0, and the
    // next one finds the kit ready and adds both latches.
    m_Sensor.InjectCode("AddLatchPoint", brxkit::kCodeBusy, 50);
    m_Sensor.AddLatches(2);
    ASSERT_EQ(m_Driver.GetScannerStripes(false), 0u);
    EXPECT_EQ(m_Driver.m_lLatchesAdded, 0);
    // The round stopped at that latch: the next one was not tried.
    EXPECT_EQ(m_Sensor.calls["AddLatchPoint"], 50);
    ASSERT_EQ(m_Driver.GetScannerStripes(false), 0u);
    EXPECT_EQ(m_Driver.m_lLatchesAdded, 2);
    EXPECT_EQ(m_Sensor.latchMatrices.size(), 2u);
}

TEST_F(BrxAcquisitionTest, StepModesGiveOneOrTwoStripesPerCall)
{
    InitDriver();
    for (const int32_t mode : {1, 2}) {
        Profile().iAcquisitionMode = mode;
        ASSERT_EQ(m_Driver.StartMode(SCANNER_MODE_CAPTURE), 0u);
        // Set after StartMode and still in time, because the sensor hands out these latches only
        // when GetScannerStripes begins the acquisition.
        m_Sensor.lLatchesAtStart = mode;
        ASSERT_EQ(m_Driver.GetScannerStripes(false), 0u);
        std::vector<sScannerFrame> frames = TakeFrames();
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(mode));
        EXPECT_EQ(frames.back().TriggerNumber[0], mode);
        EXPECT_EQ(frames.back().NbTriggers, 1u);
        // One more trigger number is used up when the acquisition ends.
        EXPECT_EQ(m_Driver.m_lLastTriggerNumber, mode + 1);
        EXPECT_FALSE(m_Sensor.bAcquiring);
        FreeFrames(frames);
        ASSERT_EQ(m_Driver.StopMode(), 0u);
    }
}

TEST_F(BrxAcquisitionTest, AStepWithoutAStripeForASecondFailsWithTimeOut)
{
    InitDriver();
    Profile().iAcquisitionMode = 1;
    ASSERT_EQ(m_Driver.StartMode(SCANNER_MODE_CAPTURE), 0u);
    const uint32_t start = m_Clock.TickCount();
    EXPECT_EQ(m_Driver.GetScannerStripes(false), ORX_ERROR_UNKNOWN);
    // The unsigned difference stays right even if the tick count wraps to 0 during the wait.
    EXPECT_GE(m_Clock.TickCount() - start, CBRX::kStepTimeOutMs);
    EXPECT_TRUE(Logged("Time-out"));
    ASSERT_EQ(m_Box.notices.size(), 1u);
    EXPECT_EQ(m_Box.notices[0], "Time-out");
}

TEST_F(BrxAcquisitionTest, AFrameWithAMissingMoverFrameIsDroppedAndCounted)
{
    InitDriver();
    // Takes the place of StartMode, so that Combine works on the frames pushed by hand.
    m_Driver.m_bCameraStarted = true;
    Offer({10, 11, 12});
    // Frame 13 is newer than the missing 12, so 12 can no longer be expected. The scanner frame is
    // dropped at once instead of waiting.
    for (const uint32_t trigger : {10u, 11u, 13u}) Push(cScriptedScanner::MoverFrame(trigger, trigger));
    EXPECT_EQ(Combine(), COMBINE_NOTHING);
    EXPECT_EQ(m_Driver.m_CombinationStatistics.NbDroppedScanLines, 1u);
    EXPECT_EQ(m_Driver.GetNbScannerFrames(), 0u);
}

TEST_F(BrxAcquisitionTest, AFrameWaitsForItsLastMoverFrames)
{
    InitDriver();
    m_Driver.m_bCameraStarted = true;
    Offer({10, 11, 12});
    for (const uint32_t trigger : {10u, 11u}) Push(cScriptedScanner::MoverFrame(trigger, trigger));
    // Nothing newer than 12 has arrived, so it may still come: both queues keep what they hold.
    EXPECT_EQ(Combine(), COMBINE_WAIT);
    EXPECT_EQ(m_Driver.GetNbScannerFrames(), 1u);
    EXPECT_EQ(m_Driver.GetNbMoverFrames(), 2u);
}

TEST_F(BrxAcquisitionTest, OlderMoverFramesAloneAreFlushed)
{
    InitDriver();
    m_Driver.m_bCameraStarted = true;
    Offer({10, 11, 12});
    // Both mover frames are older than trigger 10 and can serve no queued frame. They go, while
    // the scanner frame stays and does not count as dropped.
    for (const uint32_t trigger : {4u, 5u}) Push(cScriptedScanner::MoverFrame(trigger, trigger));
    EXPECT_EQ(Combine(), COMBINE_NOTHING);
    EXPECT_EQ(m_Driver.GetNbMoverFrames(), 0u);
    EXPECT_EQ(m_Driver.GetNbScannerFrames(), 1u);
    EXPECT_EQ(m_Driver.m_CombinationStatistics.NbDroppedScanLines, 0u);
}

TEST_F(BrxAcquisitionTest, AContinuousCaptureGivesPointsOnTheSurface)
{
    InitDriver();
    Profile().bGiveProbeMatrixToAddLatchPoint = true;
    // A tilted plane, seen by a sensor turned 20 degrees about x.
    const double norm = std::sqrt(0.1 * 0.1 + 0.2 * 0.2 + 1.0);
    // The normal must have length 1, or the distances checked below would be scaled by about
    // 1.025.
    m_Sensor.surface = sSimulatedSurface::Plane({0.1 / norm, 0.2 / norm, 1 / norm}, -120);
    const double a = 20 * 3.14159265358979 / 180;
    const double rotation[9] = {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
    ASSERT_EQ(m_Driver.StartMode(SCANNER_MODE_CAPTURE), 0u);
    for (uint32_t trigger = 1; trigger <= 6; ++trigger) Push(ArmFrame(trigger, rotation));
    m_Sensor.AddLatches(6);
    ASSERT_EQ(m_Driver.GetScannerStripes(false), 0u);
    // A stripe takes two neighbouring latches and moves on by one: 1-2, 2-3, up to 5-6, so six
    // latches give five frames.
    ASSERT_EQ(m_Driver.GetNbScannerFrames(), 5u);
    int stripes = 0;
    while (Combine() == COMBINE_STRIPE) {
        ++stripes;
        // Without a valid line the loop below would skip everything and pass without checking a
        // point.
        ASSERT_GT(m_Header.dwValidLineCount, 0u);
        // Runs over all lines, not just the count of valid ones, because invalid lines may lie
        // between them.
        for (uint32_t i = 0; i < m_Header.dwLineCount; ++i) {
            const sScannerLine& line = m_Lines[i];
            if (line.nValid == 0) continue;
            EXPECT_NEAR(m_Sensor.surface.Distance({line.dIJK[0], line.dIJK[1], line.dIJK[2]}), 0, 0.01)
                << stripes << " " << i;
        }
        EXPECT_EQ(m_pPosition->ExtraPose.bPresent, 1);
        // One block for each of the two triggers of the stripe.
        EXPECT_EQ(m_pPosition->ArmBlockCount, 2);
    }
    EXPECT_EQ(stripes, 5);
    EXPECT_GT(m_Kinematics.nExtraPoses, 0);
}

}  // namespace

namespace {

TEST_F(BrxAcquisitionTest, TheKinematicModelFollowsTheProbeFaceOfTheMoverFrames)
{
    InitDriver();
    m_Driver.m_bCameraStarted = true;
    for (const int32_t first : {1, 3}) Offer({first, first + 1});
    for (uint32_t trigger = 1; trigger <= 4; ++trigger) {
        sMoverFrame frame = cScriptedScanner::MoverFrame(trigger, trigger);
        frame.ProbeFaceId = 7;
        // A different value for each trigger shows which mover frame the record takes its face
        // data from: 71 below is that of the stripe's first trigger.
        frame.FaceData[0] = 70 + trigger;
        Push(frame);
    }
    ASSERT_EQ(Combine(), COMBINE_STRIPE);
    EXPECT_EQ(m_Kinematics.selectedProbe, 7u);
    EXPECT_EQ(m_Kinematics.nProbeModelInits, 1);
    EXPECT_EQ(m_pPosition->ProbeFaceId, 7);
    EXPECT_EQ(m_pPosition->FaceData[0], 71u);
    ASSERT_EQ(Combine(), COMBINE_STRIPE);
    // The second stripe has the same face, so the probe is not selected again.
    EXPECT_EQ(m_Kinematics.nProbeSelections, 1);
}

// The stripe is lost when the model fails after the frame left its queue, but its
// points are freed (the sanitizer run's leak check sees a path that keeps them).
TEST_F(BrxAcquisitionTest, AStripeWhoseComputationFailsFreesItsPoints)
{
    InitDriver();
    m_Driver.m_bCameraStarted = true;
    Offer({1, 2});
    for (uint32_t trigger = 1; trigger <= 2; ++trigger) Push(cScriptedScanner::MoverFrame(trigger, trigger));
    m_Kinematics.solveResult = ORX_ERROR_UNKNOWN;
    // The frame has already left the queue when the model fails, so the queue is empty afterwards
    // and the stripe is not tried again.
    EXPECT_ANY_THROW(Combine());
    EXPECT_EQ(m_Driver.GetNbScannerFrames(), 0u);
    m_Kinematics.solveResult = 0;
    // A fresh pair of triggers shows that the driver goes on combining after the exception.
    Offer({3, 4});
    for (uint32_t trigger = 3; trigger <= 4; ++trigger) Push(cScriptedScanner::MoverFrame(trigger, trigger));
    EXPECT_EQ(Combine(), COMBINE_STRIPE);
}

TEST_F(BrxAcquisitionTest, AFrameOverTwoProbeFacesIsDropped)
{
    InitDriver();
    m_Driver.m_bCameraStarted = true;
    Offer({1, 2});
    for (uint32_t trigger = 1; trigger <= 2; ++trigger) {
        sMoverFrame frame = cScriptedScanner::MoverFrame(trigger, trigger);
        // Trigger 1 gets face 1 and trigger 2 face 2, so no single probe model fits the whole
        // stripe. It is dropped before any probe is selected.
        frame.ProbeFaceId = static_cast<int32_t>(trigger);
        Push(frame);
    }
    EXPECT_EQ(Combine(), COMBINE_NOTHING);
    EXPECT_EQ(m_Driver.m_CombinationStatistics.NbDroppedScanLines, 1u);
    EXPECT_EQ(m_Kinematics.nProbeSelections, 0);
}

}  // namespace

namespace {

TEST_F(BrxAcquisitionTest, EndOfAcquisitionClosesTheLatchesAndToleratesAClosedSequence)
{
    InitDriver();
    Profile().bGiveProbeMatrixToAddLatchPoint = false;
    ASSERT_EQ(m_Driver.StartMode(SCANNER_MODE_CAPTURE), 0u);
    EXPECT_EQ(m_Driver.GetScannerStripes(true), 0u);
    // The sequence is closed already: the kit answers 23, which is only logged.
    EXPECT_EQ(m_Driver.GetScannerStripes(true), 0u);
    EXPECT_TRUE(Logged("m_pBRXKit->EndLatchPoint -> 23 ("));
    // Unlike the 23 for a closed sequence, a communication failure is passed on to the caller as
    // an error.
    m_Sensor.InjectCode("EndLatchPoint", brxkit::kCodeCommunication);
    EXPECT_EQ(m_Driver.GetScannerStripes(true), 0x25145E49u);
}

TEST_F(BrxAcquisitionTest, AFailedReleaseOfTheStripesIsShownToTheOperator)
{
    InitDriver();
    m_Sensor.InjectCode("DeleteStripeData", brxkit::kCodeSensor);
    EXPECT_EQ(m_Driver.ReleaseStripeData(), 0x25145E49u);
    ASSERT_EQ(m_Box.notices.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the notice and leaves the text after the bracket open.
    EXPECT_EQ(m_Box.notices[0].rfind("m_pBRXKit->DeleteStripeData -> 41 (", 0), 0u) << m_Box.notices[0];
}

}  // namespace
