#pragma once
// cOrxProbeCalibration: probe calibration on the current arm.
//  1. CalibrateProbe starts the data collector's probe-calibration script, which
//     measures an artefact and leaves calibration data sets "probe*.calib" in a
//     folder under the CalibData folder.
//  2. RunProbeCalibrationCalculation (client request) calibrates the mounted probe
//     from those data sets in a kinematic model of its own, loaded with the arm's
//     user specs and the probe's theoretical specs from the arm's memory, and
//     returns the residual deviation.
//  3. ValidateProbeCalibration stores the calibrated probe, under the client's name
//     and with the residual as its calculation result, into the arm's user specs;
//     CancelProbeCalibration drops it.
// InvalidateAllProbeCalibrations marks every probe of the arm's specs (but the
// reference probe) as not calibrated.
//
// The folder a client names is used only when, made canonical (".." resolved,
// links followed), it lies inside the CalibData folder; every text of a request is
// read within its field. A calibration data set is closed on every path.
//
// Threads: the operations of client requests may come from the main thread or the
// orchestrator thread; the calibration in progress has a lock of its own. The
// arm's model is used under the mover's model lock. CalibrateProbe and
// StartCalibrationScript may let the operator choose a method: they must be
// called without any mover lock held.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "arm/mover/probes/probe_calibration_records.h"
#include "foundation/operator/ui_services.h"
#include "foundation/result_codes.h"
#include "movers/mover_context.h"
#include "movers/probes/current_probe.h"
#include "vendorlibs/kinematics/solve/probe_calibration.h"

namespace kinematics {
class cKinetra;
}  // namespace kinematics

// What the probe calibration asks of the arm mover.
class IOrxCalibrationArm {
public:
    virtual ~IOrxCalibrationArm() = default;
    // A copy of the mounted probe as the mover knows it.
    virtual sCurrentProbe MountedProbe() = 0;
    // Sets the mounted probe's type (the caller holds the record lock).
    virtual void SetCurrentProbeType(int32_t type) = 0;
    // The arm's kinematic model (null when there is none) and the lock that guards it.
    virtual kinematics::cKinetra* ArmModel() = 0;
    virtual std::recursive_mutex& ModelLock() = 0;
    // The mover's GetSpecs and SetNewSpecs.
    virtual ResultCode GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind) = 0;
    virtual ResultCode SetNewSpecs(const std::vector<std::byte>& specs, uint32_t flags, uint32_t option) = 0;
    // eSpecsMode: 3 factory and 4 user specs are the arm's own.
    virtual uint32_t SpecsMode() = 0;
    // Arm memory block 3 (the probe's theoretical specs); false with the
    // motherboard's last error code and its text.
    virtual bool ReadProbeMemory(std::vector<uint8_t>& data, uint32_t& code, std::string& text) = 0;
    // eArmModel, and the two values of the specs' summary that tell whether the
    // probe adapter is in use (performance level 1 and arm version 2 or more).
    virtual int32_t ArmModelNumber() = 0;
    virtual int32_t PerformanceLevel() = 0;
    virtual int32_t ArmVersion() = 0;
    virtual uint32_t ProbeModeFlags() = 0;
};

// The script start of CalibrateProbe, as read from the arm.
struct sCalibrationScript {
    ui::sScriptRequest request;
    int32_t nProbeType = 0;
    int32_t nProbeSubType = -1;
    int32_t nPerformanceLevel = 0;
    int32_t nArmVersion = 0;
    uint32_t dwProbeModeFlags = 0;
    int32_t nArmModel = 0;
};

// The kinematic library's calibration object of each kind of probe.
enum class eCalibrationKind { Contact, Scanner };
using CalibrationObjectMaker =
    std::function<std::unique_ptr<kinematics::cProbeCalibration>(eCalibrationKind)>;
std::unique_ptr<kinematics::cProbeCalibration> MakeLibraryCalibrationObject(eCalibrationKind kind);

class cOrxProbeCalibration {
public:
    cOrxProbeCalibration(const sMoverContext& context, IOrxCalibrationArm& arm,
                         CalibrationObjectMaker makeCalibration = MakeLibraryCalibrationObject);
    ~cOrxProbeCalibration();
    cOrxProbeCalibration(const cOrxProbeCalibration&) = delete;
    cOrxProbeCalibration& operator=(const cOrxProbeCalibration&) = delete;

    // Prepares and starts the calibration script; false after an error, which is
    // logged and shown in the service message box.
    bool CalibrateProbe();
    // Reads the mounted probe's type from the arm's model and sets it as the
    // current probe's type (the caller holds the record lock). Raises.
    sCalibrationScript PrepareCalibrationScript();
    // Starts the script; a refused start raises translation 30008.
    void StartCalibrationScript(const sCalibrationScript& script);
    // The same, with an error logged and shown in the service message box; true
    // when the script started.
    bool StartScript(const sCalibrationScript& script);

    ResultCode RunProbeCalibrationCalculation(const sProbeCalibrationRequest& request,
                                              sProbeCalibrationResult& result);
    ResultCode ValidateProbeCalibration(const sProbeCalibrationValidation& validation);
    // Always 0.
    ResultCode CancelProbeCalibration(const sProbeCalibrationValidation& validation);
    ResultCode InvalidateAllProbeCalibrations();

    // The calibration in progress: its probe (0: none) and residual deviation.
    uint64_t ProbeInProgress();
    double ResidualDeviation();

private:
    // Where the request's data lies, checked against the CalibData folder.
    std::string CalibrationFolder(const sProbeCalibrationRequest& request, ResultCode& result) const;
    void Release();

    const sMoverContext& m_context;
    IOrxCalibrationArm& m_arm;
    CalibrationObjectMaker m_makeCalibration;

    // The calibration in progress.
    struct sProbeCalibration {
        std::unique_ptr<kinematics::cKinetra> pKinetra;
        uint64_t qwProbeId = 0;
        double dResidualDeviation = 0.0;
    };
    std::mutex m_csCalibration;
    sProbeCalibration m_ProbeCalibration;
};
