// The tracker-mounted scanner's triggered series from the tracker to the scanner:
// the poses the stand-in tracker delivers through the custom trigger profile reach
// the attached scanner as mover frames, numbered by trigger, in the data cycle.
#include <gmock/gmock.h>

#include "scanners/scanner.h"
#include "tests/trackers/qbk/probe_change_fixture.h"

namespace qbktest {
namespace {

// The probe-change scanner that keeps the mover frames it stores.
class cFrameKeepingScanner : public cProbeChangeScanner {
public:
    using cProbeChangeScanner::cProbeChangeScanner;
    void OnMoverFrameStored(const sMoverFrame& frame) override { stored.push_back(frame); }
    std::vector<sMoverFrame> stored;
};

class QBKScannerSeriesTest : public QBKProbeChangeTest {
protected:
    QBKScannerSeriesTest()
    {
        scanners.Register(PROBE_TYPE_TRACKER_SCANNER, [this](int32_t, const sScannerServices& services) {
            auto made = std::make_unique<cFrameKeepingScanner>(services, sensor);
            keeping = made.get();
            return made;
        });
    }
    cFrameKeepingScanner* keeping = nullptr;
};

TEST_F(QBKScannerSeriesTest, TheTrackersPosesReachTheScannerNumberedByTrigger)
{
    Ready();
    ChangeToScanner();
    ASSERT_NE(keeping, nullptr);
    ASSERT_EQ(mover->Scanning_EnableTriggering(), 0u);
    keeping->SetScannerMode(SCANNER_MODE_CAPTURE);
    DeliverTriggeredBatch({1, 2});
    DeliverTriggeredBatch({3});
    for (int cycle = 0; cycle < 4 && keeping->stored.size() < 3; ++cycle)
        ASSERT_TRUE(mover->GetData(nullptr));
    ASSERT_EQ(keeping->stored.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const sMoverFrame& frame = keeping->stored[i];
        EXPECT_EQ(frame.TriggerIndex(), i + 1);
        EXPECT_NEAR(frame.PoseTranslation[2], 1000.0 * (i + 1), 1e-9);
        EXPECT_EQ(frame.MoverInputType, MOVER_INPUT_POSE);
        EXPECT_EQ(frame.ArmPosition[0], 1);
    }
}

}  // namespace
}  // namespace qbktest
