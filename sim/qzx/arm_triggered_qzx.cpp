/*
 * Turns a stored mover frame into a trigger of the simulated camera. SensorPose() runs the
 * driver's kinematic model on the frame, and the resulting pose goes to the camera before the
 * trigger, because the camera computes its points from the pose it holds at that moment. A frame
 * whose pose cannot be solved fires nothing.
 */
#include "sim/qzx/arm_triggered_qzx.h"

#include <memory>
#include <mutex>
#include <vector>

#include "scanners/scanner_kinematics.h"

cArmTriggeredQZx::cArmTriggeredQZx(const sScannerServices& services, int32_t generation, sQZxOptions options,
                                   cSimulatedQZCamera& camera)
    : CQZx(services, generation, std::move(options)), m_Camera(camera)
{
    // The camera on the line is of the generation the mounted probe names.
    m_Camera.SetSystemInfo({1, 2, 3, 4, 5}, "QZ v1.3.3.0", "QZ-HW 2", generation);
}

void cArmTriggeredQZx::OnMoverFrameStored(const sMoverFrame& frame)
{
    std::array<double, 12> pose{};
    if (!SensorPose(frame, pose)) return;
    // The camera reports the period of the trigger generator the server set.
    if (const double frequency = GetTriggerFrequency(); frequency > 0)
        m_Camera.SetTriggerPeriodUs(static_cast<float>(1e6 / frequency));
    m_Camera.SetArmPose(pose);
    m_Camera.Trigger(frame.TriggerIndex());
}

bool cArmTriggeredQZx::SensorPose(const sMoverFrame& frame, std::array<double, 12>& pose)
{
    // Stays empty when the driver has no model lock; otherwise it is held until return, covering
    // the null test and both solves.
    std::unique_lock<std::recursive_mutex> lock;
    if (m_pKinematicModelLock != nullptr) lock = std::unique_lock(*m_pKinematicModelLock);
    if (m_pKinematicModel == nullptr) return false;
    double arm[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    auto state1 = std::make_unique<uint8_t[]>(512);
    auto state2 = std::make_unique<uint8_t[]>(512);
    if (m_pKinematicModel->SolveV2(frame.ArmInfoWord, frame.PositionWord, frame.ArmPosition + 4, state1.get(),
                                   state2.get(), arm) != 0)
        return false;
    // The sensor's origin and unit axes in mover coordinates give the pose.
    const double basis[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    double probeFrame[12];
    std::vector<double> mover(12);
    if (m_pKinematicModel->SolveProbeModel(arm, 4, basis, probeFrame, mover.data()) != 0) return false;
    // Differences between the mapped axis tips and the mapped origin become the rotation's
    // columns. If the origin maps to (10, 20, 30) and the x tip to (10, 21, 30), column 0 is (0,
    // 1, 0), stored in pose[0], pose[3] and pose[6], and the translation in pose[9] to pose[11] is
    // (10, 20, 30).
    for (int row = 0; row < 3; ++row) {
        for (int axis = 0; axis < 3; ++axis)
            pose[static_cast<std::size_t>(row * 3 + axis)] = mover[3 * (axis + 1) + row] - mover[row];
        pose[static_cast<std::size_t>(9 + row)] = mover[row];
    }
    return true;
}
