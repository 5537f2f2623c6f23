/*
 * Feeds a CScanner with frames from a script and gives it a kinematic model whose results can be
 * predicted by hand. Each GetScannerStripes call pushes one batch from the front of m_Script and
 * records what PushFrame answered in pushResults. The solver writes an arm block's trigger index
 * and time stamp into the translation of the pose, so a measured point shows which mover frame it
 * was paired with. A non-zero solveResult makes the solves fail.
 */
#include "sim/scanner/scripted_scanner.h"

#include <algorithm>
#include <cstring>

sMoverFrame cScriptedScanner::MoverFrame(uint32_t triggerIndex, uint32_t timeStamp)
{
    sMoverFrame frame;
    frame.MoverInputType = MOVER_INPUT_ARM;
    frame.ArmPosition[0] = 1;
    frame.SetTriggerIndex(triggerIndex);
    frame.SetTimeStamp(timeStamp);
    return frame;
}

ResultCode cScriptedScanner::Init()
{
    if (const ResultCode code = CScanner::Init(); code != 0) return code;
    SetScannerStatus(SCS_WORKING);
    return 0;
}

ResultCode cScriptedScanner::Close()
{
    m_bCameraStarted = false;
    return CScanner::Close();
}

ResultCode cScriptedScanner::StartMode(uint32_t mode)
{
    SetScannerMode(mode);
    m_dwMoverFrameCounter = 0;
    m_bCameraStarted = true;
    return 0;
}

ResultCode cScriptedScanner::StopMode()
{
    m_bCameraStarted = false;
    return 0;
}

ResultCode cScriptedScanner::ApplySettings()
{
    ++nApplySettingsCalls;
    return 0;
}

ResultCode cScriptedScanner::GetScannerStripes(bool)
{
    // A script that has run out is no error: the call returns 0 and leaves pushResults as it was.
    if (m_Script.empty()) return 0;
    for (const sScriptedFrame& scripted : m_Script.front()) {
        sScannerFrame frame;
        frame.NbPoints = static_cast<uint32_t>(scripted.points.size());
        frame.NbValidPoints = static_cast<uint32_t>(std::count_if(
            scripted.points.begin(), scripted.points.end(), [](auto& p) { return p.nValid != 0; }));
        // Each frame gets its own array because an accepted push hands the points over, while the
        // scripted vector is destroyed with its batch.
        frame.pPoints = new sScannerLine[scripted.points.size()];
        std::copy(scripted.points.begin(), scripted.points.end(), frame.pPoints);
        frame.NbTriggers = 1;
        frame.TriggerNumber[0] = scripted.lTriggerNumber;
        frame.ExposureTime = scripted.fExposureTime;
        frame.DelaySinceExposure[0] = scripted.fDelaySinceExposure;
        frame.DelaySinceLastTrigger[0] = scripted.fDelaySinceLastTrigger;
        m_lLastTriggerNumber = scripted.lTriggerNumber;
        // Counted before the push, so a refused frame counts as offered too.
        ++m_dwFramesOffered;
        const ResultCode code = PushFrame(&frame);
        // Refused before queuing: the points are still the driver's.
        if (code == ORX_ERROR_NOTHING_TO_DO) FreeFramePoints(frame);
        pushResults.push_back(code);
    }
    // The batch goes only after the loop, since `scripted` refers into it.
    m_Script.pop_front();
    return 0;
}

ResultCode cScriptedKinematics::SolveV2(uint32_t, uint32_t, const uint8_t* armBlock, uint8_t* state1,
                                        uint8_t* state2, double* matrix)
{
    if (solveResult != 0) return solveResult;
    // The block without its first 4 bytes: its last two words moved up by 4.
    uint32_t timeStamp = 0, triggerIndex = 0;
    std::memcpy(&timeStamp, armBlock + kArmBlockTimeStampOffset - 4, sizeof(timeStamp));
    std::memcpy(&triggerIndex, armBlock + kArmBlockTriggerIndexOffset - 4, sizeof(triggerIndex));
    std::memset(state1, 1, kKinematicStateSize);
    std::memset(state2, 2, kKinematicStateSize);
    // Only the translation, elements 9 to 11, is written here; the rotation in 0 to 8 stays as the
    // caller left it. Trigger index 7 and time stamp 1200 give the translation (7, 1200, 0).
    matrix[9] = triggerIndex;
    matrix[10] = timeStamp;
    matrix[11] = 0;
    return 0;
}

ResultCode cScriptedKinematics::SolveV3(uint32_t armInfoWord, uint32_t positionWord, const uint8_t* armBlock,
                                        uint8_t* state1, uint8_t* state2, double* matrix,
                                        const double* extraPose)
{
    if (extraPose != nullptr) ++nExtraPoses;
    return SolveV2(armInfoWord, positionWord, armBlock, state1, state2, matrix);
}

ResultCode cScriptedKinematics::SolveV4(const ::sLatchPoseRequest& request, double* matrix)
{
    if (solveResult != 0) return solveResult;
    if (request.MoverInputType == MOVER_INPUT_POSE) {
        std::memcpy(matrix, request.pPose, 12 * sizeof(double));
        return 0;
    }
    static constexpr double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Must come before SolveV2, which does not fill the rotation. Of an extra pose the rotation
    // therefore survives and the translation is overwritten.
    std::memcpy(matrix, request.pExtraPose != nullptr ? request.pExtraPose : kIdentity, 12 * sizeof(double));
    uint8_t state1[kKinematicStateSize], state2[kKinematicStateSize];
    return SolveV2(request.ArmInfoWord, request.PositionWord, request.pArmBlock, state1, state2, matrix);
}

ResultCode cScriptedKinematics::SolveProbeModel(const double* pose, double* frame)
{
    // The frame is filled in even when solveResult reports a failure, unlike in SolveV2, which
    // returns before it writes.
    std::memcpy(frame, pose, 12 * sizeof(double));
    return solveResult;
}

ResultCode cScriptedKinematics::SolveProbeModel(const double* pose, uint32_t count, const double* points,
                                                double* frame, double* measured)
{
    ++nPointSolves;
    std::memcpy(frame, pose, 12 * sizeof(double));
    // Points are packed as x, y, z, so i % 3 picks the matching translation element: i = 4 is the
    // second point's y and gets pose[10].
    for (uint32_t i = 0; i < count * 3; ++i) measured[i] = points[i] + pose[9 + i % 3];
    return solveResult;
}
