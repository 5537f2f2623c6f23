// A capture end to end: the simulated camera measures a surface from the poses of
// a scripted arm, the driver queues its frames, the scanner combines them with
// the arm's frames, and every combined point lies on the surface.

#include <cmath>

#include "sim/scanner/scripted_scanner.h"
#include "tests/scanners/qzx/qzx_fixture.h"

namespace {

class CaptureTest : public QZxTest {
protected:
    // Captures `triggers` stripes of the surface the camera is set to and returns
    // the largest distance of a combined point from it.
    double Capture(uint32_t triggers, uint32_t& stripes, uint32_t& points)
    {
        CQZx& driver = MakeDriver(4);
        driver.m_pKinematicModel = &m_Kinematics;
        driver.m_pKinematicModelLock = &m_KinematicsLock;
        driver.m_lTriggerMode = TRIGGER_MODE_MASTER;
        EXPECT_EQ(driver.Init(), 0u);
        EXPECT_TRUE(WaitFor([&] { return driver.GetStatus() == QZX_STATUS_RUNNING; })) << m_Log.Text();
        EXPECT_EQ(driver.StartMode(SCANNER_MODE_CAPTURE), 0u) << m_Log.Text();
        driver.SetScannerMode(SCANNER_MODE_CAPTURE);

        double worst = 0;
        stripes = points = 0;
        std::vector<sScannerLine> lines(kMaxScannerLines);
        for (uint32_t n = 1; n <= triggers; ++n) {
            // The scripted arm's pose at trigger n is a translation (n, n, 0).
            const uint32_t stamp = n;
            m_Camera.SetArmPose(
                {1, 0, 0, 0, 1, 0, 0, 0, 1, static_cast<double>(n), static_cast<double>(stamp), 0});
            const sMoverFrame mover = cScriptedScanner::MoverFrame(n, stamp);
            EXPECT_EQ(driver.PushMoverFrame(&mover), 0u);
            EXPECT_TRUE(m_Camera.Trigger());
            qzstandin::WaitDelivered();
            uint32_t armInfo[2] = {};
            sScannerPositionRecord position{};
            sScannerDataHeader header{};
            EXPECT_EQ(driver.CombineWithStatistics(armInfo, &position, &header, lines.data()), COMBINE_STRIPE)
                << n << m_Log.Text();
            ++stripes;
            for (uint32_t i = 0; i < header.dwLineCount; ++i) {
                if (lines[i].nValid == 0) continue;
                ++points;
                worst = std::max(worst, m_Camera.DistanceFromSurface(
                                            {lines[i].dXYZ[0], lines[i].dXYZ[1], lines[i].dXYZ[2]}));
            }
        }
        EXPECT_EQ(driver.StopMode(), 0u);
        EXPECT_EQ(driver.Close(), 0u);
        return worst;
    }

    cScriptedKinematics m_Kinematics;
    std::recursive_mutex m_KinematicsLock;
};

TEST_F(CaptureTest, HundredTriggersOfASphereGiveHundredStripesOnTheSphere)
{
    m_Camera.SetSphere({50, 50, -420}, 250);
    m_Camera.SetLine(64, -40, 40);
    uint32_t stripes = 0, points = 0;
    const double worst = Capture(100, stripes, points);
    EXPECT_EQ(stripes, 100u);
    EXPECT_EQ(points, 100u * 64u);
    EXPECT_LT(worst, 0.01);
}

TEST_F(CaptureTest, HundredTriggersOfAPlaneGiveHundredStripesOnThePlane)
{
    m_Camera.SetPlane({0, 0.6, 0.8}, -150);
    uint32_t stripes = 0, points = 0;
    const double worst = Capture(100, stripes, points);
    EXPECT_EQ(stripes, 100u);
    EXPECT_EQ(points, 100u * 64u);
    EXPECT_LT(worst, 0.01);
}

}  // namespace
