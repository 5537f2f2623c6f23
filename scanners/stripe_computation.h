#pragma once
// The pose computations of a stripe: the scanner pose at the exposure is solved
// from the arm blocks (interpolated between two arm poses for a scanner that
// triggers itself, taken as is for a master scanner) and the stripe's points are
// carried into mover coordinates. Raised texts go to the caller.

#include <cstdint>

#include "foundation/result_codes.h"
#include "scanners/scanner_kinematics.h"
#include "scanners/scanner_position.h"
#include "scanners/scanner_records.h"

enum eStripeComputeMode : uint32_t {
    COMPUTE_SOLVE_POSE = 1,  // solve the pose from the arm blocks
    COMPUTE_REUSE_POSE = 2,  // the current pose stands
    COMPUTE_GIVEN_POSE = 3,  // the current pose was given by the mover frame
};

// What a computation reads and writes.
struct sStripeComputation {
    IScannerKinematics* pKinematics = nullptr;
    uint32_t dwMode = COMPUTE_SOLVE_POSE;
    const uint8_t (*pArmBlocks)[kArmPositionBlockSize] = nullptr;
    sStripeData* pSData = nullptr;
    const uint32_t* pArmInfoWord = nullptr;
    const uint32_t* pPositionWord = nullptr;
    sScannerPose* pPoses = nullptr;
    sScannerPose* pCurrentPose = nullptr;
    double* pProbeFrame = nullptr;  // 12 values: translation, then rotation
    uint32_t dwCount = 0;
    uint32_t dwValidCount = 0;
    sScannerLine* pLines = nullptr;
    // The frame's timing, for the interpolation.
    float fExposureTime = 0;
    float fDelaySinceExposure = 0;
    float fDelaySinceLastTrigger = 0;
    // The extra pose of the BRX combination (12 doubles), or null.
    const double* pExtraPose = nullptr;
};

class IOrxScannerCombinaison {
public:
    virtual ~IOrxScannerCombinaison() = default;
    // 0 or a result code (0x25145E01 for a missing input); raises "Invalid mode %lu".
    virtual ResultCode ComputeStripe(sStripeComputation& c) = 0;
};

// Trigger mode 0: the pose between the trigger's arm block and its neighbour.
class COrxScannerCombinaison_AsyncSlave : public IOrxScannerCombinaison {
public:
    ResultCode ComputeStripe(sStripeComputation& c) override;
};

// Trigger mode 1: the pose of the trigger's arm block, or the one the frame carries.
class COrxScannerCombinaison_SyncMaster : public IOrxScannerCombinaison {
public:
    ResultCode ComputeStripe(sStripeComputation& c) override;
};

// The interpolation ratio of a frame and whether the neighbour is the arm block
// after the trigger (else the one before it).
struct sInterpolationRatio {
    float fRatio;
    bool bTowardsNext;
};
sInterpolationRatio InterpolationRatio(float exposureTime, float delaySinceExposure,
                                       float delaySinceLastTrigger);

// A pose as the kinematic model takes it: rotation row by row, then translation.
void PoseMatrix(const sScannerPose& pose, double* matrix);
// The kinematic model's frame (rotation, then translation) as the position
// record keeps it (translation, then rotation).
void StoreProbeFrame(const double* frame, double* probeFrame);
// Whether the current pose, the probe frame and both solving words are given.
bool HasSolvingInputs(const sStripeComputation& c);
// The scanner frame of the current pose into the probe frame; raises on failure.
void SolveCurrentScannerFrame(const sStripeComputation& c);

// The stripe header's means of x, y, z, i, j, k over the valid lines; all 0
// without valid lines.
void WriteMeans(sScannerDataHeader& header, const sScannerLine* lines);
