/*
 * Computes joint angles as a pure function of time: the constructor fixes each axis's sine, and
 * Angle evaluates it without changing any state, so equal times give equal angles.
 */
#include "sim/arm/sim_arm_motion.h"

#include <cmath>
#include <numbers>

namespace simarm {

cSimMotion::cSimMotion(bool insideJointLimits)
{
    for (std::size_t axis = 0; axis < kSimAxes; ++axis) {
        m_amplitude[axis] = 0.3 + 0.1 * static_cast<double>(axis);
        m_periodMs[axis] = 4000.0 + 700.0 * static_cast<double>(axis);
        m_phase[axis] = 0.5 * static_cast<double>(axis);
        m_offset[axis] = insideJointLimits ? m_amplitude[axis] + 0.2 : 1.0 + 0.6 * static_cast<double>(axis);
    }
}

double cSimMotion::Angle(std::size_t axis, uint32_t timeMs) const
{
    const double turn = 2 * std::numbers::pi;
    const double angle = m_offset[axis % kSimAxes] +
                         m_amplitude[axis % kSimAxes] *
                             std::sin(turn * static_cast<double>(timeMs) / m_periodMs[axis % kSimAxes] +
                                      m_phase[axis % kSimAxes]);
    // fmod keeps the sign of its argument, so a turn is added before the second one: -0.1 would
    // become about 6.18.
    return std::fmod(std::fmod(angle, turn) + turn, turn);
}

}  // namespace simarm
