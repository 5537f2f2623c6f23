/*
 * Produces probe calibration files by working backwards from a known answer. For each pose a
 * random downward orientation is drawn, the flange is placed so that the probe tip meets the cone
 * or the scanner faces the sphere, and cDataSetBuilder solves the joint angles and turns them into
 * noisy encoder readings. The scan lines are gathered in memory and written by WriteDataSet at the
 * end, so an unreachable pose leaves no file behind. Orientations, noise and scan points all draw
 * from the builder's one generator, which makes the order of the draws part of the result.
 */
#include "sim/specs/calibration_data_sets.h"

#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "platform/folders.h"
#include "platform/format.h"
#include "references/calibdata/calib_data_set.h"
#include "sim/specs/arm_poses.h"
#include "sim/specs/simulated_arm_specs.h"
#include "vendorlibs/kinematics/base/frame.h"

namespace sim::specs {

namespace {

using kinematics::Frame;

// Carries what runs on from pose to pose in one data set: the joint angles last solved, the random
// generator, the time and the trigger index. Use a new builder for each data set, or its time
// stamps and triggers continue from the previous one.
class cDataSetBuilder {
public:
    cDataSetBuilder(uint32_t seed, double noiseDeg)
        : m_random(seed), m_noise(0.0, noiseDeg), m_noiseDeg(noiseDeg)
    {
    }

    std::mt19937& Random() { return m_random; }

    // A scan line of the arm holding its flange at `flange`; false when the arm
    // cannot reach it.
    bool AddPose(const Frame& flange, uint32_t readings, sCalibScanLine& line)
    {
        // The search starts from the previous pose's angles and leaves its own result there for
        // the next pose.
        if (!SolveAnglesForFlange(m_arm, flange, m_angles)) return false;
        line.dwNbRawArmPos = std::min<uint32_t>(readings, kCalibMaxRawArmPos);
        for (uint32_t r = 0; r < line.dwNbRawArmPos; ++r) {
            // The noise goes on a copy, so m_angles keeps the exact solution. SampleForAngles is
            // then called without a generator, or the noise would be added twice.
            std::vector<double> noisy = m_angles;
            if (m_noiseDeg > 0.0)
                for (double& angle : noisy) angle += m_noise(m_random);
            const kinematics::ArmSample sample = SampleForAngles(m_arm, noisy, 1);
            sCalibRawArmPos& raw = line.RawArmPositions[r];
            raw.bValid = 1;
            for (std::size_t k = 0; k < m_arm.axes.size(); ++k) {
                raw.EncoderReadings[0][k].lPosition = sample.readings[0][k].count;
                raw.EncoderReadings[0][k].wSin = static_cast<uint16_t>(sample.readings[0][k].interpolation1);
                raw.EncoderReadings[0][k].wCos = static_cast<uint16_t>(sample.readings[0][k].interpolation2);
            }
            // Time moves on by 2 per reading and by another 500 after each pose, while the trigger
            // index just counts on. With three readings the first pose has the times 1000, 1002
            // and 1004 and triggers 1 to 3; the second starts at 1506 with trigger 4.
            raw.dwTimeStamp = m_time;
            raw.dwTriggerIndex = m_trigger++;
            m_time += 2;
        }
        // The stored pose is the one asked for, not one computed from the noisy counts, so the two
        // differ by the noise.
        line.ArmPos.bValid = 1;
        for (int i = 0; i < 3; ++i) line.ArmPos.XYZ[static_cast<std::size_t>(i)] = flange.translation[i];
        // The matrix is stored row by row: i = 5 is row 1, column 2.
        for (int i = 0; i < 9; ++i)
            line.ArmPos.Matrix[static_cast<std::size_t>(i)] = flange.rotation(i / 3, i % 3);
        m_time += 500;
        return true;
    }

    uint32_t AxisCount() const { return static_cast<uint32_t>(m_arm.axes.size()); }

private:
    kinematics::ArmGeometry m_arm = SimulatedArmGeometry();
    // Start of the first search, one angle for each of the seven axes. The bent hinges (40, 80 and
    // 60 degrees) keep it away from a straight arm, where rotation axes line up.
    std::vector<double> m_angles{10, 40, 0, 80, 0, 60, 0};
    std::mt19937 m_random;
    std::normal_distribution<double> m_noise;
    double m_noiseDeg;
    uint32_t m_time = 1000;
    uint32_t m_trigger = 1;
};

// Writes one scan with a single pass that takes over all the lines. `probe` and `artefact` are
// lists of the form "Key = value; Key = value", parsed into entries of their own. Both failures,
// creating and writing, give kFileAccess and a text in `error`.
ResultCode WriteDataSet(const std::filesystem::path& file, uint32_t axisCount, const std::string& probe,
                        const std::string& artefact, std::vector<sCalibScanLine> lines, std::string& error,
                        platform::Clock& clock)
{
    CCalibDataSet dataSet(clock);
    const std::string path = platform::FromNativePath(file);
    if (!dataSet.Create(path)) {
        error = "cannot create '" + file.string() + "'";
        return kinematics::kFileAccess;
    }
    cVariableList& vars = dataSet.m_Vars;
    vars.SetString("Type", "ProbeCalibration");
    vars.SetString("Script name", "Probe calibration.sc");
    vars.SetInt("Nb encoders", static_cast<int32_t>(axisCount));
    vars.Get("Probe").Parse(probe);
    vars.Get("Artefact").Parse(artefact);
    vars.SetString("Body storage type", "binary");
    sCalibPass& pass = dataSet.m_LstScans.emplace_back().LstPasses.emplace_back();
    dataSet.m_LstScans.back().Name = "Scan 1";
    pass.Name = "Pass 1";
    pass.LstPassElts = std::move(lines);
    const ResultCode written = dataSet.WriteToFile(CALIB_STORAGE_BINARY, true);
    // Closed before the result is looked at, so that a failed write does not leave the data set
    // open.
    dataSet.Close();
    if (written != 0) {
        error = platform::Format("cannot write '%s' (0x%lx)", file.string(), written);
        return kinematics::kFileAccess;
    }
    return kinematics::kOk;
}

std::string ProbeProperty(uint64_t id, const std::string& name)
{
    return platform::Format("ID = %llu; Name = %s", id, name);
}

}  // namespace

ResultCode WriteContactProbeDataSet(const sContactProbeDataSet& set, const std::filesystem::path& file,
                                    std::string& error, platform::Clock& clock)
{
    cDataSetBuilder builder(set.seed, set.noiseDeg);
    std::vector<sCalibScanLine> lines;
    for (int pose = 0; pose < set.poseCount; ++pose) {
        Frame flange;
        flange.rotation = RandomDownwardTilt(builder.Random(), 50.0);
        // The tip lies at translation + rotation * tip, so this puts it into the cone. With an
        // untilted probe and the tip (0, 0, 92), rotation * tip is (0, 0, -92), and the cone (600,
        // 150, -100) needs the flange at (600, 150, -8).
        flange.translation = set.cone - flange.rotation * set.tip;
        sCalibScanLine& line = lines.emplace_back();
        if (!builder.AddPose(flange, set.readingsPerPose, line)) {
            error = platform::Format("pose %ld cannot be reached", static_cast<long>(pose + 1));
            return kinematics::kBadInputData;
        }
        for (int i = 0; i < 3; ++i) line.ProbeXYZ[static_cast<std::size_t>(i)] = set.cone[i];
        line.iProbing = 1;
    }
    return WriteDataSet(file, builder.AxisCount(), ProbeProperty(set.probeId, set.probeName), "Kind = Cone",
                        std::move(lines), error, clock);
}

ResultCode WriteScannerProbeDataSet(const sScannerProbeDataSet& set, const std::filesystem::path& file,
                                    std::string& error, platform::Clock& clock)
{
    cDataSetBuilder builder(set.seed, set.noiseDeg);
    // Turns directions from the scanner's axes into the flange's; its transpose turns them back.
    const Eigen::Matrix3d mount =
        Frame::FromXyzRxRyRz(0, 0, 0, set.mountAnglesDeg.x(), set.mountAnglesDeg.y(), set.mountAnglesDeg.z())
            .rotation;
    const double radius = set.diameter / 2.0;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, set.noiseMm > 0.0 ? set.noiseMm : 1.0);
    std::vector<sCalibScanLine> lines;
    for (int pose = 0; pose < set.poseCount; ++pose) {
        Frame flange;
        flange.rotation = RandomDownwardTilt(builder.Random(), 40.0);
        // Steps back 150 mm from the sphere's centre along the scanner's viewing axis. Looking
        // straight down at (700, 100, 50), the scanner's origin comes to (700, 100, 200).
        const Eigen::Vector3d scannerOrigin =
            set.centre - flange.rotation * mount * Eigen::Vector3d(0, 0, 150.0);
        flange.translation = scannerOrigin - flange.rotation * set.mountOffset;
        sCalibScanLine& line = lines.emplace_back();
        if (!builder.AddPose(flange, 1, line)) {
            error = platform::Format("pose %ld cannot be reached", static_cast<long>(pose + 1));
            return kinematics::kBadInputData;
        }
        const auto count = static_cast<uint32_t>(set.pointsPerPose);
        line.pScanPoints = std::make_unique<sCalibScanPoint[]>(count);
        line.dwNbScanPoints = count;
        line.dwNbValidScanPoints = count;
        for (uint32_t i = 0; i < count; ++i) {
            // Points on the half of the sphere that faces the scanner.
            const Eigen::Vector3d direction(unit(builder.Random()), unit(builder.Random()),
                                            -std::abs(unit(builder.Random())) - 0.2);
            // The direction is in scanner axes. Its z lies between -1.2 and -0.2 before
            // normalizing, so it points back towards the scanner and can never have zero length.
            const Eigen::Vector3d world =
                set.centre + radius * (flange.rotation * mount * direction.normalized());
            // Goes back through the chain: out of the flange frame, off the mount's offset, out of
            // the mount's rotation. The sphere's nearest point on the viewing axis comes to z =
            // 150 - 12.7 = 137.3 for a diameter of 25.4. Noise is added after this, in scanner
            // axes.
            Eigen::Vector3d local = mount.transpose() * (flange.Inverse() * world - set.mountOffset);
            if (set.noiseMm > 0.0)
                local += Eigen::Vector3d(noise(builder.Random()), noise(builder.Random()),
                                         noise(builder.Random()));
            sCalibScanPoint& point = line.pScanPoints[i];
            point.X = local.x();
            point.Y = local.y();
            point.Z = local.z();
            point.bValid = 1;
        }
    }
    return WriteDataSet(file, builder.AxisCount(), ProbeProperty(set.probeId, set.probeName),
                        platform::Format("Kind = Sphere; Diameter = %.4f", set.diameter), std::move(lines),
                        error, clock);
}

// The fields not set here keep their defaults: 30 poses of 3 readings, thus 90 raw samples.
sContactProbeDataSet SimulatedContactProbeDataSet()
{
    sContactProbeDataSet set;
    set.probeId = kBall6ProbeID;
    set.probeName = "Ball 6 mm x 50";
    set.tip = Eigen::Vector3d(0.21, -0.14, 92.37);
    set.seed = 4401;
    return set;
}

// With the default 8 poses of 40 points the file holds 320 scan points.
sScannerProbeDataSet SimulatedScannerProbeDataSet()
{
    sScannerProbeDataSet set;
    set.probeId = kScannerProbeID;
    set.probeName = "QZ3 scanner";
    set.mountOffset = Eigen::Vector3d(0.35, -62.2, 88.4);
    set.seed = 7301;
    return set;
}

ResultCode WriteCalibrationDataSets(const std::filesystem::path& folder, std::string& error)
{
    const sContactProbeDataSet contact = SimulatedContactProbeDataSet();
    const sScannerProbeDataSet scanner = SimulatedScannerProbeDataSet();
    for (const std::string& name : {contact.probeName, scanner.probeName}) {
        if (!platform::EnsureFolder(folder / name)) {
            error = "cannot create '" + (folder / name).string() + "'";
            return kinematics::kFileAccess;
        }
    }
    const ResultCode result =
        WriteContactProbeDataSet(contact, folder / contact.probeName / "probecal.calib", error);
    // The contact probe's file stays in place when the scanner's fails afterwards.
    if (result != kinematics::kOk) return result;
    return WriteScannerProbeDataSet(scanner, folder / scanner.probeName / "probecal.calib", error);
}

}  // namespace sim::specs
