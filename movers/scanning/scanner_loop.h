#pragma once
// cScannerLoop: the step machine that drives the laser line scanner mounted on a
// mover, once per data cycle (CPCMM::LoopScanner). It chooses between live,
// preview, capture, idle and auto-exposure operation from the arm buttons, the
// mover-scanner options and the companion tools, feeds the mover's frames to the
// scanner, lets the scanner combine them into the stripe of the live record,
// drops stripes taken too fast, plays the depth sound and reports errors through
// the scanner's status text.
//
// Runs on the mover's data-reading thread, which holds the record lock; the loop
// takes the scanner lock for the whole call and the model lock only to solve. It
// never waits: the pause before a stopped scanner starts a mode
// (DelayBeforeModeSwitch) passes between cycles, with no lock held, while the
// cycles store unlatched positions.

#include <cstdint>
#include <string>

#include "foundation/stopwatch.h"
#include "scanners/mover_frame.h"

class CPCMM;
class CScanner;
class cMoverScanner;

enum eScannerStep : int32_t {
    STEP_START = 0,
    STEP_WAIT_FOR_TRIGGER = 1,
    STEP_CAPTURE = 2,
    STEP_STORE_DATA = 3,
    STEP_STORE_UNLATCHED_DATA = 4,
    STEP_PREPARE_DATA = 5,  // never entered
    STEP_START_CAPTURE_MODE = 6,
    STEP_STOP_CAPTURE_MODE = 7,
    STEP_START_PREVIEW_MODE = 8,
    STEP_START_LIVE_MODE = 9,
    STEP_GET_SCANNER_STRIPES = 10,
    STEP_COMBINE = 11,
    STEP_WAIT_END_OF_CAPTURE = 12,
    STEP_CHOOSE_MODE = 13,
    STEP_START_IDLE_MODE = 14,
    STEP_START_AUTO_EXPOSURE = 15,
    STEP_AUTO_EXPOSURE = 16,
};

// The position flags the loop writes.
inline constexpr uint32_t kCaptureStartedFlag = 0x4000000;
inline constexpr uint32_t kCaptureRunningFlag = 0x8000000;
inline constexpr uint32_t kCaptureFinishedFlag = 0x10000000;
inline constexpr uint32_t kPreviewFlag = 0x20000000;

class cScannerLoop {
public:
    explicit cScannerLoop(CPCMM& mover);

    // One acquisition cycle.
    void Run();

private:
    // A step's choice: the next step, or the end of the cycle.
    static constexpr int32_t kEndOfCycle = -1;
    // The step ended the call without the end-of-call work.
    static constexpr int32_t kLeave = -2;

    int32_t RunSteps();
    int32_t Start();
    int32_t WaitForTrigger();
    int32_t Capture();
    int32_t StoreData();
    int32_t StoreUnlatchedData();
    int32_t StartCaptureMode();
    int32_t StartPreviewMode();
    int32_t StartAutoExposure();
    int32_t CommonStart();
    int32_t FinishPendingStart();
    int32_t StopCaptureMode();
    int32_t StartLiveMode();
    int32_t GetScannerStripes();
    int32_t Combine();
    int32_t WaitEndOfCapture();
    int32_t ChooseMode();
    int32_t StartIdleMode();
    int32_t AutoExposure();
    void HandleError(const std::string& text);
    void EndOfCall();

    // The trigger index of a mover frame of an arm that does not count its triggers.
    void ReconstructTriggerIndex(sMoverFrame& frame);
    double ProbeSpeed();
    void PlayDepthSound();
    void ChooseWithButtons(int32_t& next);
    uint32_t IdleReason();
    void SetExposure(uint32_t mode, uint32_t value, const char* failure);
    void PushUsage(uint32_t indicator, double value);
    void ResetLiveRecord();
    void SetFlag(uint32_t flag);
    uint32_t Mode() const;
    void SetMode(uint32_t mode);
    bool CaptureButtonPressed() const;
    bool CapturePressEdge() const;
    int32_t Level() const;

    CPCMM& m_mover;
    // Per call.
    CScanner* m_pScanner = nullptr;
    cMoverScanner* m_pOptions = nullptr;
    uint8_t m_Previous[4] = {};
    uint8_t m_Fresh[4] = {};
    uint32_t m_dwEntryMode = 0;
    uint32_t m_dwBusBoardCount = 0;

    // Between calls.
    cStopwatch m_swStatistics;
    cStopwatch m_swError;
    cStopwatch m_swCapture;
    cStopwatch m_swPreview;
    cStopwatch m_swAutoExposure;
    uint32_t m_dwLastErrorMode = 0;
    uint32_t m_dwFramesLeft = 0;
    uint32_t m_dwWaitCount = 0;
    uint32_t m_dwFlushLoops = 0;
    uint32_t m_dwDepthSoundTick = 0;
    // A mode start that waits for DelayBeforeModeSwitch to pass.
    bool m_bStartPending = false;
    uint32_t m_dwStartPendingSince = 0;
    uint32_t m_dwStartPendingMode = 0;  // the mode the pending start is for
};
