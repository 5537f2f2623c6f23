#pragma once
// The calibration objects of contact and scanner probes. A calibration reads the
// calibration data sets of a folder (the files that match a pattern, read through
// the caller's reader, since the data-set format belongs to the system), solves
// every pose with the arm geometry of the model's selected assembly, calibrates the
// model's selected probe and writes the result into that probe's parameters: the
// caller then stores the model's specs blob, or drops the model.
//  - cContactProbeCalibration: a ball probe whose tip rests in one cone while the
//    arm takes many poses; finds the tip offset (Dx, Dy, Dz).
//  - cScannerProbeCalibration: a scanner that scans a sphere from several poses;
//    finds the scanner's mount offset (Dx, Dy, Dz), its rotation kept.
// The residual deviation is the RMS deviation (mm) that remains after the fit.
// Not thread-safe; the model must not be used by another thread meanwhile.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/result.h"
#include "vendorlibs/kinematics/solve/arm_sample.h"
#include "vendorlibs/kinematics/solve/calibration_solvers.h"

namespace kinematics {

// One measured pose of a calibration data set.
struct sCalibrationPose {
    uint32_t axisCount = 0;
    uint32_t readingCount = 1;
    ArmSample sample;
    std::vector<Eigen::Vector3d> scanPoints;  // scanner probes: the scanned points, scanner coordinates
};

struct sCalibrationData {
    std::vector<sCalibrationPose> poses;
    double artefactDiameter = 0.0;  // the sphere's diameter, mm; 0 when not known
};

// Appends the poses of one data-set file; a result code (0 success).
using CalibrationFileReader =
    std::function<ResultCode(const std::filesystem::path& file, sCalibrationData& data)>;

struct sCalibrationParameters {
    std::string dataFolder;   // the system's path text
    std::string filePattern;  // e.g. "probe*.calib"
    cKinetra* model = nullptr;
    CalibrationFileReader reader;
};

class cProbeCalibration {
public:
    virtual ~cProbeCalibration() = default;

    // kBadArgument for a missing model, reader, folder or pattern, or when the
    // model's selected probe is not of the calibration's kind.
    ResultCode Init(const sCalibrationParameters& parameters);
    // kNotFound when no file matches; the reader's code when it fails; the
    // solver's code (kTimeout still leaves a result in the probe).
    ResultCode Run();
    // kNotInitialized before a Run that produced a result.
    ResultCode GetResidualDeviation(double& deviation) const;
    const std::string& LastErrorText() const { return m_lastError; }

protected:
    virtual bool AcceptsSensor(uint8_t sensorType) const = 0;
    // Solves the calibration from the flange frames of the poses and writes it into
    // the model's selected probe.
    virtual ResultCode Calibrate(const std::vector<Frame>& flanges, const sCalibrationData& data,
                                 double& residual) = 0;

    ResultCode Fail(ResultCode code, std::string text);
    cKinetra& Model() { return *m_parameters.model; }

private:
    sCalibrationParameters m_parameters;
    bool m_initialised = false;
    bool m_haveResult = false;
    double m_residual = 0.0;
    std::string m_lastError;
};

class cContactProbeCalibration : public cProbeCalibration {
protected:
    bool AcceptsSensor(uint8_t sensorType) const override;
    ResultCode Calibrate(const std::vector<Frame>& flanges, const sCalibrationData& data,
                         double& residual) override;
};

class cScannerProbeCalibration : public cProbeCalibration {
protected:
    bool AcceptsSensor(uint8_t sensorType) const override;
    ResultCode Calibrate(const std::vector<Frame>& flanges, const sCalibrationData& data,
                         double& residual) override;
};

}  // namespace kinematics
