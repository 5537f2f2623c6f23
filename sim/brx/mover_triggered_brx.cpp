/*
 * Couples stored mover frames to the simulated sensor. The constructor may fix the scanner's true
 * position from the environment; after that each stored frame raises the sensor's latch count and,
 * where the true pose is known, leaves a true sensor pose that the sensor later measures from.
 */
#include "sim/brx/mover_triggered_brx.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

cMoverTriggeredBRX::cMoverTriggeredBRX(const sScannerServices& services, cSimulatedBrXSensor& sensor,
                                       ui::IMessageBox* messageBox)
    : CBRX(services, sBRXServices{.pSensor = &sensor, .pMessageBox = messageBox}), m_Sensor(sensor)
{
    const char* text = std::getenv(kBrXTruePositionVariable);
    std::array<double, 3> position{};
    // Unless all three numbers parse, the sensor keeps whatever true pose source it already has.
    if (text == nullptr || std::sscanf(text, "%lf,%lf,%lf", &position[0], &position[1], &position[2]) != 3)
        return;
    m_Sensor.trueMoverPose = [position](uint32_t, std::array<double, 12>& pose) {
        pose = {1, 0, 0, 0, 1, 0, 0, 0, 1, position[0], position[1], position[2]};
        return true;
    };
}

void cMoverTriggeredBRX::OnMoverFrameStored(const sMoverFrame& frame)
{
    // Only an acquisition counts latches; a frame numbered below what the sensor
    // saw (a new count after a restart) adds none.
    const auto index = static_cast<int32_t>(frame.TriggerIndex());
    // Adding the difference makes up for skipped frames: with 5 latches seen, trigger index 8 adds
    // 3.
    if (m_Sensor.bAcquiring && index > m_Sensor.LatchesSeen())
        m_Sensor.AddLatches(index - m_Sensor.LatchesSeen());
    std::array<double, 12> truePose{};
    if (!m_Sensor.bAcquiring || !m_Sensor.trueMoverPose || m_pKinematicModel == nullptr ||
        !m_Sensor.trueMoverPose(frame.TriggerIndex(), truePose))
        return;
    sLatchPoseRequest request;
    request.MoverInputType = MOVER_INPUT_POSE;
    request.pPose = truePose.data();
    std::array<double, 12> sensorPose{};
    std::unique_lock<std::recursive_mutex> modelLock;
    // The lock is optional, but once taken it is held to the end of the method, so the model
    // cannot change during the solve.
    if (m_pKinematicModelLock != nullptr) modelLock = std::unique_lock(*m_pKinematicModelLock);
    // When the solve fails nothing is stored, and MeasureStripe uses the pose it is given.
    if (m_pKinematicModel->SolveV4(request, sensorPose.data()) == 0)
        m_Sensor.trueSensorPoses[index] = sensorPose;
}
