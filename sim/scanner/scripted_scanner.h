#pragma once
// cScriptedScanner: a scanner driver whose sensor is a script. Each call of
// GetScannerStripes offers the next scripted scanner frames through PushFrame,
// as a driver does with what its sensor delivered; the mover frames are fed by
// the caller (PushMoverFrame, as the mover's scanner loop does). The combination
// is the scanner's own, on cScriptedKinematics: a caller sees which frames were
// paired, dropped or left waiting, and where each point went.

#include <cstdint>
#include <deque>
#include <vector>

#include "scanners/scanner.h"

struct sScriptedFrame {
    int32_t lTriggerNumber = 0;
    std::vector<sScannerLine> points;
    float fExposureTime = 0;
    float fDelaySinceExposure = 0;
    float fDelaySinceLastTrigger = 0;
};

// A kinematic model without an arm: the pose of an arm block is a translation of
// (trigger index, time stamp, 0) millimetres without rotation, the scanner frame
// is the pose, and a point is moved by the pose's translation. Counts its calls.
class cScriptedKinematics : public IScannerKinematics {
public:
    ResultCode SolveV2(uint32_t armInfoWord, uint32_t positionWord, const uint8_t* armBlock, uint8_t* state1,
                       uint8_t* state2, double* matrix) override;
    // SolveV2's pose; counts the calls that came with an extra pose.
    ResultCode SolveV3(uint32_t armInfoWord, uint32_t positionWord, const uint8_t* armBlock, uint8_t* state1,
                       uint8_t* state2, double* matrix, const double* extraPose) override;
    // A frame's own pose, or SolveV2's pose starting from the extra pose.
    ResultCode SolveV4(const ::sLatchPoseRequest& request, double* matrix) override;
    ResultCode SolveProbeModel(const double* pose, double* frame) override;
    ResultCode SolveProbeModel(const double* pose, uint32_t count, const double* points, double* frame,
                               double* measured) override;
    void PoseSolved(const double*) override { ++nPosesSolved; }
    ResultCode GetSelectedProbeID(uint64_t* probeId) override
    {
        *probeId = selectedProbe;
        return 0;
    }
    ResultCode SelectProbeUsingID(uint64_t probeId) override
    {
        selectedProbe = probeId;
        ++nProbeSelections;
        return 0;
    }
    ResultCode InitProbeModel() override
    {
        ++nProbeModelInits;
        return 0;
    }

    ResultCode solveResult = 0;
    int nPosesSolved = 0;
    int nPointSolves = 0;
    int nExtraPoses = 0;
    uint64_t selectedProbe = 0;
    int nProbeSelections = 0;
    int nProbeModelInits = 0;
};

class cScriptedScanner : public CScanner {
public:
    explicit cScriptedScanner(const sScannerServices& services) : CScanner(services) {}

    // Queues a batch of frames that the next GetScannerStripes offers.
    void AddScannerFrames(std::vector<sScriptedFrame> frames) { m_Script.push_back(std::move(frames)); }
    // A mover frame of an arm with this trigger index and time stamp.
    static sMoverFrame MoverFrame(uint32_t triggerIndex, uint32_t timeStamp);

    ResultCode Init() override;
    ResultCode Close() override;
    ResultCode StartMode(uint32_t mode) override;
    ResultCode StopMode() override;
    ResultCode ApplySettings() override;
    ResultCode GetScannerStripes(bool bEndOfAcquisition) override;
    double GetTriggerFrequency() override { return dTriggerFrequency; }
    double GetScannerFrameFrequency() override { return dTriggerFrequency; }

    double dTriggerFrequency = 100;
    int nApplySettingsCalls = 0;
    // Results PushFrame gave, in order.
    std::vector<ResultCode> pushResults;

private:
    std::deque<std::vector<sScriptedFrame>> m_Script;
};
