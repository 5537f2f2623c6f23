#pragma once
// cArmTriggeredQZx: the QZx driver with a simulated camera on the arm's trigger
// line. Each mover frame the scanner loop stores fires the camera with the
// frame's trigger number, seen from the scanner pose the driver's kinematic model
// solves for that frame, so the stripes the driver combines lie on the camera's
// surface in the mover's coordinates.

#include <array>

#include "scanners/qzx/qzx.h"
#include "sim/qzx/simulated_qz_camera.h"

class cArmTriggeredQZx : public CQZx {
public:
    cArmTriggeredQZx(const sScannerServices& services, int32_t generation, sQZxOptions options,
                     cSimulatedQZCamera& camera);

    void OnMoverFrameStored(const sMoverFrame& frame) override;

    // The scanner pose of a mover frame (rotation row by row, then translation:
    // sensor to mover coordinates); false without a model or when it cannot solve.
    bool SensorPose(const sMoverFrame& frame, std::array<double, 12>& pose);

private:
    cSimulatedQZCamera& m_Camera;
};
