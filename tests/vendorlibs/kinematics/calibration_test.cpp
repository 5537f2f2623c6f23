/*
 * Checks the fits that find a probe's tip or a scanner's mount offset, first on bare frames and
 * then through the calibration objects. The test data are built backwards: a known offset and a
 * fixed point or sphere give the flange frames and scan points, noise is added, and the fit has to
 * return the known offset. The objects run in the order Init, Run, GetResidualDeviation; they get
 * their poses from a reader function called for each matching file and write the result into the
 * model's selected probe. Random generators have fixed seeds, so the poses and the noise repeat
 * from run to run.
 */
#include "vendorlibs/kinematics/solve/probe_calibration.h"

#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include "platform/clock.h"
#include "sim/specs/arm_poses.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace kinematics;

// Flange frames that hold the tip offset `tip` at `point`.
std::vector<Frame> PosesAroundFixedPoint(const Eigen::Vector3d& tip, const Eigen::Vector3d& point, int count,
                                         std::mt19937& random)
{
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i) {
        Frame frame;
        frame.rotation = sim::specs::RandomDownwardTilt(random, 50.0);
        // Solves rotation x tip + translation = point for the translation, so the tip stays at the
        // point however the flange is tilted.
        frame.translation = point - frame.rotation * tip;
        frames.push_back(frame);
    }
    return frames;
}

// Thirty poses give 90 equations for six unknowns, the tip and the fixed point, so the noise
// largely averages out and both must lie within 0.03 mm.
TEST(FixedTipCalibration, ThirtyNoisyPosesRecoverTheTipWithinTheNoise)
{
    std::mt19937 random(20240305);
    const Eigen::Vector3d tip(0.42, -0.35, 92.61);
    const Eigen::Vector3d point(650.0, -210.0, 120.0);
    std::vector<Frame> frames = PosesAroundFixedPoint(tip, point, 30, random);
    const double noise = 0.010;  // mm, standard deviation of the arm's positions
    std::normal_distribution<double> position(0.0, noise);
    // The three axes are disturbed independently; the rotations stay exact.
    for (Frame& frame : frames)
        frame.translation += Eigen::Vector3d(position(random), position(random), position(random));

    FixedTipSolution solution;
    std::string error;
    ASSERT_EQ(CalibrateFixedTip(frames, solution, error), kOk) << error;
    EXPECT_LT((solution.tipOffset - tip).norm(), 3.0 * noise);
    EXPECT_LT((solution.fixedPoint - point).norm(), 3.0 * noise);
    // The residual tells the noise: sqrt(3) sigma for three axes, less the fitted freedom.
    EXPECT_GT(solution.residualRms, 0.5 * noise);
    EXPECT_LT(solution.residualRms, 2.0 * noise);
    // The largest deviation can never be below the root mean square of the same deviations.
    EXPECT_GE(solution.maxDeviation, solution.residualRms);
}

TEST(FixedTipCalibration, RefusesPosesThatLeaveTheTipUndetermined)
{
    std::mt19937 random(7);
    const Eigen::Vector3d tip(0.0, 0.0, 50.0);
    const Eigen::Vector3d point(500.0, 0.0, 0.0);
    std::vector<Frame> spinOnly;  // turning only about the probe's own axis shows nothing along it
    for (int i = 0; i < 12; ++i) {
        Frame frame;
        // The tip (0, 0, 50) lies on the turning axis, so each frame has the same translation
        // (500, 0, -50). Moving the tip along Z and the fixed point with it would fit just as
        // well.
        frame.rotation = Eigen::AngleAxisd(0.5 * i, Eigen::Vector3d::UnitZ()).toRotationMatrix();
        frame.translation = point - frame.rotation * tip;
        spinOnly.push_back(frame);
    }
    FixedTipSolution solution;
    std::string error;
    EXPECT_EQ(CalibrateFixedTip(spinOnly, solution, error), kBadInputData);
    EXPECT_NE(error.find("not determined"), std::string::npos);
    // Two poses are too few even when tilted: the tip can still slide along the axis of the one
    // rotation between them.
    const std::vector<Frame> two = PosesAroundFixedPoint(tip, point, 2, random);
    EXPECT_EQ(CalibrateFixedTip(two, solution, error), kBadInputData);
}

// Each scanned point is taken through the chain backwards, from the sphere in world coordinates to
// the flange and then to the scanner. The fit must undo this without knowing the sphere's centre
// or radius.
TEST(ScannerCalibration, SphereScansRecoverTheMountOffset)
{
    std::mt19937 random(11);
    const Eigen::Matrix3d mount = Frame::FromXyzRxRyRz(0, 0, 0, 0, 0, 90).rotation;
    const Eigen::Vector3d offset(0.4, -62.1, 88.6);
    const Eigen::Vector3d centre(700.0, 100.0, 50.0);
    const double radius = 12.7;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.005);
    std::vector<SphereScan> scans;
    for (int pose = 0; pose < 8; ++pose) {
        SphereScan scan;
        const Eigen::Matrix3d rotation = sim::specs::RandomDownwardTilt(random, 40.0);
        // The scanner looks at the sphere from 150 mm along its own Z axis.
        const Eigen::Vector3d scannerOrigin = centre - rotation * mount * Eigen::Vector3d(0, 0, 150.0);
        scan.flange.rotation = rotation;
        // Places the flange so that its offset point falls on the scanner's origin.
        scan.flange.translation = scannerOrigin - rotation * offset;
        for (int i = 0; i < 40; ++i) {
            // Z is at most -0.2 before scaling, so the points lie on the half of the sphere that
            // faces the scanner, and the vector is never zero when it is normalised.
            Eigen::Vector3d direction(unit(random), unit(random), -std::abs(unit(random)) - 0.2);
            const Eigen::Vector3d world = centre + radius * (rotation * mount * direction.normalized());
            // The inverse flange brings the point into the flange frame, the offset is taken off
            // there, and the transposed mount turns the rest into the scanner's axes. The
            // transpose serves as the inverse because the mount is a pure rotation.
            const Eigen::Vector3d local = mount.transpose() * (scan.flange.Inverse() * world - offset);
            scan.sensorPoints.push_back(local + Eigen::Vector3d(noise(random), noise(random), noise(random)));
        }
        scans.push_back(scan);
    }
    ScannerMountSolution solution;
    std::string error;
    // The offset passed in is about 2.6 mm away from the true one, and the diameter 0.0 gives no
    // size, so the radius checked below has to come from the points. The single-pose call further
    // down passes the true diameter and still has to fail.
    ASSERT_EQ(CalibrateScannerOnSphere(scans, mount, Eigen::Vector3d(0, -60, 90), 0.0, solution, error), kOk)
        << error;
    EXPECT_LT((solution.mountOffset - offset).norm(), 0.05);
    EXPECT_NEAR(solution.radius, radius, 0.01);
    EXPECT_LT(solution.residualRms, 0.01);

    // Scans from a single pose cannot tell the offset from the sphere's place.
    EXPECT_EQ(CalibrateScannerOnSphere(std::span(scans).first(1), mount, offset, 2 * radius, solution, error),
              kBadInputData);
}

// The probe calibration objects over data-set files of the simulated arm.
class ProbeCalibration : public ::testing::Test {
protected:
    // Selects the assembly and the ball probe that the calibrations work on. A test that needs
    // another probe selects it itself.
    void SetUp() override
    {
        ASSERT_EQ(m_model.InitUsingSpecsBlob(sim::specs::MakeSimulatedArmSpecs().userSpecs), kOk);
        ASSERT_EQ(m_model.SelectAssemblyUsingIndex(0), kOk);
        ASSERT_EQ(m_model.SelectProbeUsingID(sim::specs::kBall6ProbeID), kOk);
        // The names differ in case and one does not fit the pattern "probe*.calib". The content
        // does not matter, because the tests supply their own readers and these never open the
        // files.
        for (const char* name : {"probe1.calib", "PROBE2.calib", "other.calib"})
            std::ofstream(m_folder.Path() / name) << "data set";
    }

    // Readings of the simulated arm holding the tip `tip` in one cone, spread over
    // the files that the reader is asked for.
    CalibrationFileReader ReaderOfFixedTip(const Eigen::Vector3d& tip, int poses)
    {
        const ArmGeometry arm = sim::specs::SimulatedArmGeometry();
        std::mt19937 random(99);
        std::vector<sCalibrationPose> all;
        std::vector<double> angles = {10, 40, 0, 80, 0, 60, 0};
        for (const Frame& target :
             PosesAroundFixedPoint(tip, Eigen::Vector3d(600, 150, -100), poses, random)) {
            // The angles go in as the previous solution and come out as the one for this target,
            // from which the readings are then made.
            EXPECT_TRUE(sim::specs::SolveAnglesForFlange(arm, target, angles));
            sCalibrationPose pose;
            pose.axisCount = 7;
            pose.readingCount = 8;
            // 0.003 degree of noise on every reading of every axis.
            pose.sample = sim::specs::SampleForAngles(arm, angles, 8, &random, 0.003);
            all.push_back(pose);
        }
        // The poses are copied into the function, but it also writes to the fixture's m_filesRead,
        // so it must not outlive the fixture.
        return [all, this](const std::filesystem::path& file, sCalibrationData& data) {
            m_filesRead.push_back(file.filename().string());
            const std::size_t half = all.size() / 2;
            // The first file read gets the first half, every later one the second half: 30 poses
            // become 15 and 15. m_filesRead is not cleared, so a second run in the same test would
            // not get the first half again.
            const bool first = m_filesRead.size() == 1;
            // Appends instead of assigning, so poses already in the data from an earlier file are
            // kept.
            data.poses.insert(data.poses.end(), all.begin() + (first ? 0 : half),
                              first ? all.begin() + half : all.end());
            return kOk;
        };
    }

    // The clock stands before the model because members are built in this order and the model is
    // built with the clock.
    platform::FakeClock m_clock;
    cKinetra m_model{m_clock};
    testsupport::TempFolder m_folder;
    std::vector<std::string> m_filesRead;
};

// Thirty poses split over two files must be fitted together, and the tip found must appear in the
// selected probe's data.
TEST_F(ProbeCalibration, FindsTheTipAndStoresItInTheProbe)
{
    const Eigen::Vector3d tip(0.31, -0.27, 92.48);
    cContactProbeCalibration calibration;
    sCalibrationParameters parameters{m_folder.Path().string(), "probe*.calib", &m_model,
                                      ReaderOfFixedTip(tip, 30)};
    double residual = -1.0;
    // Before Init there is no residual, and the call says so with a code instead of leaving the
    // caller with -1.
    EXPECT_EQ(calibration.GetResidualDeviation(residual), kNotInitialized);
    ASSERT_EQ(calibration.Init(parameters), kOk) << calibration.LastErrorText();
    ASSERT_EQ(calibration.Run(), kOk) << calibration.LastErrorText();
    // The pattern matches without regard to case, but the files are read in byte order of their
    // names, where the capital P comes before the small p. "other.calib" is not read.
    EXPECT_EQ(m_filesRead, (std::vector<std::string>{"PROBE2.calib", "probe1.calib"}));
    ASSERT_EQ(calibration.GetResidualDeviation(residual), kOk);
    EXPECT_GT(residual, 0.0);
    EXPECT_LT(residual, 0.1);  // readings with 0.003 degree of noise
    // Index -1 means the selected probe. X and Y of the tip are stored as deviations and Z as the
    // length.
    sProbeData probe;
    ASSERT_EQ(m_model.GetProbeData(-1, probe), kOk);
    EXPECT_NEAR(probe.fXDev, tip.x(), 0.05);
    EXPECT_NEAR(probe.fYDev, tip.y(), 0.05);
    EXPECT_NEAR(probe.fLength, tip.z(), 0.05);
}

// The scanner scans a 25.4 mm sphere from eight poses of the simulated arm; the
// calibration finds the scanner's mount offset and stores it in the probe's
// parameters, which the specs blob then carries.
TEST_F(ProbeCalibration, FindsTheScannerMountAndStoresItInTheProbe)
{
    // The scanner must be selected before the sub-models are built, since SolveV2 below runs on
    // them.
    ASSERT_EQ(m_model.SelectProbeUsingID(sim::specs::kScannerProbeID), kOk);
    ASSERT_EQ(m_model.InitSubModels(), kOk) << m_model.LastErrorText();
    const ArmGeometry arm = sim::specs::SimulatedArmGeometry();
    const Eigen::Matrix3d mount = Frame::FromXyzRxRyRz(0, 0, 0, 0, 0, 90).rotation;  // RZ 90 of the specs
    const Eigen::Vector3d offset(0.4, -62.1, 88.6);  // the specs say (0, -62.5, 88)
    const Eigen::Vector3d centre(600.0, 150.0, -100.0);
    const double radius = 12.7;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.005);
    std::vector<double> angles = {10, 40, 0, 80, 0, 60, 0};
    sCalibrationData scans;
    // Here the sphere's size is given as a diameter, 25.4 mm for the radius of 12.7 mm.
    scans.artefactDiameter = 2 * radius;
    for (int i = 0; i < 8; ++i) {
        Frame target;
        target.rotation = sim::specs::RandomDownwardTilt(random, 40.0);
        // The scanner looks at the sphere from 150 mm along its own Z axis.
        target.translation = centre - target.rotation * (mount * Eigen::Vector3d(0, 0, 150.0) + offset);
        ASSERT_TRUE(sim::specs::SolveAnglesForFlange(arm, target, angles));
        sCalibrationPose pose;
        pose.axisCount = 7;
        pose.sample = sim::specs::SampleForAngles(arm, angles);
        // The flange where the whole encoder counts put it.
        SolvedPose solved;
        // The scan points are computed from the solved flange and not from the target: rounding to
        // counts moves the flange a little, and that shift would otherwise enter the residual as
        // an error.
        ASSERT_EQ(m_model.SolveV2(7, 1, pose.sample, solved), kOk) << m_model.LastErrorText();
        for (int p = 0; p < 40; ++p) {
            const Eigen::Vector3d direction(unit(random), unit(random), -std::abs(unit(random)) - 0.2);
            const Eigen::Vector3d world =
                centre + radius * (solved.armFrame.rotation * mount * direction.normalized());
            // The same backward chain as in the bare fit: world, flange, less the offset, then the
            // scanner's axes.
            const Eigen::Vector3d local = mount.transpose() * (solved.armFrame.Inverse() * world - offset);
            pose.scanPoints.push_back(local + Eigen::Vector3d(noise(random), noise(random), noise(random)));
        }
        scans.poses.push_back(pose);
    }
    cScannerProbeCalibration calibration;
    // The pattern names a single file, so this reader may overwrite the data as a whole. It refers
    // to the local scans, which live until the test ends.
    const sCalibrationParameters parameters{m_folder.Path().string(), "probe1.calib", &m_model,
                                            [&](const std::filesystem::path&, sCalibrationData& data) {
                                                data = scans;
                                                return kOk;
                                            }};
    ASSERT_EQ(calibration.Init(parameters), kOk) << calibration.LastErrorText();
    ASSERT_EQ(calibration.Run(), kOk) << calibration.LastErrorText();
    double residual = -1.0;
    ASSERT_EQ(calibration.GetResidualDeviation(residual), kOk);
    EXPECT_GT(residual, 0.0);
    EXPECT_LT(residual, 0.01);

    std::vector<std::byte> blob;
    ASSERT_EQ(m_model.GetSpecsBlob(blob), kOk);
    platform::FakeClock clock;
    cKinetra stored(clock);
    // A second model loaded from the saved blob shows that the offset went into the specs and not
    // just into the running model.
    ASSERT_EQ(stored.InitUsingSpecsBlob(blob), kOk) << stored.LastErrorText();
    // The selection is made anew here, because index -1 below reads the selected probe.
    ASSERT_EQ(stored.SelectProbeUsingID(sim::specs::kScannerProbeID), kOk);
    for (cKinetra* model : {&m_model, &stored}) {
        sProbeData probe;
        ASSERT_EQ(model->GetProbeData(-1, probe), kOk);
        EXPECT_NEAR(probe.fXDev, offset.x(), 0.02);
        EXPECT_NEAR(probe.fYDev, offset.y(), 0.02);
        EXPECT_NEAR(probe.fLength, offset.z(), 0.02);
    }
}

// Init refuses missing settings and a probe of the wrong kind, while missing or unreadable files
// show up in Run.
TEST_F(ProbeCalibration, RefusesWhatItCannotCalibrate)
{
    cContactProbeCalibration calibration;
    sCalibrationParameters parameters{m_folder.Path().string(), "probe*.calib", &m_model,
                                      ReaderOfFixedTip(Eigen::Vector3d(0, 0, 92), 6)};
    struct Case {
        const char* name;
        std::function<void(sCalibrationParameters&)> change;
    };
    const Case cases[] = {
        {"no model", [](auto& p) { p.model = nullptr; }},
        {"no reader", [](auto& p) { p.reader = nullptr; }},
        {"no folder", [](auto& p) { p.dataFolder.clear(); }},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so one setting is wrong at a time.
        sCalibrationParameters changed = parameters;
        c.change(changed);
        EXPECT_EQ(calibration.Init(changed), kBadArgument) << c.name;
    }
    ASSERT_EQ(m_model.SelectProbeUsingID(sim::specs::kScannerProbeID), kOk);
    // The contact calibration refuses the scanner, and the scanner calibration accepts the very
    // same parameters, so the probe's sensor type alone makes the difference.
    EXPECT_EQ(calibration.Init(parameters), kBadArgument);
    EXPECT_NE(calibration.LastErrorText().find("sensor type 4"), std::string::npos);
    cScannerProbeCalibration scanner;
    EXPECT_EQ(scanner.Init(parameters), kOk);

    // Back to the ball probe; with the scanner still selected, Init would fail before the file
    // checks are reached.
    ASSERT_EQ(m_model.SelectProbeUsingID(sim::specs::kBall6ProbeID), kOk);
    parameters.filePattern = "none*.calib";
    ASSERT_EQ(calibration.Init(parameters), kOk);
    // A pattern without a match passes Init and is reported by Run.
    EXPECT_EQ(calibration.Run(), kNotFound);
    parameters.filePattern = "probe*.calib";
    parameters.reader = [](const std::filesystem::path&, sCalibrationData&) { return kFileAccess; };
    ASSERT_EQ(calibration.Init(parameters), kOk);
    EXPECT_EQ(calibration.Run(), kFileAccess);
    // The reader's own code comes through unchanged, and the text names the file at which it
    // stopped, the first one in reading order.
    EXPECT_NE(calibration.LastErrorText().find("PROBE2.calib"), std::string::npos);
}

}  // namespace
