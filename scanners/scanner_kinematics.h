#pragma once
// The kinematic model's solving operations that the frame combination calls on
// the mover's model, always under the mover's lock of that model. Matrices are
// 12 doubles: the rotation row by row, then the translation.

#include <cstddef>
#include <cstdint>

#include "foundation/result_codes.h"

inline constexpr std::size_t kKinematicStateSize = 512;

// What the BRX driver solves a latch pose from: a frame that carries its pose
// (type 1) gives it; an arm frame (type 2) gives its solving words, its arm block
// without its first 4 bytes and its extra pose when it has one.
struct sLatchPoseRequest {
    const double* pExtraPose = nullptr;  // rotation, then translation
    int32_t MoverInputType = 0;
    const double* pPose = nullptr;  // rotation, then translation
    uint32_t ArmInfoWord = 0;
    uint32_t PositionWord = 0;
    const uint8_t* pArmBlock = nullptr;
};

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
    // mover coordinates. `measured` may be `points`: each point is read before its
    // result is written.
    virtual ResultCode SolveProbeModel(const double* pose, uint32_t count, const double* points,
                                       double* frame, double* measured) = 0;
    // The sensor pose at a latch of the BRX driver (12 values, rotation row by row
    // then translation), from one mover frame; 0x25145E02 for a model without it.
    virtual ResultCode SolveV4(const sLatchPoseRequest& request, double* matrix)
    {
        (void)request, (void)matrix;
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    // The probe the model has selected, the selection of another one and the
    // preparation of its model: the BRX combination follows the probe face of its
    // mover frames. 0x25145E02 for a model without them.
    virtual ResultCode GetSelectedProbeID(uint64_t* probeId)
    {
        (void)probeId;
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    virtual ResultCode SelectProbeUsingID(uint64_t probeId)
    {
        (void)probeId;
        return ORX_ERROR_NOT_IMPLEMENTED;
    }
    virtual ResultCode InitProbeModel() { return ORX_ERROR_NOT_IMPLEMENTED; }
    // Every solved pose is handed here (the mover may pass it to laser tracking).
    virtual void PoseSolved(const double* matrix) = 0;
};
