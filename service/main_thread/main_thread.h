#pragma once
// cMainThread: the service's main worker thread. It owns the mover and runs its
// connection state machine (create, connect, acquire, send, disconnect, delete,
// maintenance, idle): it makes the mover of the configured type, connects it,
// reads a new machine state every cycle, turns it into client messages, runs one
// queued client request per cycle and paces itself to the configured rate.
//
// It is also the API server's request and event handler: Execute and OnEvent run
// on the orchestrator thread. Requests marked for immediate execution run there
// at once, beside the loop; the others (2006, 5001, 2010, 5008, 5014) wait in the
// pending list and run on this thread between two cycles.
//
// Threading model. What belongs to the main loop, and how a request reaches it:
//  - The loop's own state: the step, the current and previous records, the
//    chunks, the long-press state and button bytes, the pacing, the delays and
//    the last connection error. Only this thread touches it; a request never
//    does, not even to read.
//  - The mover: made, connected, read, closed and dropped by this thread only.
//    A request takes it with TakeMover, a copy of the shared pointers made under
//    the mover lock; that lock guards the two pointers and is held for the copy
//    only, never across a call into the mover. The request's copy keeps the
//    mover alive until the request ends, whatever the loop does meanwhile (it may
//    close the mover down and make the next one). A dropped mover that a request
//    still holds waits in the retired list, which only this thread touches, and
//    this thread deletes it once the request has let it go: a mover's destructor
//    never runs on a request's thread. At its end the loop waits for them. The mover guards its own
//    state against the loop (movers/pcmm.h): a request waiting for the device
//    never holds up the positions.
//  - The settings: changed and read under their lock. Text settings are never
//    read in place where another thread may assign them: readers take a copy
//    (CKeltSettings::Copy), as this loop and the mover do.
//  - What a request asks of the loop (restart the communication, send the
//    probe messages again) is an atomic flag the next cycle acts on; queued
//    requests go through the pending list, under the request-list lock.
//  - The previous record is written only by this thread, under the snapshot lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/messages/chunk.h"
#include "api/messages/client_request.h"
#include "api/refusal_log.h"
#include "foundation/settings/kelt_settings.h"
#include "foundation/stopwatch.h"
#include "foundation/thread.h"
#include "movers/held_settings_scanner.h"
#include "movers/mover_context.h"
#include "movers/mover_factory.h"
#include "movers/scanning/scanning_widget_source.h"
#include "scanners/scanning_widget_port.h"
#include "scanners/settings/scanning_settings.h"
#include "scanners/settings_scanner.h"
#include "service/api_server_port.h"
#include "service/desktop_services.h"
#include "service/main_thread/button_events.h"
#include "service/main_thread/loop_pacing.h"
#include "service/main_thread/setting_records.h"

class CGlobal;
class ISMARTServices;
namespace ui {
class IDesktopWindows;
class IOnScreenDisplay;
class IMessageBox;
class IInputBox;
class IMultipleInputBoxFactory;
class IArmResetDisplay;
class IArmspecsDialogs;
class IProbeCalibrationPrompts;
class IScriptRunner;
}  // namespace ui
struct sRequestDescriptor;

// The bytes of a wire record.
template <class T>
std::span<const uint8_t> RecordBytes(const T& record)
{
    return std::span(reinterpret_cast<const uint8_t*>(&record), sizeof record);
}

// The mover and its further operations as a request holds them: the mover stays
// alive while a holder keeps this, whatever the main loop does meanwhile.
struct sMoverRef {
    std::shared_ptr<CPCMM> pMover;
    std::shared_ptr<IMoverOperations> pOperations;

    bool IsConnected() const { return pMover != nullptr && pMover->IsConnected(); }
    explicit operator bool() const { return pMover != nullptr; }
    CPCMM* operator->() const { return pMover.get(); }
};

// Connection steps, as the log names them.
enum eMainThreadStep : int32_t {
    STEP_CREATEOBJECT = 0,
    STEP_CONNECT = 1,
    STEP_ACQUIRE = 2,
    STEP_SEND = 3,
    STEP_DISCONNECT = 4,
    STEP_DELETEOBJECT = 5,
    STEP_MAINTENANCE = 6,
    STEP_IDLE = 7,
};

// Icons of the notification area.
enum eTrayIcon : uint32_t {
    TRAY_ICON_DISCONNECTED = 20141,
    TRAY_ICON_CONNECTED = 20142,
    TRAY_ICON_NEUTRAL = 20143,
};

// What the main thread works with. Pointers may be null where the service is
// missing; the main thread then does without it.
struct sMainThreadServices {
    platform::Clock& clock;
    CKeltSettings& settings;
    CGlobal& global;
    IMoverFactory& moverFactory;
    INotificationArea* pTray = nullptr;
    // The on-screen display the movers show their messages on.
    ui::IOnScreenDisplay* pOSD = nullptr;
    IVideoCaptureWidget* pVideoCapture = nullptr;
    IScriptLauncher* pScripts = nullptr;
    // The data collector's script start the movers use.
    ui::IScriptRunner* pScriptRunner = nullptr;
    cScanningSettings* pScanning = nullptr;
    // The scanner drivers of the program; none: scanner probes get no scanner.
    IScannerFactory* pScannerFactory = nullptr;
    // Releases the scanner kit of the BRX combination, so that it is made anew.
    std::function<void()> releaseScannerKit = {};
    ISMARTServices* pSMART = nullptr;
    ui::IDesktopWindows* pDesktopWindows = nullptr;
    ui::IMessageBox* pMessageBox = nullptr;
    // The desktop's user-interface thread; none without a desktop.
    platform::cUiThread* pUiThread = nullptr;
    ui::IInputBox* pInputBox = nullptr;
    ui::IMultipleInputBoxFactory* pInputBoxes = nullptr;
    ui::IProbeCalibrationPrompts* pCalibrationPrompts = nullptr;
    std::function<std::unique_ptr<ui::IArmResetDisplay>()> makeResetDisplay = {};
    // Makes the scanning widget over the loop's mover; empty: the scanners get none.
    std::function<std::unique_ptr<IScanningWidget>(IScanningWidgetSource&)> makeScanningWidget = {};
    ui::IArmspecsDialogs* pArmspecsDialogs = nullptr;
    platform::IPointerInput* pPointer = nullptr;
    // Whether the service is paused.
    std::function<bool()> isPaused = [] { return false; };
    // Whether a companion tool requests the arm for itself; by default the
    // tool-access mutex tells.
    std::function<bool()> checkToolAccess = {};
};

class cMainThread : public cThread,
                    public Halvik::KeltService::APIServer::cClientRequestHandler,
                    public Halvik::KeltService::APIServer::cKeltEventHandler {
public:
    using sClientRequest = Halvik::KeltService::APIServer::sClientRequest;
    using sClientEvent = Halvik::KeltService::APIServer::sClientEvent;

    static constexpr uint32_t kReconnectDelayMs = 4000;
    static constexpr uint32_t kNoClientDelayMs = 5000;
    static constexpr uint32_t kScannerPositionPeriodMs = 50;
    static constexpr uint32_t kInitialSoundEventMask = 0xFFFFF807;
    // How long a client's delivery waits for its window: scanner data, which comes
    // again at once, waits less.
    static constexpr uint32_t kSendTimeoutMs = 2000;
    static constexpr uint32_t kScannerDataTimeoutMs = 200;
    static constexpr uint32_t kRetiredMoverPollMs = 10;
    static constexpr uint32_t kToolAccessProbeMs = 10;
    // At most this many further sets of a boosted mover in one cycle, so that
    // requests, window messages and a stop are still served during a long backlog.
    static constexpr uint32_t kMaxExtraSetsPerCycle = 255;
    // No step yet: the loop's first cycle enters its first step.
    static constexpr int32_t kNoStep = -1;

    explicit cMainThread(sMainThreadServices services);
    ~cMainThread() override;

    // The API server, set before the thread starts.
    void SetAPIServer(IApiServerPort* apiServer) { m_pAPIServer = apiServer; }

    // Thread hooks: OnInitialize allocates the records and chunks, Run is
    // BeginRun and then RunCycle until it gives Run's result, OnUninitialize stops
    // video capture and frees what OnInitialize allocated.
    bool OnInitialize() override;
    uint32_t Run() override;
    bool OnUninitialize() override;
    void BeginRun();
    // One cycle of the loop; a value once the loop ends (1 after a stop, 0 after a
    // failed wait).
    std::optional<uint32_t> RunCycle();
    // Sets the stop event as Stop does, without waiting for the thread (for a
    // caller that runs the cycles itself).
    void SignalStop() { m_hStopEvent.Set(); }

    // cClientRequestHandler and cKeltEventHandler, on the orchestrator thread.
    void Execute(std::unique_ptr<sClientRequest>& request) override;
    void OnEvent(const sClientEvent& event) override;

    // Carries out one request and answers it; true when it succeeded.
    bool ExecuteRequestNow(const sClientRequest& request);
    // Result chunk 1004 with the request id, the client result and the payload.
    void SendResultToClient(const sClientRequest& request, int32_t clientResult,
                            std::span<const uint8_t> payload = {});

    // Answers with a data block; 0 when it was sent, else the failure's code.
    ResultCode GetAndSendAvailableProbesToClient(const sClientRequest& request);
    ResultCode GetAndSendAvailableArmCalibrationProfilesToClient(const sClientRequest& request);
    ResultCode GetAndSendReferencesToClient(const sClientRequest& request);
    ResultCode GetAndSendSpecsToClient(const sClientRequest& request, uint32_t selector, uint32_t option);
    ResultCode GetAndSendSettingsToClient(const sClientRequest& request);
    ResultCode GetAndSendCameraSpecsToClient(const sClientRequest& request);

    // Head light and video capture of the current arm.
    ResultCode HeadLight_OnOff(bool on);
    ResultCode VideoCapture_Start();
    ResultCode VideoCapture_Stop();
    ResultCode VideoCapture_CaptureFrame(int32_t clientId, std::span<const uint8_t> request);
    ResultCode VideoCapture_Subscribe(const sClientRequest& request);
    ResultCode VideoCapture_Unsubscribe(const sClientRequest& request);

    // The text of the connection step for the status widget.
    std::string GetConnectionStateText();

    // Settings requests: the first version as text, the second as typed values
    // checked against the check table, and the whole settings record.
    bool GetSetting(sKeltSettingA* setting);
    int32_t UpdateSetting(const sKeltSettingA* setting);
    int32_t GetSettingV2(sKeltSettingV2Header* header, std::vector<uint8_t>* value, uint32_t* valueSize);
    int32_t UpdateSettingV2(const sKeltSettingV2Header* header, const uint8_t* value, uint32_t valueSize);
    bool SaveSettingsInRegistry(const struct sSettingsRecord* record);

    // The next cycle closes the connection and makes it anew.
    void RequestRestart() { m_bRestartRequested = true; }
    bool IsRestartRequested() const { return m_bRestartRequested; }
    int32_t GetStep() const { return m_lStep; }
    uint32_t GetSoundEventMask() const;
    // The mover as it is now, for a request or the status widget (none when
    // there is no mover); held under the mover lock for the copy only.
    sMoverRef TakeMover();

private:
    // One step of the connection state machine.
    void StepCreate(bool toolAccess, bool moverNeeded);
    void StepConnect();
    void StepAcquire(bool toolAccess, bool moverNeeded);
    void StepSend();
    void StepDisconnect();
    // False when the loop ends.
    bool StepDelete();
    // Deletes the dropped movers that no request holds any more; at the loop's
    // end, waits until the requests have let every one go.
    void DeleteRetiredMovers();
    void WaitForRetiredMovers();
    // Maintenance and idle: stays while `stillWaiting`, showing the texts, else
    // logs `endLine` and makes the mover again.
    void StepWaiting(bool stillWaiting, const char* endLine, uint32_t tooltipId, uint32_t statusId);

    // Keeps this cycle's arm and probe records to compare the next ones with.
    void KeepPreviousRecord();
    // Sends the arm and probe messages when their records changed since the
    // previous record was kept, and a waiting reference event.
    void SendChangedStateMessages();
    // True while the loop is acquiring and its mover asks to be read again at once.
    bool HoldsAnotherSet();
    // The wait before this cycle's step: none for a step of the connection that the
    // previous cycle has just entered, else the paced wait.
    std::chrono::microseconds ComputeWait();
    // Whether the step is one that the previous cycle entered on the way to the
    // first read (creating the mover, connecting it, the first read), so that it
    // runs at once; remembers the step for the next cycle.
    bool EntersConnectionStep();
    // Whether a companion tool requests the arm: probed at most once a probe period,
    // so that the extra cycles of a fast device do not each pay for the probe.
    bool ProbeToolAccess();
    bool IsMoverNeeded();
    void SendStateMessages();
    // Sends the newest reference event of the mover's holder, when one waits.
    void SendReferenceEvent(bool verbose);
    void SendPosition();
    void ExecuteOnePendingRequest();
    void PumpWindowMessages();
    void UpdateCycleStatistics();
    void ResetRecordWithStatus(uint32_t textId);
    void SetTray(uint32_t textId, uint32_t icon);
    void SetTrayText(const std::string& text, uint32_t icon);
    void ShowBalloon(uint32_t textId);
    eMoverType ConfiguredMoverType() const;

    // The request handlers; each returns the client result, and `answered` tells
    // whether the handler answered itself.
    int32_t DispatchRequest(const sClientRequest& request, const sMoverRef& mover, bool& answered);
    int32_t HandlePlaySound(const sClientRequest& request, CPCMM& mover);
    int32_t HandleDisplaySetup(const sMoverRef& mover);
    int32_t HandleForcedProbeId(const sClientRequest& request, CPCMM& mover);
    int32_t HandleSendArmOrProbe(const sClientRequest& request, const sMoverRef& mover);
    int32_t HandleGetSetting(const sClientRequest& request, bool& answered);
    int32_t HandleGetSettingV2(const sClientRequest& request, bool& answered);
    int32_t HandleUpdateSettingV2(const sClientRequest& request);
    int32_t HandleUpdateSetting(const sClientRequest& request);
    int32_t HandleSoundEventMask(const sClientRequest& request);
    int32_t HandleProbeCalibration(const sClientRequest& request, IMoverOperations& operations,
                                   bool& answered);
    int32_t HandleUpdateProbeSpecs(const sClientRequest& request, IMoverOperations& operations);
    int32_t HandleReference(const sClientRequest& request, IMoverOperations& operations);
    int32_t HandleSelectProfile(const sClientRequest& request, CPCMM& mover);
    int32_t HandleIndicatorSample(const sClientRequest& request);
    int32_t HandleScanningProfile(const sClientRequest& request, CPCMM& mover);
    int32_t HandleScript(const sClientRequest& request, CPCMM& mover);
    int32_t HandleArmWiFiModule(const sClientRequest& request, IMoverOperations& operations, bool& answered);
    // The mover's further operations, or the defaults that report "Not implemented".
    IMoverOperations& Operations(const sMoverRef& mover);
    // Sends `data` to the request's client; raises "SendEventToClient failed".
    void SendToClient(const sClientRequest& request, Halvik::KeltService::APIServer::cChunk& data);

    // Settings helpers.
    bool IsScannerProbeMounted();
    int32_t MoverProbeType();
    cMoverScanner& MoverScanner();
    // The value of a first-version setting as text, and of a numeric one.
    std::string SettingText(int32_t id);
    uint32_t SettingNumber(int32_t id);
    // Raises with the client result when the row's probe or arm condition fails.
    void CheckSettingCondition(const sKeltSettingChecks& row, bool forGet, int32_t& result);
    std::vector<uint8_t> ProduceSettingV2(const sKeltSettingChecks& row, const sKeltSettingV2Header& header,
                                          int32_t& result);
    int32_t StoreSettingV2(const sKeltSettingChecks& row, const sKeltSettingV2Header& header,
                           const uint8_t* value, uint32_t valueSize, int32_t& result);
    // The mover's scanner, held until the handle goes; raises "m_pScanner != NULL"
    // without one. Never taken under the settings lock.
    cHeldSettingsScanner SettingsScanner(const sMoverRef& mover);
    void WriteSettingsAreas(uint32_t areas);

    sMainThreadServices m_Services;
    IApiServerPort* m_pAPIServer = nullptr;

    uint32_t m_dwReconnectDelay = kReconnectDelayMs;
    uint32_t m_dwDisconnectDelay = 0;
    uint32_t m_dwNoClientDelay = kNoClientDelayMs;
    std::atomic<bool> m_bSendProbeInfo{false};
    bool m_bSendArmInfo = false;
    std::atomic<bool> m_bNewData{false};
    std::atomic<int32_t> m_lStep{STEP_CREATEOBJECT};
    int32_t m_lPreviousCycleStep = kNoStep;  // the step when the previous cycle began
    uint32_t m_dwNextDelay = 0;
    cStopwatch m_DisconnectStopwatch;
    sLongPressState m_LongPress;
    std::atomic<bool> m_bRestartRequested{false};
    bool m_bReleaseScannerKit = false;
    uint8_t m_btLastButtons[4] = {};
    bool m_bStopRequested = false;
    bool m_bStopHandled = false;
    // The last tool-access probe and its tick count.
    std::optional<bool> m_bToolAccess;
    uint32_t m_dwToolAccessTick = 0;
    bool m_bDisconnectTiming = false;
    uint64_t m_qwLastProbeId = 0;
    cStopwatch m_PositionStopwatch;
    cLoopPacing m_Pacing;
    // The last read of a device with a measured period found no new sample; the
    // reads after it are quick retries, since m_RetriesSince. Once a device had
    // nothing for a whole period, it is not retried until a read finds a sample.
    bool m_bMissedSample = false;
    bool m_bRetryingMiss = false;
    bool m_bRetriesFailed = false;
    std::chrono::nanoseconds m_RetriesSince{};
    std::string m_sLastErrorText;  // the reason of the last failed connection

    // The scanning widget reads the loop's step and mover through the source. It
    // outlives the mover, whose scanner ends it.
    std::unique_ptr<IScanningWidgetSource> m_pScanningWidgetSource;
    std::unique_ptr<IScanningWidget> m_pScanningWidget;
    sMoverContext m_MoverContext;
    // Guards the two pointers below: this thread changes them under it, other
    // threads copy them under it (TakeMover). Never held across a mover call.
    std::mutex m_csMover;
    std::shared_ptr<CPCMM> m_pPCMM;
    std::shared_ptr<IMoverOperations> m_pOperations;
    IMoverOperations m_NoOperations;
    // Dropped movers that a request still held; this thread deletes them.
    std::vector<sMoverRef> m_RetiredMovers;

    std::unique_ptr<sMachineState> m_pPrevious;
    std::unique_ptr<sMachineState> m_pCurrent;
    // The position of the private chunk when the remote mouse hides the buttons.
    std::unique_ptr<sMachineState> m_pPrivatePosition;
    std::unique_ptr<Halvik::KeltService::APIServer::cChunk> m_pChunk;
    std::unique_ptr<Halvik::KeltService::APIServer::cChunk> m_pPrivChunk;
    std::mutex m_csSnapshot;

    std::mutex m_csRequests;
    std::deque<std::unique_ptr<sClientRequest>> m_PendingRequests;
    // The lines of refused requests, folded per client and kind; flushed every cycle.
    Halvik::KeltService::APIServer::cRefusalLog m_Refusals;

    cPrecisionStopwatch m_CycleStatistics;
    cStopwatch m_StatisticsStopwatch;
    cStopwatch m_CameraUse;
    bool m_bCameraUseRunning = false;
};
