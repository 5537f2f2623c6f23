// The QZx driver on the arm's trigger line: each mover frame it stores fires the
// simulated camera with the frame's trigger number, seen from the frame's pose,
// so the stripes it combines lie on the camera's surface.

#include <cmath>

#include "sim/qzx/arm_triggered_qzx.h"
#include "sim/qzx/simulated_camera_from_environment.h"
#include "sim/scanner/scripted_scanner.h"
#include "tests/scanners/qzx/qzx_fixture.h"

namespace {

// Feeds numbered mover frames to a driver bound to the simulated camera, combines each with the
// points the camera returns, and measures how far the stripes lie from the camera's surface. The
// driver made here is separate from the base fixture's, so TearDown() stops and closes it before
// the base detaches the camera. The remaining tests exercise the simulated camera without a
// driver: surfaces given as text, and the line it sends at each trigger.
class TriggerLineTest : public QZxTest {
protected:
    cArmTriggeredQZx& MakeTriggeredDriver()
    {
        sQZxOptions options;
        options.tempFolder = TempFolder();
        options.isWireless = [] { return false; };
        options.messageBox = &m_MessageBox;
        m_pTriggered = std::make_unique<cArmTriggeredQZx>(
            sScannerServices{platform::SystemClock(), m_Settings, m_ServiceLevel}, 4, std::move(options),
            m_Camera);
        // The driver keeps plain pointers to the fixture's model and lock, so both must outlive
        // it; they do, being declared before m_pTriggered.
        m_pTriggered->m_pKinematicModel = &m_Kinematics;
        m_pTriggered->m_pKinematicModelLock = &m_KinematicsLock;
        m_pTriggered->m_lTriggerMode = TRIGGER_MODE_MASTER;
        return *m_pTriggered;
    }
    void TearDown() override
    {
        if (m_pTriggered != nullptr) {
            m_pTriggered->StopMode();
            m_pTriggered->Close();
        }
        m_pTriggered.reset();
        QZxTest::TearDown();
    }

    cScriptedKinematics m_Kinematics;
    std::recursive_mutex m_KinematicsLock;
    std::unique_ptr<cArmTriggeredQZx> m_pTriggered;
};

TEST_F(TriggerLineTest, StoredMoverFramesFireTheCameraAndTheirStripesLieOnTheSphere)
{
    // The scripted poses are translations (trigger number, time stamp, 0).
    m_Camera.SetSphere({525, 25, -420}, 250);
    cArmTriggeredQZx& driver = MakeTriggeredDriver();
    ASSERT_EQ(driver.Init(), 0u);
    // Init() starts the worker thread, so the test waits until the camera is set up before it
    // starts the capture mode.
    ASSERT_TRUE(WaitFor([&] { return driver.GetStatus() == QZX_STATUS_RUNNING; })) << m_Log.Text();
    ASSERT_EQ(driver.StartMode(SCANNER_MODE_CAPTURE), 0u) << m_Log.Text();
    driver.SetScannerMode(SCANNER_MODE_CAPTURE);

    // The arm's trigger counter starts anywhere: the camera's numbers follow it.
    double worst = 0;
    uint32_t points = 0;
    std::vector<sScannerLine> lines(kMaxScannerLines);
    // The 50 frames move the pose from (501, 1, 0) to (550, 50, 0), about centred on the sphere's
    // X 525 and Y 25. The sphere's top is at -420 + 250 = -170.
    for (uint32_t n = 501; n <= 550; ++n) {
        const sMoverFrame mover = cScriptedScanner::MoverFrame(n, n - 500);
        ASSERT_EQ(driver.PushMoverFrame(&mover), 0u);
        EXPECT_EQ(m_Camera.Triggers(), n);
        // The points must have arrived, or combining could find the mover frame without its
        // stripe.
        qzstandin::WaitDelivered();
        uint32_t armInfo[2] = {};
        sScannerPositionRecord position{};
        sScannerDataHeader header{};
        ASSERT_EQ(driver.CombineWithStatistics(armInfo, &position, &header, lines.data()), COMBINE_STRIPE)
            << n << m_Log.Text();
        for (uint32_t i = 0; i < header.dwLineCount; ++i) {
            if (lines[i].nValid == 0) continue;
            ++points;
            worst = std::max(
                worst, m_Camera.DistanceFromSurface({lines[i].dXYZ[0], lines[i].dXYZ[1], lines[i].dXYZ[2]}));
        }
    }
    // All 64 points of each of the 50 frames must be valid, 3200 in total. Without this count, a
    // run with no points would leave worst at 0 and pass.
    EXPECT_EQ(points, 50u * 64u);
    EXPECT_LT(worst, 0.01);
}

TEST_F(TriggerLineTest, WithoutAKinematicModelTheCameraIsNotFired)
{
    cArmTriggeredQZx& driver = MakeTriggeredDriver();
    driver.m_pKinematicModel = nullptr;
    const sMoverFrame mover = cScriptedScanner::MoverFrame(7, 70);
    std::array<double, 12> pose{};
    EXPECT_FALSE(driver.SensorPose(mover, pose));
    // Storing the frame still succeeds; just the trigger is left out, for want of a pose.
    EXPECT_EQ(driver.PushMoverFrame(&mover), 0u);
    EXPECT_EQ(m_Camera.Triggers(), 0u);
}

TEST(SimulatedCameraSurface, TextsNameASphereOrAPlaneAndNothingElse)
{
    struct sCase {
        const char* text;
        bool accepted;
        std::array<double, 3> onSurface;
    };
    // The four numbers are centre and radius, or normal and distance: for the plane, 2z = 10 gives
    // z = 5. Refused are a zero radius or normal, too few or too many numbers, trailing letters,
    // an unknown shape, NaN and the empty text.
    const sCase cases[] = {
        {"sphere:10,20,30,5", true, {15, 20, 30}},
        {"plane:0,0,2,10", true, {7, -3, 5}},  // the normal is made unit: z = 5
        {"sphere:10,20,30,0", false, {}},
        {"sphere:10,20,30", false, {}},
        {"sphere:10,20,30,5,6", false, {}},
        {"sphere:10,20,30,5x", false, {}},
        {"plane:0,0,0,1", false, {}},
        {"cube:0,0,0,1", false, {}},
        {"sphere:nan,0,0,1", false, {}},
        {"", false, {}},
    };
    for (const sCase& c : cases) {
        cSimulatedQZCamera camera;
        std::string error;
        EXPECT_EQ(SetSurfaceFromText(camera, c.text, error), c.accepted) << c.text;
        EXPECT_EQ(error.empty(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_NEAR(camera.DistanceFromSurface(c.onSurface), 0, 1e-12) << c.text;
        }
    }
}

}  // namespace

// The camera sends the same line again while nothing changed; a new surface or
// line is seen by the very next trigger.
TEST(SimulatedCameraLine, ANewSurfaceOrLineTakesEffectAtTheNextTrigger)
{
    struct cRecorder : qzapi::IQZCameraEvents {
        void PointFrame(std::vector<float> points, const sQZFrameInfo&) override { frames.push_back(points); }
        void Image(uint32_t, uint32_t, std::vector<uint8_t>) override {}
        std::vector<std::vector<float>> frames;
    };
    constexpr int32_t kPointsOnTrigger = 1;
    cSimulatedQZCamera camera;
    cRecorder recorder;
    camera.Start(recorder, kPointsOnTrigger);
    camera.SetPlane({0, 0, 1}, -200);
    ASSERT_TRUE(camera.Trigger());
    ASSERT_TRUE(camera.Trigger());
    camera.SetPlane({0, 0, 1}, -150);
    ASSERT_TRUE(camera.Trigger());
    camera.SetLine(5, -10, 10);
    ASSERT_TRUE(camera.Trigger());

    ASSERT_EQ(recorder.frames.size(), 4u);
    EXPECT_EQ(recorder.frames[0].size(), 64u * 3);
    EXPECT_EQ(recorder.frames[1], recorder.frames[0]);
    ASSERT_EQ(recorder.frames[2].size(), 64u * 3);
    EXPECT_FLOAT_EQ(recorder.frames[1][2], -200.0f);
    EXPECT_FLOAT_EQ(recorder.frames[2][2], -150.0f);
    // Five points from Y -10 to 10 lie 20 / 4 = 5 apart. Z stays at -150, so a new line keeps the
    // surface set before it.
    const std::vector<float> line = {0, -10, -150, 0, -5, -150, 0, 0, -150, 0, 5, -150, 0, 10, -150};
    EXPECT_EQ(recorder.frames[3], line);
}
