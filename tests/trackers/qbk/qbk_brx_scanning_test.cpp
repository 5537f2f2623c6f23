// The tracker-mounted scanner end to end: the stand-in tracker follows the
// scanner target and delivers its triggered poses through the custom trigger
// profile; the BRX driver on the simulated kit latches on those triggers, so that
// each stripe is measured from the pose of its own trigger number and its points
// lie on the surface the sensor sees, in the tracker's coordinates.
#include <gmock/gmock.h>

#include "foundation/settings/kelt_settings.h"
#include "platform/folders.h"
#include "scanners/brx/brx_combination.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/brx/mover_triggered_brx.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/trackers/qbk/probe_change_fixture.h"

namespace qbktest {
namespace {

class QBKBrxScanningTest : public QBKProbeChangeTest {
protected:
    QBKBrxScanningTest()
    {
        COrxScannerCombinaison_BRX::ReleaseProcessObject();
        brxSensor.description.iType = 51;
        for (brxkit::sBrXMode& mode : brxSensor.description.modes) {
            mode.CalculatedParameters.values[8] = 2;  // latches per stripe
            mode.CalculatedParameters.values[9] = 1;  // step
        }
        // The tracker's specs with the scanner's face are larger than the sensor's
        // memory: the specs file named in the settings.
        std::string error;
        EXPECT_EQ(sim::specs::WriteTrackerSpecsFile(folder.Path(), error), 0u) << error;
        settings.m_Directories.sArmSpecsFiles = (folder.Path() / sim::specs::kTrackerSpecsFileName).string();
        scanners.Register(PROBE_TYPE_TRACKER_SCANNER, [this](int32_t, const sScannerServices& services) {
            auto made = std::make_unique<cMoverTriggeredBRX>(services, brxSensor, &box);
            brx = made.get();
            return made;
        });
        context->countConnectedClients = [] { return 1; };
        // The stored scanning settings and profiles, as the service start makes
        // them: the driver reads the scanner's profile from its file.
        {
            std::lock_guard lock(KeltSettings.Lock());
            savedProfilesRoot = KeltSettings.m_Directories.sScanningProfiles;
            KeltSettings.m_Directories.sScanningProfiles =
                platform::FromNativePath(folder.Path() / "ScanningProfiles");
        }
        context->pScanningSettings = &scanningSettings;
        EXPECT_EQ(scanningSettings.CreateDefault(), 0u);
    }
    ~QBKBrxScanningTest() override
    {
        mover.reset();
        COrxScannerCombinaison_BRX::ReleaseProcessObject();
        std::lock_guard lock(KeltSettings.Lock());
        KeltSettings.m_Directories.sScanningProfiles = savedProfilesRoot;
    }

    // The scanner target selected and applied, on the face of the specs' scanner.
    void ChangeToScannerOnItsFace()
    {
        library.setProfiles(profiles, 1);
        StoreTarget(QBKTestTarget(PROBE_TYPE_TRACKER_SCANNER, u"{scanner}", u"WVN"));
        QBKScriptedTarget scripted{};
        scripted.kind = PROBE_TYPE_TRACKER_SCANNER;
        scripted.guid = u"{scanner}";
        scripted.name = u"WVN";
        scripted.hasFace = 1;
        scripted.faceId = kFace;
        library.addTarget(&scripted);
        ASSERT_TRUE(SelectAndChange(u"{scanner}")) << testing::PrintToString(box.notices);
        ASSERT_EQ(Mover().Probe().nProbeType, PROBE_TYPE_TRACKER_SCANNER);
    }

    // Delivers one batch of `count` triggered poses on the scanner's face, each a
    // step further along the tracker's z axis than the one before and a period later.
    void DeliverBatch(int count)
    {
        std::vector<double> distances;
        for (int i = 1; i <= count; ++i) distances.push_back(kStepMetres * (triggeredPoses + i));
        DeliverTriggeredBatch(distances, kPosePeriodMs, kFace);
    }

    // A step of 10 mm every 100 ms: 100 mm/s, below the profile's speed limit.
    static constexpr double kStepMetres = 0.01;
    static constexpr double kPosePeriodMs = 100;
    static constexpr auto kFace = static_cast<int32_t>(sim::specs::kTrackerScannerProbeID);
    std::string savedProfilesRoot;
    cScanningSettings scanningSettings;
    cSimulatedBrXSensor brxSensor;
    cMoverTriggeredBRX* brx = nullptr;
};

TEST_F(QBKBrxScanningTest, StripesOfTheTrackerHeldScannerPairWithTheTriggeredPosesByIndex)
{
    Ready();
    ChangeToScannerOnItsFace();
    ASSERT_NE(brx, nullptr);
    ASSERT_EQ(Mover().Scanner(), brx);
    EXPECT_EQ(Mover().SpecsMode(), cVentrelTrackerMoverQBK::kQBKSpecsModeFile);

    // The scanner's capture button (A) held while the tracker streams the scanner's
    // position: the scanner loop starts the capture and, once the mode switch's
    // pause is over, enables the tracker's triggering.
    Mover().SetButtons({1, 0, 0, 0});
    const auto triggering = [&] { return !CallsStartingWith({"Measurement.Start"}).empty(); };
    for (int cycle = 0; cycle < 50 && !triggering(); ++cycle) {
        EmitMeasurements({LivePosition(0, 0, 0)});
        clock.Advance(std::chrono::milliseconds(100));
        ASSERT_TRUE(mover->GetData(nullptr)) << mover->LastError();
    }
    ASSERT_TRUE(triggering());
    ASSERT_EQ(brx->GetScannerMode(), SCANNER_MODE_CAPTURE);

    DeliverBatch(3);
    DeliverBatch(3);
    // Two latches a stripe, one step: the six poses give five stripes, stripe k
    // measured between the poses of triggers k and k + 1.
    int stripes = 0;
    auto state = std::make_unique<sMachineState>();
    for (int cycle = 0; cycle < 40 && stripes < 5; ++cycle) {
        ASSERT_TRUE(mover->GetData(state.get())) << mover->LastError();
        if (state->ScannerHeader.dwValidLineCount == 0) continue;
        ++stripes;
        SCOPED_TRACE(stripes);
        const auto& position = *reinterpret_cast<const sScannerPositionRecord*>(&state->Position);
        ASSERT_EQ(position.PoseCount, 2);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(position.Poses[k].Valid, 1) << k;
            EXPECT_NEAR(position.Poses[k].Translation[2], 1000 * kStepMetres * (stripes + k), 1e-9) << k;
        }
        // Measured from the scanner's pose in the tracker's coordinates, the
        // points lie on the surface the sensor sees there.
        for (uint32_t i = 0; i < state->ScannerHeader.dwLineCount; ++i) {
            const sScannerLine& line = state->ScannerLines[i];
            if (line.nValid == 0) continue;
            EXPECT_NEAR(brxSensor.surface.Distance({line.dIJK[0], line.dIJK[1], line.dIJK[2]}), 0, 0.01) << i;
        }
    }
    EXPECT_EQ(stripes, 5);
    EXPECT_EQ(brxSensor.LatchesSeen(), 6);
    // The kit had each latch once, with the scanner's pose at that latch's own
    // trigger: unrotated poses one step apart along z give one rotation and
    // translations one step apart.
    ASSERT_EQ(brxSensor.latchMatrices.size(), 6u);
    const std::array<double, 12>& first = brxSensor.latchMatrices[0];
    EXPECT_NE(first, (std::array<double, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    for (std::size_t latch = 1; latch < 6; ++latch) {
        SCOPED_TRACE(latch);
        const std::array<double, 12>& matrix = brxSensor.latchMatrices[latch];
        for (std::size_t m = 0; m < 9; ++m) EXPECT_NEAR(matrix[m], first[m], 1e-9) << m;
        EXPECT_NEAR(matrix[9], first[9], 1e-9);
        EXPECT_NEAR(matrix[10], first[10], 1e-9);
        EXPECT_NEAR(matrix[11] - first[11], 1000 * kStepMetres * static_cast<double>(latch), 1e-9);
    }
}

}  // namespace
}  // namespace qbktest
