#pragma once
// Smooth joint motion of a simulated 7-axis arm: each joint swings on a sine of its
// own amplitude, period and phase, so every reading is known from its time stamp.

#include <array>
#include <cstdint>

namespace simarm {

inline constexpr std::size_t kSimAxes = 7;

class cSimMotion {
public:
    // `insideJointLimits`: every joint swings between 0.2 rad and 0.8 rad + 0.2 rad
    // per axis, where the hinges of the generated specs stay inside their limits
    // (their solved positions are valid); otherwise the joints sweep wider.
    explicit cSimMotion(bool insideJointLimits = false);
    // Joint angle of `axis` (0-based) in radians at `timeMs`, within [0, 2 pi).
    double Angle(std::size_t axis, uint32_t timeMs) const;

private:
    std::array<double, kSimAxes> m_amplitude;
    std::array<double, kSimAxes> m_periodMs;
    std::array<double, kSimAxes> m_phase;
    std::array<double, kSimAxes> m_offset;
};

}  // namespace simarm
