/*
 * Carries a stripe's scanner points into mover coordinates through the kinematics interface, with
 * all state passed in one sStripeComputation. In the solving mode, ComputeStripe solves arm blocks
 * into pPoses and fills pCurrentPose; in the other modes that pose must already be there.
 * TransformPoints then overwrites the points with their results, so a second call on the same
 * lines would transform them twice. Bad modes, an invalid pose and kinematic failures are raised,
 * while the missing inputs tested for come back as a result code.
 */
#include "scanners/stripe_computation.h"

#include <cstring>
#include <memory>

#include "foundation/error_raising.h"
#include "foundation/vector_math.h"

namespace {

constexpr double kIdentityPose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

}  // namespace

void PoseMatrix(const sScannerPose& pose, double* matrix)
{
    std::memcpy(matrix, pose.Rotation, sizeof(pose.Rotation));
    std::memcpy(matrix + 9, pose.Translation, sizeof(pose.Translation));
}

namespace {

// Solves the pose of an arm block into `pose`.
void SolvePose(const sStripeComputation& c, const uint8_t* armBlock, sScannerPose& pose)
{
    // Clearing first leaves Valid at 0 when SolveV2 fails and raises, so the previous pose doesn't
    // stay marked as valid.
    std::memset(&pose, 0, sizeof(pose));
    double matrix[12];
    std::memcpy(matrix, kIdentityPose, sizeof(matrix));
    const ResultCode code = c.pKinematics->SolveV2(*c.pArmInfoWord, *c.pPositionWord, armBlock + 4,
                                                   pose.KinematicState1, pose.KinematicState2, matrix);
    if (code != 0) RaiseError("pKinetra->SolveV2 -> 0x%lx (%s)", code, GetErrorText(code));
    c.pKinematics->PoseSolved(matrix);
    std::memcpy(pose.Rotation, matrix, sizeof(pose.Rotation));
    std::memcpy(pose.Translation, matrix + 9, sizeof(pose.Translation));
    std::memcpy(&pose.TimeStamp, armBlock + kArmBlockTimeStampOffset, sizeof(pose.TimeStamp));
    pose.Valid = 1;
}

}  // namespace

void StoreProbeFrame(const double* frame, double* probeFrame)
{
    // Frame values 9 to 11 become probe values 0 to 2, and 0 to 8 become 3 to 11. The arrays must
    // not overlap, or the first copy would destroy rotation values still to be read.
    std::memcpy(probeFrame, frame + 9, 3 * sizeof(double));
    std::memcpy(probeFrame + 3, frame, 9 * sizeof(double));
}

void SolveCurrentScannerFrame(const sStripeComputation& c)
{
    double pose[12], frame[12];
    PoseMatrix(*c.pCurrentPose, pose);
    const ResultCode code = c.pKinematics->SolveProbeModel(pose, frame);
    if (code != 0) RaiseError("pKinetra->SolveProbeModel -> 0x%lx (%s)", code, GetErrorText(code));
    StoreProbeFrame(frame, c.pProbeFrame);
}

namespace {

// Carries every line (valid or not) into mover coordinates with the current pose,
// solving the gathered points in place.
void TransformPoints(const sStripeComputation& c)
{
    // Every entry is written by the gathering below: no zeroing first.
    const auto points = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(c.dwCount) * 3);
    for (uint32_t i = 0; i < c.dwCount; ++i)
        std::memcpy(&points[i * 3], c.pLines[i].dXYZ, 3 * sizeof(double));
    // A raise here or after the solve leaves every dXYZ as it was, because the lines are written
    // only in the last loop.
    if (c.pCurrentPose->Valid == 0) RaiseError("Arm position is not valid");
    double pose[12], frame[12];
    PoseMatrix(*c.pCurrentPose, pose);
    // With dwCount at 0 the model is still called, so the probe frame is refreshed even for a
    // stripe without lines.
    const ResultCode code =
        c.pKinematics->SolveProbeModel(pose, c.dwCount, points.get(), frame, points.get());
    if (code != 0) RaiseError("pKinetra->SolveProbeModel -> 0x%lx (%s)", code, GetErrorText(code));
    StoreProbeFrame(frame, c.pProbeFrame);
    for (uint32_t i = 0; i < c.dwCount; ++i)
        std::memcpy(c.pLines[i].dXYZ, &points[i * 3], 3 * sizeof(double));
}

}  // namespace

bool HasSolvingInputs(const sStripeComputation& c)
{
    return c.pCurrentPose != nullptr && c.pProbeFrame != nullptr && c.pArmInfoWord != nullptr &&
           c.pPositionWord != nullptr;
}

sInterpolationRatio InterpolationRatio(float exposureTime, float delaySinceExposure,
                                       float delaySinceLastTrigger)
{
    // Distances are taken from the middle of the exposure. With an exposure of 4, a delay of 1 and
    // 10 since the last trigger, the middle lies 2 - 1 = 1 ahead, giving 0.1 towards the next
    // block; a delay of 5 puts it 3 behind, giving 0.3 towards the previous one.
    const float half = exposureTime / 2;
    if (delaySinceExposure < half) return {(half - delaySinceExposure) / delaySinceLastTrigger, true};
    return {(delaySinceExposure - half) / delaySinceLastTrigger, false};
}

ResultCode COrxScannerCombinaison_AsyncSlave::ComputeStripe(sStripeComputation& c)
{
    if (c.pLines == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    if (c.dwMode != COMPUTE_SOLVE_POSE && c.dwMode != COMPUTE_REUSE_POSE)
        RaiseError("Invalid mode %lu", c.dwMode);
    if (c.dwMode == COMPUTE_SOLVE_POSE) {
        if (!HasSolvingInputs(c)) return ORX_ERROR_BAD_ARGUMENT;
        const sInterpolationRatio ratio =
            InterpolationRatio(c.fExposureTime, c.fDelaySinceExposure, c.fDelaySinceLastTrigger);
        // Stored before the range check, so pSData also shows a ratio that is then rejected.
        c.pSData->InterpolationRatio = ratio.fRatio;
        const double r = ratio.fRatio;
        if (r < 0 || r > 1) RaiseError("Invalid interpolation ratio %lf", r);
        sScannerPose& trigger = c.pPoses[0];
        sScannerPose& neighbour = c.pPoses[1];
        SolvePose(c, c.pArmBlocks[1], trigger);
        // Block 1 belongs to the trigger, block 0 comes before it and block 2 after it.
        SolvePose(c, c.pArmBlocks[ratio.bTowardsNext ? 2 : 0], neighbour);
        sScannerPose& current = *c.pCurrentPose;
        // r is the neighbour's weight: 0 keeps the trigger pose, and 0.3 between 10 and 20 gives
        // 13.
        for (int i = 0; i < 3; ++i)
            current.Translation[i] =
                trigger.Translation[i] + r * (neighbour.Translation[i] - trigger.Translation[i]);
        sMathFrame a, b;
        std::memcpy(a.matrix, trigger.Rotation, sizeof(a.matrix));
        std::memcpy(b.matrix, neighbour.Rotation, sizeof(b.matrix));
        const sMathFrame between = cMath::InterpolateFrames(a, b, r);
        std::memcpy(current.Rotation, between.matrix, sizeof(current.Rotation));
        // The kinematic states are not blended; they are taken from the trigger's block.
        std::memcpy(current.KinematicState1, trigger.KinematicState1, kKinematicStateSize);
        std::memcpy(current.KinematicState2, trigger.KinematicState2, kKinematicStateSize);
        current.Valid = 1;
    }
    TransformPoints(c);
    return 0;
}

ResultCode COrxScannerCombinaison_SyncMaster::ComputeStripe(sStripeComputation& c)
{
    if (c.pLines == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    if (c.dwMode < COMPUTE_SOLVE_POSE || c.dwMode > COMPUTE_GIVEN_POSE)
        RaiseError("Invalid mode %lu", c.dwMode);
    if (c.dwMode == COMPUTE_SOLVE_POSE) {
        if (!HasSolvingInputs(c)) return ORX_ERROR_BAD_ARGUMENT;
        // The whole record is copied next, so the current pose also gets this block's time stamp
        // and Valid.
        SolvePose(c, c.pArmBlocks[0], c.pPoses[0]);
        *c.pCurrentPose = c.pPoses[0];
    } else if (c.dwMode == COMPUTE_GIVEN_POSE && c.pProbeFrame == nullptr) {
        return ORX_ERROR_BAD_ARGUMENT;
    }
    if (c.dwMode != COMPUTE_REUSE_POSE) SolveCurrentScannerFrame(c);
    TransformPoints(c);
    return 0;
}
