#pragma once
// CPCMM: the base class of every mover (arms and laser trackers). The main thread
// creates one mover, connects it with PreparePCMM, calls GetData once per cycle and
// the other operations on behalf of clients, menus, widgets and scanners.
//
// Success convention, the same for every operation:
//  - an operation that returns a ResultCode succeeded when it returns 0 and failed
//    with any other code (0x25145E02 "Not implemented" for an optional operation a
//    mover does not offer);
//  - an operation that returns bool succeeded when it returns true.
// Callers test exactly that (IsMoverSuccess helps) and never read a code as a bool.
//
// Data handed out is always a copy owned by the caller (records, specs blobs, probe
// lists, texts); no caller ever holds a buffer that the mover may free.
//
// Threads. The main thread owns the mover: it makes it, calls PreparePCMM,
// GetData once per cycle and CloseDownArm, and drops it. Client requests call the
// other operations at the same time from their own thread, each holding the
// mover by a shared pointer (so it lives until the request ends) but no lock of
// the main thread. So every operation that a request reaches guards what it
// shares with the data read:
//  - the record lock guards the live record and the state the read works with
//    (mounted probe, remote mouse, scanner pointer). GetData holds it for the
//    whole read; an operation from another thread takes it only to copy or to
//    change that state briefly, never across a call to the device or a box;
//  - the model lock guards the kinematic model and what comes from the specs
//    (identity, profile, assembly data, specs copies): every call into the model,
//    and a change of specs or profile, hold it; the read holds it to solve and to
//    copy those values into the record;
//  - calls to the device go through the device link, whose own command lock
//    serialises them: the read waits at most for one command of a request, and a
//    request's pauses between its commands hold no lock;
//  - settings are read as copies (CKeltSettings::Copy).
// Lock order: record lock before the scanner's lock before the model lock; record
// lock before snapshot lock. Flags that other threads read are atomics.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log/logging_level.h"
#include "foundation/result_codes.h"
#include "foundation/stopwatch.h"
#include "movers/held_settings_scanner.h"
#include "movers/machine_state.h"
#include "movers/machine_state_narrow.h"
#include "movers/mover_context.h"
#include "movers/pointer/idle_tracking.h"
#include "movers/pointer/movement_speed.h"
#include "movers/pointer/remote_mouse.h"
#include "movers/probes/current_probe.h"
#include "movers/rate_meter.h"
#include "scanners/mover_frame.h"

class IMoverKinematics;
class ILaserTrackerClient;
class IReferenceHolder;
class CScanner;
class cScannerLoop;
class cScanningSettings;
namespace scanners {
class IScanner;
}  // namespace scanners

inline bool IsMoverSuccess(ResultCode code)
{
    return code == 0;
}
inline bool IsMoverSuccess(bool ok)
{
    return ok;
}

// The status message for the user that movers fill.
struct sStatusMessage {
    explicit sStatusMessage(platform::Clock& clock) : Stopwatch(clock) {}
    uint32_t dwKind = 0;
    cStopwatch Stopwatch;
    bool bShown = false;
    std::string strText;
    int32_t nValues[3] = {0, 0, 0};
};

class CPCMM {
public:
    explicit CPCMM(const sMoverContext& context);
    virtual ~CPCMM();
    CPCMM(const CPCMM&) = delete;
    CPCMM& operator=(const CPCMM&) = delete;

    // The virtual operations, in slot order.
    virtual ResultCode PreparePCMM(CKeltSettings& settings);
    virtual ResultCode ApplySettingsChanges();
    virtual bool IsConnected() const;
    // Reads the device, fills the live record under the record lock, copies it to
    // `state` and to the snapshot.
    virtual bool GetData(sMachineState* state) = 0;
    virtual ResultCode GetAxesResetStatus(std::array<uint32_t, 8>& states) = 0;
    virtual bool CloseDownArm();
    virtual void UpdateRemoteMousePosition() = 0;
    virtual bool EnableRemoteMouse(bool on, uint32_t quiet);
    virtual bool ToggleRemoteMouse();
    virtual ResultCode SpeakerCustomSound(uint32_t frequency, uint32_t duration1, uint32_t duration2,
                                          uint32_t word) = 0;
    virtual ResultCode SpeakerSound(uint32_t soundId, uint32_t word) = 0;
    virtual void SetForcedProbeID(uint64_t probeId);
    virtual uint64_t GetForcedProbeID();
    virtual ResultCode CalibrateProbe(uint32_t argument1, uint32_t argument2);
    virtual std::string GetErrorText(ResultCode code);
    virtual bool ResetArm();
    virtual ResultCode GetAvailableProbesA(uint32_t& count, std::vector<sProbeInfoA>& probes);
    virtual ResultCode GetAvailableProbesW(uint32_t& count, std::vector<sProbeInfo>& probes);
    virtual ResultCode SetNewSpecs(const std::vector<std::byte>& specs, uint32_t flags, uint32_t option);
    // The selected specs as a copy for the caller; `kind` receives their kind.
    virtual ResultCode GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind,
                                uint32_t option);
    virtual ResultCode GetStatusText(bool& show, std::string& text, uint32_t& iconCode);
    virtual ResultCode GetPowerStatusText(std::string& text);
    virtual ResultCode GetStatusMessage(sStatusMessage& message);
    // The calibration profiles: each entry holds the bytes of one whole record
    // (sCalibrationProfileA, 290 bytes; sCalibrationProfileW, 332 bytes;
    // movers/calibration_profile_record.h).
    virtual ResultCode GetAvailableProfilesA(uint32_t& count, std::vector<std::string>& profiles);
    virtual ResultCode GetAvailableProfilesW(uint32_t& count, std::vector<std::string>& profiles);
    virtual bool DisplaySetup();
    virtual bool BoostFrequency();
    // The device's own period between samples, as measured; 0 when unknown. The
    // main loop reads again within that time, so that a sample waits for its read
    // no longer than about one period.
    virtual std::chrono::microseconds GetSamplePeriod();
    // The reference holder, shared with the caller so that it outlives a change of
    // specs that replaces it meanwhile; none when the mover has none.
    virtual std::shared_ptr<IReferenceHolder> GetReferenceHolder();
    virtual std::string GetCurrentReferenceName();
    virtual void NoOpHook(uint32_t argument1, uint32_t argument2);
    virtual ResultCode SelectProfile(uint32_t profileIndex);
    virtual uint32_t GetProbeModeFlags();
    virtual bool SupportsHapticFeedback();
    virtual ResultCode HapticFeedback(uint32_t duration);
    virtual ResultCode EnableLaserTracking(bool on);
    virtual ResultCode GetMoverStatistics(std::string& text);
    virtual ResultCode SensorOnOff(bool on);
    virtual ResultCode SensorStatus(uint8_t& status1, uint8_t& status2);
    virtual ResultCode GetMeasurementStatus(std::string& text, uint32_t& code);
    virtual ResultCode GetMeasurementState(uint32_t& state);
    virtual ResultCode GetTargetStatus(std::string& text);
    virtual ResultCode Scanning_SelectProfile(std::string profileName, bool force);
    virtual bool GetMoverData();
    virtual bool GetProbeData();
    virtual bool ManageProbeChange(uint8_t& probeChanged);
    virtual void LoopScanner();
    virtual ResultCode Kinetra_Init();
    virtual void Kinetra_Free();
    virtual bool UpdateIdleTime();
    virtual ResultCode Scanning_EnableTriggering();
    virtual ResultCode Scanning_DisableTriggering();
    virtual ResultCode Scanning_FlushMoverEvents();
    virtual ResultCode Scanning_IsTriggeredPosAvailable(uint8_t& available);
    virtual ResultCode Scanning_MoverProvidesTriggerCounter(uint8_t& provides);
    virtual ResultCode Scanning_SetTriggerGenerator(uint32_t periodMs);
    virtual ResultCode Scanning_FeedMoverFrame(uint32_t triggered, sMoverFrame& frame);
    virtual ResultCode Scanning_GetButtonStates(uint8_t& button0, uint8_t& button1, uint8_t& button2,
                                                uint8_t& button3);
    virtual ResultCode Scanning_DequeueNextSyncedMoverFrame(uint8_t& more);
    virtual ResultCode UpdateMovementSpeed(const sSolvedPose* pose);
    virtual void SignalNewData();

    // The scanner of the mounted scanner probe (movers/scanning/): Scanning_Init
    // makes and starts it through the context's scanner factory and hands it the
    // model and its lock; Scanning_Free closes and deletes it. Each returns 0 or
    // the code of what failed (logged).
    ResultCode Scanning_Init();
    ResultCode Scanning_Free();
    ResultCode Scanning_InitWidget();
    ResultCode Scanning_FreeWidget();
    // What the scanning widget reads of the mover's scanning side.
    struct sScannerAccess {
        CScanner* pScanner;  // the attached driver, null without one
        cScanningSettings& settings;
        int32_t nProbeType;  // the mounted probe's type
    };
    // For the scanning widget, on its own thread: runs `work` under the record
    // lock, so that the driver is neither replaced nor freed meanwhile. False,
    // `work` not run, when the lock stays busy for kWidgetLockWaitMs (the widget
    // tries again at its next refresh rather than stall its thread).
    bool WithScanner(const std::function<void(const sScannerAccess&)>& work);
    static constexpr uint32_t kWidgetLockWaitMs = 250;
    // The attached scanner for a settings request from another thread, held under
    // the record lock and then the scanner's lock until the handle goes (the data
    // read and its scanner loop wait meanwhile); empty without a scanner. The
    // caller holds no lock that the data read takes (the settings lock among them).
    cHeldSettingsScanner HoldSettingsScanner();
    // Saves the current scanner settings as the profile "Custom.Customized".
    void SaveScannerSettingsToCustomizedProfile();
    // 0 passes; any other code raises "<operation> -> 0x%lx (%s)" (0x25145E12 the
    // text 30135; 0x25145E49 first sets the scanner mode 13).
    void CheckScannerResult(ResultCode code, const char* operation);
    // Zeroes the live record's stripe header; the caller holds the record lock.
    void ClearScannerDataHeader();

    // Non-virtual services of the base.
    bool GetDataSnapshot(sMachineState* state);
    bool GetLiveData(sMachineState* state);
    std::string& GetLastErrorText(std::string& text);
    void SetLastErrorText(const std::string& text);
    ResultCode GetLaserTrackingTransform(std::array<double, 12>& transform);
    ResultCode GetProbeDiameter(float* diameter);
    ResultCode GetProbeTemplateFilePath(std::string& path, const char* description);
    ResultCode GetIdleTrackingText(std::string& text);
    const sIdleTracking& IdleTracking() const { return m_Idle; }
    double GetRate() const { return m_RateMeter.GetRate(); }
    cRemoteMouse& RemoteMouse() { return m_RemoteMouse; }
    // Replaces the reference holder under the model lock; a caller that holds the
    // previous one keeps it until it lets it go.
    void ReplaceReferenceHolder(std::shared_ptr<IReferenceHolder> holder);

protected:
    // The live record's toggle-gesture angle and idle position come from here.
    void ManageRemoteMouse();
    void ProcessRemoteMouse() { m_RemoteMouse.ProcessRemoteMouse(); }
    // Snapshot := live record; the caller holds the record lock.
    void CopyLiveToSnapshot();
    // The mounted probe as the data read left it, copied under the record lock: for
    // another thread, which must not hold the model lock (it comes after).
    sCurrentProbe CurrentProbeCopy();
    // The attached scanner as the scanner loop drives it; null without one.
    CScanner* ScannerDriver() const;
    cScanningSettings& ScanningSettings() const;

    const sMoverContext& m_context;
    cRateMeter m_RateMeter;
    std::atomic<bool> m_bCommunicationOK{false};
    std::atomic<uint64_t> m_qwForcedProbeId{0};
    sCurrentProbe m_CurrentProbe;
    sStatusMessage m_StatusMessage;
    // Timed, so that the scanning widget's thread can give up waiting for it.
    std::recursive_timed_mutex m_csRecord;
    std::unique_ptr<sMachineState> m_pLive;
    std::mutex m_csSnapshot;
    std::unique_ptr<sMachineState> m_pSnapshot;
    cRemoteMouse m_RemoteMouse;
    std::mutex m_csLastError;
    std::string m_strLastErrorText;
    eMoverType m_eMoverType = MOVER_NONE;
    uint32_t m_dwConstructionTick = 0;
    std::shared_ptr<IReferenceHolder> m_pReferenceHolder;  // under the model lock
    std::atomic<bool> m_bHasHeadLight{false};
    std::atomic<bool> m_bHasCamera{false};
    uint64_t m_qwArmSecurityId = 0;
    uint32_t m_dwConnectionCount = 0;
    std::atomic<bool> m_bScannerInitialized{false};
    std::atomic<bool> m_bMonitoringEnabled{false};
    std::unique_ptr<ILaserTrackerClient> m_pLaserTracker;
    std::atomic<bool> m_bLaserTracking{false};
    std::recursive_mutex m_csKinetra;
    std::unique_ptr<IMoverKinematics> m_pKinetra;
    std::unique_ptr<scanners::IScanner> m_pScanner;
    cMovementSpeed m_MovementSpeed;
    sIdleTracking m_Idle;
    bool m_bHomePosition = false;
    // The scanner loop's own state (movers/scanning/scanner_loop.h).
    friend class cScannerLoop;
    std::unique_ptr<cScannerLoop> m_pScannerLoop;
    cStopwatch m_tmSelectProfile;
    bool m_bSelectProfileTimed = false;
    cLoggingLevel m_ServiceLevel;
};
