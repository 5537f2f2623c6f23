// The tracker-mounted scanner end to end: the stand-in tracker follows the
// scanner target and delivers its triggered poses through the custom trigger
// profile; the BRX driver on the simulated kit latches on those triggers, so that
// each stripe is measured from the pose of its own trigger number and its points
// lie on the surface the sensor sees, in the tracker's coordinates. The tracker
// measures the scanner through one of its four faces: the sensor sees the
// surface from the scanner's true pose, which the mover must turn out of the
// face's measured one.
#include <gmock/gmock.h>

#include <Eigen/Geometry>

#include "foundation/settings/kelt_settings.h"
#include "foundation/vector_math.h"
#include "platform/folders.h"
#include "scanners/brx/brx_combination.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/brx/mover_triggered_brx.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/trackers/qbk/probe_change_fixture.h"

namespace qbktest {
namespace {

using Rotation = std::array<double, 9>;

// The scanner's true orientation in the tracker's coordinates, in the order of the
// mover's records (the rows of the quaternion matrix): turned about all three axes.
Rotation TrueScannerRotation()
{
    const Eigen::Quaterniond q = Eigen::Quaterniond(0.9, 0.3, -0.2, 0.25).normalized();
    Rotation rotation{};
    cMath::QuaternionToMatrix(q.w(), q.x(), q.y(), q.z(), rotation);
    return rotation;
}

// What the tracker measures through `face` when the scanner has `scanner`: the
// face's triples A, B, C such that the scanner's are, by face, 1: (-C, B, A),
// 2: (A, C, -B), 3: (A, B, C), 4: (C, B, -A).
Rotation MeasuredThroughFace(const Rotation& scanner, int32_t face)
{
    const auto row = [&](int i, double sign) {
        return std::array<double, 3>{sign * scanner[3 * i], sign * scanner[3 * i + 1],
                                     sign * scanner[3 * i + 2]};
    };
    std::array<std::array<double, 3>, 3> rows;
    switch (face) {
        case 1:
            rows = {row(2, 1), row(1, 1), row(0, -1)};
            break;
        case 2:
            rows = {row(0, 1), row(2, -1), row(1, 1)};
            break;
        case 4:
            rows = {row(2, -1), row(1, 1), row(0, 1)};
            break;
        default:
            rows = {row(0, 1), row(1, 1), row(2, 1)};
    }
    Rotation measured{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) measured[3 * i + j] = rows[i][j];
    return measured;
}

// The quaternion (w, x, y, z) whose matrix in the records' order is `rotation`
// (that order is the transpose of the usual matrix).
std::array<double, 4> QuaternionOf(const Rotation& rotation)
{
    const Eigen::Matrix3d usual =
        Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(rotation.data()).transpose();
    const Eigen::Quaterniond q(usual);
    return {q.w(), q.x(), q.y(), q.z()};
}

class QBKBrxScanningTest : public QBKProbeChangeTest, public testing::WithParamInterface<int32_t> {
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

    // Delivers one batch of `count` triggered poses measured through the face of the
    // test, each a step further along the tracker's z axis than the one before and a
    // period later; the scanner keeps its true orientation.
    void DeliverBatch(int count)
    {
        std::vector<double> distances;
        for (int i = 1; i <= count; ++i) distances.push_back(kStepMetres * (triggeredPoses + i));
        DeliverTriggeredBatch(distances, kPosePeriodMs, GetParam(), m_Measured);
    }

    // The sensor sees the surface from where the scanner truly is at each trigger:
    // its true orientation, at the trigger's step along z (in millimetres).
    void SeeFromTheTruePoses()
    {
        const Rotation measured = MeasuredThroughFace(m_True, GetParam());
        m_Measured = QuaternionOf(measured);
        Rotation check{};
        cMath::QuaternionToMatrix(m_Measured[0], m_Measured[1], m_Measured[2], m_Measured[3], check);
        for (std::size_t i = 0; i < check.size(); ++i) ASSERT_NEAR(check[i], measured[i], 1e-12) << i;
        brxSensor.trueMoverPose = [this](uint32_t trigger, std::array<double, 12>& pose) {
            std::copy(m_True.begin(), m_True.end(), pose.begin());
            pose[9] = 0;
            pose[10] = 0;
            pose[11] = 1000 * kStepMetres * trigger;
            return true;
        };
    }

    // A step of 10 mm every 100 ms: 100 mm/s, below the profile's speed limit.
    static constexpr double kStepMetres = 0.01;
    static constexpr double kPosePeriodMs = 100;
    // The face the tracker's face collection selects: the specs' scanner, whose
    // calibration every face shares here; each pose names the face that measured it.
    static constexpr auto kFace = static_cast<int32_t>(sim::specs::kTrackerScannerProbeID);
    std::string savedProfilesRoot;
    cScanningSettings scanningSettings;
    cSimulatedBrXSensor brxSensor;
    cMoverTriggeredBRX* brx = nullptr;
    const Rotation m_True = TrueScannerRotation();
    std::array<double, 4> m_Measured{1, 0, 0, 0};
};

TEST_P(QBKBrxScanningTest, StripesOfTheTrackerHeldScannerPairWithTheTriggeredPosesByIndex)
{
    SeeFromTheTruePoses();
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
    // trigger: poses of one orientation one step apart along z give one rotation
    // and translations one step apart.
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

INSTANTIATE_TEST_SUITE_P(Faces, QBKBrxScanningTest, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return "Face" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace qbktest
