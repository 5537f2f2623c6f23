// The tracker-mounted scanner's triggered series from the tracker to the scanner:
// the poses the stand-in tracker delivers through the custom trigger profile reach
// the attached scanner as mover frames, numbered by trigger, in the data cycle.
#include <gmock/gmock.h>

#include "scanners/scanner.h"
#include "tests/trackers/qbk/probe_change_fixture.h"
#include "tests/trackers/qbk/recording_owner.h"

namespace qbktest {
namespace {

// 2026-03-04 12:00:00.000 as an OLE date, and one millisecond.
constexpr double kQBKSeriesNoon = 46085.5;
constexpr double kQBKSeriesMillisecond = 1.0 / 86400000.0;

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
    // Delivers poses at distances `distances` (metres, straight along z) as one
    // batch of the custom trigger profile's event.
    void DeliverBatch(std::initializer_list<double> distances)
    {
        std::vector<cComPtr<qbk::IUnknown>> poses;
        std::vector<qbk::IUnknown*> items;
        for (const double distance : distances) {
            QBKScriptedMeasurement m{};
            m.kind = QBK_MEASUREMENT_TRIGGERED;
            m.date = kQBKSeriesNoon + static_cast<double>(++delivered) * kQBKSeriesMillisecond;
            m.xyz[2] = distance;
            m.quaternion[0] = 1;
            m.firstMeasurement = delivered == 1 ? -1 : 0;
            poses.push_back(library.Measurement(m));
            items.push_back(poses.back().Get());
        }
        cComPtr<qbk::IUnknown> collection;
        ASSERT_EQ(library.createTriggeredCollection(items.data(), static_cast<uint32_t>(items.size()),
                                                    collection.Put()),
                  qbk::S_Ok);
        const qbk::EventArg args[] = {Object(nullptr), Object(collection.Get())};
        uint32_t sinks = 0;
        ASSERT_EQ(library.raiseTrackerEvent("Profile", 1, args, 2, &sinks), qbk::S_Ok);
        ASSERT_EQ(sinks, 1u);
    }

    cFrameKeepingScanner* keeping = nullptr;
    int delivered = 0;
};

TEST_F(QBKScannerSeriesTest, TheTrackersPosesReachTheScannerNumberedByTrigger)
{
    Ready();
    ChangeToScanner();
    ASSERT_NE(keeping, nullptr);
    ASSERT_EQ(mover->Scanning_EnableTriggering(), 0u);
    keeping->SetScannerMode(SCANNER_MODE_CAPTURE);
    DeliverBatch({1, 2});
    DeliverBatch({3});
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
