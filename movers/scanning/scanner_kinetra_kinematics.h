#pragma once
// The scanner's kinematics over the kinematic model library: the frame
// combination of the mounted scanner solves the mover's arm blocks and its
// sensor points with the mover's own model. Every call is made under the mover's
// model lock, which the scanner holds (it receives the lock with this object).
// Matrices and poses are the library's exchange form: the rotation row by row,
// then the translation.

#include <functional>

#include "scanners/scanner_kinematics.h"

namespace kinematics {
class cKinetra;
}

class cScannerKinetraKinematics final : public IScannerKinematics {
public:
    // `poseSolved` receives every solved pose (none: nothing is done with them).
    explicit cScannerKinetraKinematics(kinematics::cKinetra& model,
                                       std::function<void(const double*)> poseSolved = {});

    ResultCode SolveV2(uint32_t armInfoWord, uint32_t positionWord, const uint8_t* armBlock, uint8_t* state1,
                       uint8_t* state2, double* matrix) override;
    ResultCode SolveV3(uint32_t armInfoWord, uint32_t positionWord, const uint8_t* armBlock, uint8_t* state1,
                       uint8_t* state2, double* matrix, const double* extraPose) override;
    ResultCode SolveProbeModel(const double* pose, double* frame) override;
    ResultCode SolveProbeModel(const double* pose, uint32_t count, const double* points, double* frame,
                               double* measured) override;
    ResultCode SolveV4(const sLatchPoseRequest& request, double* matrix) override;
    ResultCode GetSelectedProbeID(uint64_t* probeId) override;
    ResultCode SelectProbeUsingID(uint64_t probeId) override;
    ResultCode InitProbeModel() override;
    void PoseSolved(const double* matrix) override;

private:
    kinematics::cKinetra& m_model;
    std::function<void(const double*)> m_poseSolved;
};
