#pragma once
// cVentrelTrackerMoverMX: the mover of a laser tracker reached through the
// tracker server (mover type 20). It is a mover (CPCMM) and the tracker-server
// protocol client (cMXAPI) at once: the client owns the connection, its receive
// thread with the tracker's initialisation steps and the measurement queue; the
// mover connects and disconnects, loads the tracker's kinematic model from
// "LT.sb", fills the arm information and, once per cycle in step Ready, turns one
// queued measurement into the position record.
//
// Threads: the main thread calls the mover operations; the receive thread only
// appends to the queue (under the queue lock); GetData takes the record lock,
// then briefly the queue lock or the snapshot lock, never the other way round.
// A message box of the probe change is shown after GetData released the record
// lock, and never waits for the operator.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "movers/pcmm.h"
#include "trackerlink/mx_api.h"

// What the mover is built with besides the mover context.
struct sMXTrackerMoverOptions {
    // How the link reaches the tracker server.
    platform::TcpSocketFactory socketFactory = platform::CreateTcpSocket;
    // The tracker widget, or none; `widget` when the mover owns it.
    IMXWidget* pWidget = nullptr;
    std::unique_ptr<IMXWidget> widget{};
    // Makes the scanner of the scanning profile (a BRX scanner); none: the
    // scanning profile fails as not implemented.
    std::function<std::unique_ptr<scanners::IScanner>()> makeScanner{};
};

class ISettingsScanner;

class cVentrelTrackerMoverMX : public CPCMM, public cMXAPI {
public:
    static constexpr const char* kSpecsFileName = "LT.sb";
    static constexpr uint32_t kFlushPasses = 10;
    static constexpr uint32_t kFlushPauseMs = 50;

    explicit cVentrelTrackerMoverMX(const sMoverContext& context, sMXTrackerMoverOptions options = {});
    ~cVentrelTrackerMoverMX() override;

    using CPCMM::IsConnected;

    ResultCode PreparePCMM(CKeltSettings& settings) override;
    ResultCode ApplySettingsChanges() override;
    bool GetData(sMachineState* state) override;
    ResultCode GetAxesResetStatus(std::array<uint32_t, 8>& states) override;
    bool CloseDownArm() override;
    void UpdateRemoteMousePosition() override {}
    ResultCode SpeakerCustomSound(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    ResultCode SpeakerSound(uint32_t soundId, uint32_t word) override;
    ResultCode GetStatusText(bool& show, std::string& text, uint32_t& iconCode) override;
    ResultCode GetMoverStatistics(std::string& text) override;
    bool GetMoverData() override;
    bool ManageProbeChange(uint8_t& probeChanged) override;
    ResultCode Kinetra_Init() override;
    ResultCode Scanning_EnableTriggering() override;
    ResultCode Scanning_DisableTriggering() override;
    ResultCode Scanning_FlushMoverEvents() override;
    ResultCode Scanning_IsTriggeredPosAvailable(uint8_t& available) override;
    ResultCode Scanning_MoverProvidesTriggerCounter(uint8_t& provides) override;
    ResultCode Scanning_SetTriggerGenerator(uint32_t periodMs) override;
    ResultCode Scanning_FeedMoverFrame(uint32_t triggered, sMoverFrame& frame) override;
    ResultCode Scanning_GetButtonStates(uint8_t& button0, uint8_t& button1, uint8_t& button2,
                                        uint8_t& button3) override;

    // One cycle's conversion of the current record into the position record.
    ResultCode LoopMeasurement();
    // Replaces the current record with the oldest queued one (zeros when none);
    // always 0.
    ResultCode DequeueMeasurement();

    // What the tests and the widget read.
    const sMXMeasurementRecord& CurrentRecord() const { return m_CurrentRecord; }
    sCurrentProbe CurrentProbe() { return CurrentProbeCopy(); }
    bool HasScanner();

protected:
    // The whole record as the scanner loop and tests set it.
    void SetCurrentRecord(const sMXMeasurementRecord& record) { m_CurrentRecord = record; }

private:
    // The last error text becomes `text` when it is new (then logged).
    void StoreError(const cGuardSite& site, const std::string& text);
    // Sends `command`, waits up to 2 s for its answer; the outcome is not examined.
    ResultCode SendAndWait(const char* method, int32_t command);
    // The probe of `profile` into the current probe; raises on a model failure.
    void SelectProfileProbe(int32_t profile);
    void CloseScanner();
    ResultCode ScanningInit();
    void WriteStatusText(const std::string& text);
    // The connection part of the arm information after a cycle or a preparation.
    void FinishStatus(bool ok);

    sMXTrackerMoverOptions m_Options;
    int32_t m_lProfileChangeCount = 0;
    sMXMeasurementRecord m_CurrentRecord{};
    bool m_bNewRecord = false;
    // Set by every good data cycle, cleared by CloseDownArm.
    std::atomic<bool> m_bDataReceived{false};
    // A probe-change failure, shown once the record lock is released.
    std::optional<std::string> m_PendingBox;
    // The current probe as the status text reads it: copied by the data cycle
    // under the snapshot lock.
    sCurrentProbe m_StatusProbe;
};

// The path of the tracker's specs file under the program-data folder.
std::string TrackerSpecsPath(const CKeltSettings& settings);
