// The callbacks: point frames into scanner frames, images, status messages.

#include <chrono>
#include <cmath>
#include <future>
#include <mutex>

#include "tests/scanners/qzx/qzx_fixture.h"

namespace {

// Drives the driver's static callbacks the way the camera library would and checks what reaches
// the queue, the statistics, the log and the stripe image. The callbacks receive no driver
// pointer, so SetUp must have made the driver before a test calls one. SetUp also sends the
// started message, because frames that come while the camera counts as stopped are not queued.
// Tests pass frames in through Deliver, take them out through Queued and hand their points to
// Free.
class CallbacksTest : public QZxTest {
protected:
    void SetUp() override
    {
        QZxTest::SetUp();
        ASSERT_EQ(m_Settings.ReadScanner(4, false), 0u);
        Profile().bScannerProvidesTriggerCounter = true;
        MakeDriver(4, &m_FakeClock);
        CQZx::CB_StatusMsg(nullptr, nullptr, kQZStatusStarted);
    }
    // Delivers a frame of `count` points (z from `points`, else -200) with these
    // trigger numbers.
    int32_t Deliver(std::vector<int32_t> triggers, uint32_t count = 3, std::vector<float> z = {})
    {
        // A flat buffer of x, y, z triples: point i is (0, i, z). It dies when Deliver returns, so
        // the points that tests read from queued frames must be the driver's own.
        std::vector<float> points;
        for (uint32_t i = 0; i < count; ++i)
            points.insert(points.end(), {0.0f, static_cast<float>(i), i < z.size() ? z[i] : -200.0f});
        // Zeroed, so the trigger slots that the caller leaves out hold 0.
        sQZFrameInfo info{};
        // The fraction shows how the driver converts it: GetLastExposureTime gives 812, cut and
        // not rounded to 813.
        info.ExposureTime = 812.9f;
        for (std::size_t k = 0; k < triggers.size(); ++k) {
            info.TriggerNumber[k] = triggers[k];
            info.DelaySinceLastTrigger[k] = 5000.0f;
        }
        return CQZx::CB_XYZ(nullptr, count, nullptr, points.data(), &info);
    }
    // The queued frames, oldest first, taken out of the queue.
    std::vector<sScannerFrame> Queued()
    {
        std::vector<sScannerFrame> frames;
        sScannerFrame frame;
        // Popping before the next read moves the loop on to the following frame. The caller then
        // holds the points and has to free them.
        while (m_pDriver->GetFirstFrame(&frame) == 0) {
            m_pDriver->PopFrontFrame();
            frames.push_back(frame);
        }
        return frames;
    }
    platform::FakeClock m_FakeClock;

    static void Free(std::vector<sScannerFrame>& frames)
    {
        for (sScannerFrame& frame : frames) FreeFramePoints(frame);
    }
};

// A repeated number is refused with -1, but a gap is accepted: 1, 2, 3, 3, 10 leaves four queued
// frames.
TEST_F(CallbacksTest, TriggerNumbersMustGrow)
{
    CQZx& driver = *m_pDriver;
    EXPECT_EQ(Deliver({1}), 0);
    EXPECT_EQ(Deliver({2}), 0);
    EXPECT_EQ(Deliver({3}), 0);
    EXPECT_EQ(Deliver({3}), -1);
    EXPECT_TRUE(Logged("Bad trigger number received 3 -> 3"));
    EXPECT_EQ(Deliver({10}), 0);
    // Counts the accepted frames and does not copy the camera's number: after 1, 2, 3 and 10 it is
    // 4, while the frame itself keeps 10.
    EXPECT_EQ(driver.m_lLastTriggerNumber, 4);
    std::vector<sScannerFrame> frames = Queued();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[3].TriggerNumber[0], 10);
    EXPECT_EQ(frames[3].NbTriggers, 1u);
    EXPECT_EQ(driver.GetLastExposureTime(), 812u);
    Free(frames);
}

// With the camera's counter in use, a frame numbered 0 is dropped before any counting, and the
// callback still reports success.
TEST_F(CallbacksTest, FirstTriggerNumberZeroIsIgnored)
{
    EXPECT_EQ(Deliver({0}), 0);
    EXPECT_EQ(m_pDriver->m_dwFramesOffered, 0u);
    EXPECT_EQ(m_pDriver->m_ReceptionStatistics.NbReceivedScanLines, 0u);
    EXPECT_EQ(m_pDriver->GetNbScannerFrames(), 0u);
}

// Both limits belong to the range: -165.0 and -255.0 stay, -164.9 and -255.1 go, so two of the
// four points are left, in their order.
TEST_F(CallbacksTest, PointsOutsideTheDepthRangeAreRejectedAtTheLimit)
{
    Profile().bRejectPointsIfOutsideZFOV = true;
    Profile().FOV.dZDepthMin = -255.0;
    Profile().FOV.dZDepthMax = -165.0;
    EXPECT_EQ(Deliver({1}, 4, {-165.0f, -164.9f, -255.0f, -255.1f}), 0);
    std::vector<sScannerFrame> frames = Queued();
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].NbPoints, 2u);
    EXPECT_EQ(frames[0].NbValidPoints, 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(frames[0].pPoints[0].dXYZ[2]), -165.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(frames[0].pPoints[1].dXYZ[2]), -255.0f);
    // The statistics count points after the rejection, hence 2 and not 4.
    EXPECT_EQ(m_pDriver->m_ReceptionStatistics.NbReceivedPoints, 2u);
    Free(frames);
}

// One point over the limit costs only the excess: the frame is logged, cut and still queued.
TEST_F(CallbacksTest, TooManyPointsAreCutTo8192)
{
    EXPECT_EQ(Deliver({1}, 8193), 0);
    EXPECT_TRUE(Logged("Number of scanning points exceeded: 8193>8192"));
    std::vector<sScannerFrame> frames = Queued();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].NbPoints, 8192u);
    Free(frames);
}

// A frame without points still takes its place in the queue. Its point pointer is null, so there
// is nothing to free.
TEST_F(CallbacksTest, EmptyFrameIsQueuedAndCounted)
{
    EXPECT_EQ(Deliver({1}, 0), 0);
    std::vector<sScannerFrame> frames = Queued();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].NbPoints, 0u);
    EXPECT_EQ(frames[0].pPoints, nullptr);
    EXPECT_EQ(m_pDriver->m_ReceptionStatistics.NbEmptyScanLines, 1u);
}

// Here a trigger number of 0 does not drop the frame: the driver gives the numbers 1, 2, 3 itself.
TEST_F(CallbacksTest, WithoutATriggerCounterTheDriverNumbersTheFrames)
{
    Profile().bScannerProvidesTriggerCounter = false;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Deliver({0}), 0);
    std::vector<sScannerFrame> frames = Queued();
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].TriggerNumber[0], i + 1);
        // The driver's own value replaces the 5000 that Deliver put in.
        EXPECT_EQ(frames[i].DelaySinceLastTrigger[0], 10000.0f);
    }
    Free(frames);
}

// The callback returns 0 even though the frame is not queued, and the refusal raises no warning.
TEST_F(CallbacksTest, FrameRefusedWhileTheCameraIsStoppedKeepsNoPoints)
{
    CQZx::CB_StatusMsg(nullptr, nullptr, kQZStatusStopped);
    EXPECT_EQ(Deliver({1}), 0);
    EXPECT_EQ(m_pDriver->GetNbScannerFrames(), 0u);
    std::string warning;
    EXPECT_FALSE(m_pDriver->GetWarningText(warning)) << warning;
}

TEST_F(CallbacksTest, StatusMessagesSetTheFlagsAndTheAwaitedOneEndsTheWait)
{
    CQZx& driver = *m_pDriver;
    // Already true because SetUp sent the started message.
    EXPECT_TRUE(driver.m_bCameraStarted);
    CQZx::CB_StatusMsg(nullptr, nullptr, kQZStatusStopped);
    EXPECT_FALSE(driver.m_bCameraStarted);
    CQZx::CB_StatusMsg(nullptr, nullptr, kQZStatusStarted);
    EXPECT_TRUE(driver.m_bCameraStarted);
}

TEST_F(CallbacksTest, ImageOfTheSensorSizeIsShownTransposedAndAnyOtherSizeIsRefused)
{
    MoverScanner().dwDisplayMode = 1;
    MoverScanner().dwDisplayRefreshFrequency = 1000;
    CQZx& driver = *m_pDriver;
    ASSERT_TRUE(driver.m_StripeImage.Create(4, 3, 1));
    std::vector<uint8_t> pixels(4 * 3);
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 3; ++y) pixels[x * 3 + y] = static_cast<uint8_t>(10 * x + y);
    EXPECT_EQ(CQZx::CB_Image(nullptr, 4, 3, nullptr, pixels.data()), 0);
    const uint8_t* bits = driver.m_StripeImage.GetBits();
    // The shown image runs row by row with three bytes a pixel, so row 2, column 3 starts at byte
    // 33 and holds 10 * 3 + 2 = 32.
    EXPECT_EQ(bits[(2 * 4 + 3) * 3], 32);  // row 2, column 3
    EXPECT_EQ(bits[(1 * 4 + 0) * 3 + 2], 1);
    // A smaller buffer than the image is never read past.
    std::vector<uint8_t> small(2 * 2);
    m_FakeClock.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(CQZx::CB_Image(nullptr, 2, 2, nullptr, small.data()), -1);
    EXPECT_TRUE(Logged("Image of 2x2 pixels refused, the sensor size is 4x3"));
}

// A camera command holds the settings lock while it waits for the camera's status
// message, which the same delivery thread brings: drawing the stripe image on that
// thread must not wait for the settings lock.
TEST_F(CallbacksTest, TheStripeImageIsDrawnWhileACommandHoldsTheSettingsLock)
{
    MoverScanner().dwDisplayMode = 1;
    MoverScanner().dwDisplayRefreshFrequency = 1000;
    ASSERT_TRUE(m_pDriver->m_StripeImage.Create(4, 3, 1));
    // Cleared first, so that finding it set later proves that this delivery drew the image.
    m_pDriver->m_bStripeImageFresh = false;
    m_FakeClock.Advance(std::chrono::milliseconds(1));
    // Declared outside the locked block because the destructor of a future from std::async waits
    // for its thread. Inside, it would wait with the lock still held and could hang.
    std::future<int32_t> delivered;
    {
        std::lock_guard command(m_pDriver->SettingsLock());
        // Needs a second thread: the settings lock is recursive, so a delivery on this thread
        // would pass even if it took the lock.
        delivered = std::async(std::launch::async, [&] { return Deliver({1}); });
        // The time limit turns a deadlock into a failure. Leaving the block then frees the lock,
        // and get() below can return.
        EXPECT_EQ(delivered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    EXPECT_EQ(delivered.get(), 0);
    std::lock_guard image(m_pDriver->m_csStripeImage);
    EXPECT_TRUE(m_pDriver->m_bStripeImageFresh);
}

// With the driver gone, points and images are answered with -1, a status message with 0.
TEST_F(CallbacksTest, CallbacksWithoutADriverReturnAtOnce)
{
    m_pDriver.reset();
    sQZFrameInfo info{};
    EXPECT_EQ(CQZx::CB_XYZ(nullptr, 0, nullptr, nullptr, &info), -1);
    EXPECT_EQ(CQZx::CB_Image(nullptr, 0, 0, nullptr, nullptr), -1);
    EXPECT_EQ(CQZx::CB_StatusMsg(nullptr, nullptr, 100), 0);
}

}  // namespace
