#pragma once
// cScriptedScanner: a scanner driver whose sensor is a script. Each call of
// GetScannerStripes offers the next scripted scanner frames through PushFrame,
// as a driver does with what its sensor delivered; the mover frames are fed by
// the caller (PushMoverFrame, as the mover's scanner loop does). Combine pairs the
// oldest fresh scanner frame with the mover frame of its trigger number and
// writes the stripe in sensor coordinates (no kinematic model), so a caller sees
// which frames were paired, dropped or left waiting.

#include <cstdint>
#include <deque>
#include <vector>

#include "scanners/scanner.h"

struct sScriptedFrame {
    int32_t lTriggerNumber = 0;
    std::vector<sScannerLine> points;
    float fExposureTime = 0;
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
    // 1 with a stripe of the paired frames, 0 with no frame, 3 while the mover
    // frame of the trigger is missing, 2 after dropping a frame older than every
    // queued mover frame.
    int32_t Combine(uint32_t* pArmInfo, sScannerPositionRecord* pPosition, sScannerDataHeader* pHeader,
                    sScannerLine* pLines) override;

    double dTriggerFrequency = 100;
    int nApplySettingsCalls = 0;
    // Results PushFrame gave, in order.
    std::vector<ResultCode> pushResults;

private:
    std::deque<std::vector<sScriptedFrame>> m_Script;
};
