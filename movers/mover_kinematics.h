#pragma once
// What a mover asks of its kinematic model, as one small interface: the adapter
// over the kinematic model library implements it, tests use a double. Every call
// returns a result code (0 success) and is made under the mover's model lock,
// except where the caller says otherwise.

#include <cstdint>
#include <string>

#include "foundation/result_codes.h"
#include "movers/probes/probe_records.h"
#include "scanners/scanner_kinematics.h"

class IMoverKinematics {
public:
    virtual ~IMoverKinematics() = default;

    virtual ResultCode GetNumberOfProbes(uint32_t& count) = 0;
    virtual ResultCode GetProbeData(int32_t index, sProbeDataBlockBytes& block) = 0;
    // The properties of probe component `index` (component kind 2).
    virtual ResultCode GetProbeComponentProperties(int32_t index,
                                                   sProbeComponentPropertiesBytes& properties) = 0;
    // The probe frame's point `point` (probe coordinates) for the arm pose given by
    // position and row-major matrix, in arm coordinates.
    virtual ResultCode SolveProbePoint(const double position[3], const double matrix[9],
                                       const double point[3], double result[3]) = 0;
    // Reads the probe common data of a probe template file. On failure
    // `failedCall` names the library call that failed, as it appears in the log
    // ("Kinetra.GetProbeModelUsingFilesPath", "pProbeModel->Init" or
    // "pProbeModel->GetProbeCommonData").
    virtual ResultCode ReadProbeTemplate(const std::string& path, sProbeCommonDataBytes& common,
                                         std::string& failedCall) = 0;
    // The current probe model's kind and, for kind 7, its values 7 and 8; kind 0
    // when no probe is selected. On failure `failedCall` is
    // "pKinetra->GetCurrentProbeModel" or "pProbeModel->GetValue".
    virtual ResultCode GetCurrentProbeModelValues(int32_t& kind, double& value7, double& value8,
                                                  std::string& failedCall) = 0;
    // The library's text of its last failure.
    virtual std::string LastErrorText() = 0;
    // The face of this model that a scanner's frame combination solves with, under
    // the same lock; none when the model cannot solve arm blocks.
    virtual IScannerKinematics* ScannerKinematics() { return nullptr; }
};
