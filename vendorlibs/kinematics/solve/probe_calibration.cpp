/*
 * Runs a probe calibration from recorded files to updated probe values in the model. Init checks
 * the parameters and the selected probe and must succeed before Run. Run reads the matching files,
 * turns each pose into a flange frame with the model's arm geometry, and passes the frames to
 * Calibrate, which the contact and scanner classes implement with their own solver. These write
 * the offset found to the model and return the residual, which Run keeps for GetResidualDeviation.
 */
#include "vendorlibs/kinematics/solve/probe_calibration.h"

#include "platform/format.h"
#include "vendorlibs/kinematics/log_sink.h"
#include "vendorlibs/kinematics/model/files.h"
#include "vendorlibs/kinematics/solve/solver.h"

namespace kinematics {

// Keeps the text, logs it and hands the code back, so a caller can report and return in one
// statement.
ResultCode cProbeCalibration::Fail(ResultCode code, std::string text)
{
    m_lastError = std::move(text);
    detail::LogLibraryError("probe calibration - %s", m_lastError);
    return code;
}

ResultCode cProbeCalibration::Init(const sCalibrationParameters& parameters)
{
    // Cleared before the checks, so a failed Init also ends an earlier setup: Run is refused and
    // the old residual is no longer given out.
    m_initialised = false;
    m_haveResult = false;
    if (!parameters.model || !parameters.reader || parameters.dataFolder.empty() ||
        parameters.filePattern.empty())
        return Fail(kBadArgument,
                    "the model, the reader, the data folder and the file pattern are all needed");
    sProbeCommonData probe;
    if (parameters.model->GetProbeCommonData(probe) != kOk || !probe.bValid)
        return Fail(kBadArgument, "the model has no complete probe selected");
    // The derived class decides here, before the parameters are stored, so its answer has to rest
    // on the sensor type alone.
    if (!AcceptsSensor(probe.Type))
        return Fail(kBadArgument,
                    platform::Format("a probe of sensor type %u is not calibrated this way", probe.Type));
    m_parameters = parameters;
    m_initialised = true;
    return kOk;
}

ResultCode cProbeCalibration::Run()
{
    if (!m_initialised) return Fail(kNotInitialized, "Run before Init");
    std::vector<std::filesystem::path> files;
    std::string error;
    if (const ResultCode result =
            detail::ListMatchingFiles(m_parameters.dataFolder, m_parameters.filePattern, files, error);
        result != kOk)
        return Fail(result, error);
    // An empty list is not an error of the listing itself, but without files there would be no
    // poses to solve.
    if (files.empty())
        return Fail(kNotFound, platform::Format("no file matches '%s' in '%s'", m_parameters.filePattern,
                                                m_parameters.dataFolder));
    sCalibrationData data;
    for (const std::filesystem::path& file : files) {
        // Each file is read into the same data object, so poses from several files come together
        // only if the reader adds to what is there.
        if (const ResultCode result = m_parameters.reader(file, data); result != kOk)
            return Fail(result, platform::Format("cannot read '%s'", file.string()));
    }

    ArmGeometry geometry;
    if (const ResultCode result = Model().BuildArmGeometry(geometry); result != kOk)
        return Fail(result, "the model's arm geometry cannot be built");
    std::vector<Frame> flanges;
    flanges.reserve(data.poses.size());
    // One frame is added per pose, in the same order, because the scanner calibration pairs frames
    // and poses by index. A pose that cannot be solved therefore ends the run rather than being
    // left out. Messages count poses from 1.
    for (std::size_t index = 0; index < data.poses.size(); ++index) {
        const sCalibrationPose& pose = data.poses[index];
        JointState joints;
        if (const ResultCode result =
                SolveJointAngles(geometry, pose.sample, pose.axisCount, pose.readingCount, {}, joints, error);
            result != kOk)
            return Fail(result, platform::Format("pose %zu: %s", index + 1, error));
        Frame flange;
        // Only the first axisCount angles are passed on, so a pose with fewer axes than the arm is
        // refused here.
        if (const ResultCode result = ForwardKinematics(
                geometry, std::span<const double>(joints.anglesDeg.data(), pose.axisCount), flange);
            result != kOk)
            return Fail(result, platform::Format("pose %zu: fewer angles than axes", index + 1));
        flanges.push_back(flange);
    }

    double residual = 0.0;
    const ResultCode result = Calibrate(flanges, data, residual);
    // A timeout still counts as a result, since the scanner calibration then stores its last
    // estimate; the caller sees the code and can decide.
    if (result == kOk || result == kTimeout) {
        m_residual = residual;
        m_haveResult = true;
    }
    return result;
}

// Gives kNotInitialized and leaves the argument alone until a Run since the last Init has produced
// a result.
ResultCode cProbeCalibration::GetResidualDeviation(double& deviation) const
{
    if (!m_haveResult) return kNotInitialized;
    deviation = m_residual;
    return kOk;
}

bool cContactProbeCalibration::AcceptsSensor(uint8_t sensorType) const
{
    return IsContactSensor(sensorType);
}

// Needs only the flange frames, as the tip rests in one point and the recorded data adds nothing
// to the equations.
ResultCode cContactProbeCalibration::Calibrate(const std::vector<Frame>& flanges, const sCalibrationData&,
                                               double& residual)
{
    FixedTipSolution solution;
    std::string error;
    if (const ResultCode result = CalibrateFixedTip(flanges, solution, error); result != kOk)
        return Fail(result, error);
    // The tip offset is split over two setters: x and y as the deviation, z as the length. The
    // length is not tried when the first call is refused.
    ResultCode result = Model().SetProbeXYDev(solution.tipOffset.x(), solution.tipOffset.y());
    if (result == kOk) result = Model().SetProbeLength(solution.tipOffset.z());
    if (result != kOk) return Fail(result, "the probe cannot take the result: " + Model().LastErrorText());
    residual = solution.residualRms;
    return kOk;
}

bool cScannerProbeCalibration::AcceptsSensor(uint8_t sensorType) const
{
    return IsScannerSensor(sensorType);
}

ResultCode cScannerProbeCalibration::Calibrate(const std::vector<Frame>& flanges,
                                               const sCalibrationData& data, double& residual)
{
    ProbeGeometry probe;
    if (const ResultCode result = Model().GetProbeGeometry(probe); result != kOk)
        return Fail(result, "the selected probe has no geometry");
    std::vector<SphereScan> scans;
    // The scans rely on frame and pose at the same index belonging together.
    for (std::size_t index = 0; index < flanges.size(); ++index)
        scans.push_back(SphereScan{flanges[index], data.poses[index].scanPoints});
    ScannerMountSolution solution;
    std::string error;
    // The probe's present mount supplies the fixed rotation and the starting offset. An artefact
    // diameter of 0 or less makes the solver fit the radius too.
    const ResultCode result = CalibrateScannerOnSphere(scans, probe.mount.rotation, probe.mount.translation,
                                                       data.artefactDiameter, solution, error);
    if (result != kOk && result != kTimeout) return Fail(result, error);
    // Called only to log and keep the message; the last estimate is still stored below.
    if (result == kTimeout) Fail(result, error);
    // Held apart from the solver's result, so that a timeout is still returned after the values
    // have been stored.
    ResultCode stored = Model().SetProbeXYDev(solution.mountOffset.x(), solution.mountOffset.y());
    if (stored == kOk) stored = Model().SetProbeLength(solution.mountOffset.z());
    if (stored != kOk) return Fail(stored, "the probe cannot take the result: " + Model().LastErrorText());
    residual = solution.residualRms;
    return result;
}

}  // namespace kinematics
