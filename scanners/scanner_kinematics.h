#pragma once
// The kinematic model's solving operations that the frame combination calls on
// the mover's model, always under the mover's lock of that model. Matrices are
// 12 doubles: the rotation row by row, then the translation.

#include <cstddef>
#include <cstdint>

#include "foundation/result_codes.h"

inline constexpr std::size_t kKinematicStateSize = 512;

class IScannerKinematics {
public:
    virtual ~IScannerKinematics() = default;
    // The scanner pose of an arm position block (without its first 4 bytes), from
    // the frame's two solving words; `matrix` starts as identity rotation and zero
    // translation. Fills both kinematic states.
    virtual ResultCode SolveV2(uint32_t armInfoWord, uint32_t positionWord, const uint8_t* armBlock,
                               uint8_t* state1, uint8_t* state2, double* matrix) = 0;
    // As SolveV2, with the extra pose of the BRX combination (12 doubles, or null):
    // when given, `matrix` starts from it.
    virtual ResultCode SolveV3(uint32_t armInfoWord, uint32_t positionWord, const uint8_t* armBlock,
                               uint8_t* state1, uint8_t* state2, double* matrix, const double* extraPose) = 0;
    // The scanner frame for a pose.
    virtual ResultCode SolveProbeModel(const double* pose, double* frame) = 0;
    // The scanner frame for a pose and `count` sensor points (x, y, z each) in
    // mover coordinates.
    virtual ResultCode SolveProbeModel(const double* pose, uint32_t count, const double* points,
                                       double* frame, double* measured) = 0;
    // Every solved pose is handed here (the mover may pass it to laser tracking).
    virtual void PoseSolved(const double* matrix) = 0;
};
