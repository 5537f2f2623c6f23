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
    if (m_Script.empty()) return 0;
    for (const sScriptedFrame& scripted : m_Script.front()) {
        sScannerFrame frame;
        frame.NbPoints = static_cast<uint32_t>(scripted.points.size());
        frame.NbValidPoints = static_cast<uint32_t>(std::count_if(
            scripted.points.begin(), scripted.points.end(), [](auto& p) { return p.nValid != 0; }));
        frame.pPoints = new sScannerLine[scripted.points.size()];
        std::copy(scripted.points.begin(), scripted.points.end(), frame.pPoints);
        frame.NbTriggers = 1;
        frame.TriggerNumber[0] = scripted.lTriggerNumber;
        frame.ExposureTime = scripted.fExposureTime;
        m_lLastTriggerNumber = scripted.lTriggerNumber;
        ++m_dwFramesOffered;
        const ResultCode code = PushFrame(&frame);
        // Refused before queuing: the points are still the driver's.
        if (code == ORX_ERROR_NOTHING_TO_DO) FreeFramePoints(frame);
        pushResults.push_back(code);
    }
    m_Script.pop_front();
    return 0;
}

int32_t cScriptedScanner::Combine(uint32_t* pArmInfo, sScannerPositionRecord* pPosition,
                                  sScannerDataHeader* pHeader, sScannerLine* pLines)
{
    sScannerFrame frame;
    if (GetFirstFrame(&frame) != 0) return COMBINE_NOTHING;
    const auto trigger = static_cast<int64_t>(frame.TriggerNumber[0]);
    std::unique_lock moverLock(m_csMoverFrames);
    const auto match = std::find_if(m_MoverFrames.begin(), m_MoverFrames.end(),
                                    [&](const sMoverFrame& m) { return m.TriggerIndex() >= trigger; });
    if (match == m_MoverFrames.end()) return COMBINE_WAIT;
    if (match->TriggerIndex() > trigger) {
        PopFrontFrame();
        FreeFramePoints(frame);
        ++m_CombinationStatistics.NbDroppedScanLines;
        return COMBINE_DROPPED;
    }
    const sMoverFrame mover = *match;
    moverLock.unlock();
    PopFrontFrame();
    const uint32_t count = std::min<uint32_t>(frame.NbPoints, kMaxScannerLines);
    std::copy(frame.pPoints, frame.pPoints + count, pLines);
    *pHeader = sScannerDataHeader{
        count, std::min<uint32_t>(frame.NbValidPoints, count), frame.ExposureTime, frame.FrameInfo, {}};
    pArmInfo[1] = mover.ArmInfoWord;
    pPosition->ArmBlockCount = 1;
    std::memcpy(pPosition->ArmBlocks[0], mover.ArmPosition, kArmPositionBlockSize);
    pPosition->Flags |= kPositionHasScannerPose;
    FreeFramePoints(frame);
    return COMBINE_STRIPE;
}
