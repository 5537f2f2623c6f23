#include "sim/brx/mover_triggered_brx.h"

cMoverTriggeredBRX::cMoverTriggeredBRX(const sScannerServices& services, cSimulatedBrXSensor& sensor,
                                       ui::IMessageBox* messageBox)
    : CBRX(services, sBRXServices{.pSensor = &sensor, .pMessageBox = messageBox}), m_Sensor(sensor)
{
}

void cMoverTriggeredBRX::OnMoverFrameStored(const sMoverFrame& frame)
{
    // Only an acquisition counts latches; a frame numbered below what the sensor
    // saw (a new count after a restart) adds none.
    const auto index = static_cast<int32_t>(frame.TriggerIndex());
    if (m_Sensor.bAcquiring && index > m_Sensor.LatchesSeen())
        m_Sensor.AddLatches(index - m_Sensor.LatchesSeen());
}
