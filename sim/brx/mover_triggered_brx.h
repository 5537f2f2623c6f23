#pragma once
// cMoverTriggeredBRX: the BRX driver with a simulated sensor on the mover's
// trigger line. Each mover frame the scanner loop stores is a latch the sensor
// has seen, numbered by the frame's trigger index, so that the kit asks the driver
// for the pose of that very frame and the stripes lie on the sensor's surface in
// the mover's coordinates. Where the sensor knows the scanner's true pose at a
// trigger, the driver's own model (the scanner's calibration) turns it into the
// sensor's true pose at that latch. With the environment variable
// KELT_BRX_TRUE_POSITION ("X,Y,Z", millimetres) the scanner is truly held still
// there, unturned, whatever the mover's frames say (the server program's tests).

#include "scanners/brx/brx.h"
#include "sim/brx/simulated_brx_sensor.h"

inline constexpr const char* kBrXTruePositionVariable = "KELT_BRX_TRUE_POSITION";

class cMoverTriggeredBRX : public CBRX {
public:
    cMoverTriggeredBRX(const sScannerServices& services, cSimulatedBrXSensor& sensor,
                       ui::IMessageBox* messageBox);

    void OnMoverFrameStored(const sMoverFrame& frame) override;

private:
    cSimulatedBrXSensor& m_Sensor;
};
