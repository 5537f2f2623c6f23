// Arm states that tests script on the simulated arm: power reports, event-board
// status, encoder resets, poses held still, ZT encoder reading status, board registers and the
// source of the position events.
#include "sim/arm/sim_arm.h"

namespace simarm {

void cSimArm::SetPowerReport(uint8_t statusFlags, uint16_t batteryLevel)
{
    std::lock_guard lock(m_mutex);
    m_config.mother.statusFlags = statusFlags;
    m_config.mother.batteryLevel = batteryLevel;
}

void cSimArm::SetTemperatures(uint8_t base, uint8_t external)
{
    std::lock_guard lock(m_mutex);
    m_config.mother.baseTemperature = base;
    m_config.mother.externalTemperature = external;
}

void cSimArm::SetEventBoardStatus(uint8_t status)
{
    std::lock_guard lock(m_mutex);
    for (sSimBoard& board : m_config.boards)
        if (board.type == SIM_BOARD_EVENT) board.status = status;
}

void cSimArm::SetEncoderReset(std::size_t axis, bool reset)
{
    std::lock_guard lock(m_mutex);
    std::size_t index = 0;
    for (sSimBoard& board : m_config.boards) {
        if (board.type != SIM_BOARD_ENCODER) continue;
        if (index++ != axis) continue;
        board.status = static_cast<uint8_t>(reset ? board.status | 0x80 : board.status & 0x7F);
    }
}

void cSimArm::HoldPose(std::vector<double> anglesRad)
{
    std::lock_guard lock(m_mutex);
    m_heldPose = std::move(anglesRad);
}

void cSimArm::SetEncoderReadingStatus(std::size_t axis, uint8_t status, uint16_t errorCode)
{
    std::lock_guard lock(m_mutex);
    if (status == 0 && errorCode == 0)
        m_readingStatus.erase(axis);
    else
        m_readingStatus[axis] = {status, errorCode};
}

void cSimArm::SetRegisterValue(uint8_t address, uint16_t registerId, uint32_t value)
{
    std::lock_guard lock(m_mutex);
    m_registers[{address, registerId}] = value;
}

void cSimArm::SetEventSource(uint8_t source)
{
    std::lock_guard lock(m_mutex);
    m_eventSource = source;
}

double cSimArm::AxisAngle(std::size_t axis, uint32_t timeMs) const
{
    return axis < m_heldPose.size() ? m_heldPose[axis] : m_motion.Angle(axis, timeMs);
}

uint32_t cSimArm::CountsPerTurn(const sSimBoard& board) const
{
    // The host sets an encoder's resolution with P1 parameter 1 (counts a turn);
    // until it does, the encoder counts with its factory setting.
    const auto set = m_p1Parameters.find({board.address, 1});
    if (set != m_p1Parameters.end() && set->second.size() >= 2) {
        const uint32_t counts = set->second[0] | set->second[1] << 8;
        if (counts != 0) return counts;
    }
    return board.address < 4 ? 20000 : 10000;
}

}  // namespace simarm
