#pragma once
// cMXAPI: the client of the tracker server's command/answer protocol over TCP.
// Every mover holds one for laser tracking of the arm; the tracker mover uses it
// as its whole device link.
//
// Calling order: construct; Init (connects to the server named by the
// LaserTracker settings and starts the receive thread); any number of SendPacket
// + WaitForAnswer pairs, from the receive thread or another thread; Close; Init
// again or destroy. Init closes what an earlier Init left open, and Close (which
// the destructor also runs) stops the thread and closes the socket.
//
// Threads and the socket:
//  - One reader. Only the receive thread reads the socket. It runs the
//    initialisation state machine, and the commands it sends itself are awaited
//    by reading on: WaitForAnswer on the receive thread reads and dispatches
//    packets until the answer comes. Another thread's WaitForAnswer waits on the
//    answer event only. (When the link is driven without its thread, through
//    Connect alone, the thread that waits reads.)
//  - One pending command at a time; a second SendPacket fails with "There is a
//    pending command!". The command state is kept under a lock.
//  - Sends are serialised by the send lock and may overlap the receive thread's
//    read; the socket is created before the thread starts and closed only once
//    no thread reads it.
//  - Reads block at most 10 ms at a time, so the stop event is seen within a
//    slice. Waits and pauses are measured on the injected clock.
//  - A peer that closes the connection (also in the middle of a packet), a
//    socket error, or a size field below 4 or above 65,535 drops the connection:
//    the socket is closed, a waiting command ends at once with
//    ORX_ERROR_NOT_CONNECTED, the receive thread ends and the link no longer
//    runs (a new Init connects again).
//  - The status text, the lists and the stored answers are written under a lock
//    and read as copies; counters, flags and the step are atomic.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/result_codes.h"
#include "foundation/settings/kelt_settings.h"
#include "foundation/thread.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/io/tcp_socket.h"
#include "trackerlink/mx_measurement.h"
#include "trackerlink/mx_names.h"
#include "trackerlink/mx_packet_reader.h"
#include "trackerlink/mx_receive.h"
#include "trackerlink/mx_widget.h"

// The sending side of the protocol.
class CMXAPICommand {
public:
    virtual ~CMXAPICommand() = default;
    // Sends one command packet; true when sent.
    virtual bool SendPacket(std::span<const std::byte> packet) = 0;
};

struct sMXAPIOptions {
    // The LaserTracker area names the tracker server (IPAddress, IPPort).
    const CKeltSettings& settings;
    // Times every wait and pause of the protocol.
    platform::Clock& clock = platform::SystemClock();
    platform::TcpSocketFactory socketFactory = platform::CreateTcpSocket;
    // The tracker control widget, or none.
    IMXWidget* pWidget = nullptr;
    // Shows the operator a failure to end the widget, or none (only logged).
    IGuardShow* pErrorShow = nullptr;
};

// Environment sent when the tracker's own values are bad, and values carried for
// the tracker mover.
struct sMXSettings {
    double dTemperature = 20.0;
    double dPressure = 1013.0;
    double dHumidity = 70.0;
    double dValue4 = 0.005;
    int32_t lValue5 = 700;
    int32_t lValue6 = 3;
    double dValue7 = 40.0;
    int32_t lValue8 = 10000;
};

class cMXAPI : public CMXAPICommand, public CMXAPIReceive, public cThread {
public:
    static constexpr uint32_t kDefaultWaitMs = 2000;
    static constexpr uint32_t kInitializeWaitMs = 50000;
    static constexpr uint32_t kStatusInfoWaitMs = 5000;
    static constexpr uint32_t kCloseWaitMs = 10000;
    static constexpr uint32_t kConnectTimeoutMs = 3000;
    // The longest a read blocks while no byte comes.
    static constexpr uint32_t kReadSliceMs = 10;
    // List totals above this are refused (a tracker keeps a few dozen).
    static constexpr int32_t kMaxListItems = 4096;

    explicit cMXAPI(sMXAPIOptions options);
    ~cMXAPI() override;
    cMXAPI(const cMXAPI&) = delete;
    cMXAPI& operator=(const cMXAPI&) = delete;

    // Connection and thread. Init: 0, or ORX_ERROR_UNKNOWN with the reason in the
    // last error code. Close: 0.
    ResultCode Init();
    ResultCode Close();
    // Connects to `host` (a dotted address or a name) within 3 s; 0, or
    // ORX_ERROR_NOT_CONNECTED with the last error code 0x25145423 (no socket),
    // 0x25145424 (no connection), 0x25145425 (unknown host) or 0x25145429.
    ResultCode Connect(const std::string& host, uint16_t port);
    // Reads until one packet is complete and dispatched, no byte came within a
    // read slice, or the connection was dropped. Always 0.
    ResultCode CheckIfDataAvailable();

    // Commands.
    bool SendPacket(std::span<const std::byte> packet) override;
    // 0 when the pending command was answered with status 0; kMXAnswerStatusError
    // for a non-zero status, ORX_ERROR_TIMEOUT after `timeoutMs` (at once below
    // 10 ms), ORX_ERROR_END_OF_THREAD when the receive thread is stopped,
    // ORX_ERROR_NOT_CONNECTED when the connection was dropped. Always ends the
    // pending state.
    ResultCode WaitForAnswer(int32_t commandId, uint32_t timeoutMs);
    virtual std::string ErrorText(ResultCode code) const;
    virtual std::string LastErrorText() const;

    // Completes the pending command when `packet` answers it (after the default
    // dispatch).
    bool ReceiveData(std::span<const std::byte> packet) override;

    // Steps of the state machine and the operations the widget and movers call.
    ResultCode InitSystem_Clear();
    ResultCode InitSystem_CheckSystemStatus();
    ResultCode InitSystem_Configure();
    ResultCode OnProbeChanged();
    ResultCode OnProbeButtonDown(int32_t button);
    ResultCode SetMeasurementProfile(int32_t profile, bool fallback);
    ResultCode SetDisplayRTPos(bool on);
    ResultCode PushMeasurement(const sMXMeasurementRecord& record);
    ResultCode PopMeasurement(sMXMeasurementRecord& record);
    std::string GetStepText() const;
    std::string GetMeasurementProfileName(int32_t profile) const;

    // What the movers and the widget read; each a snapshot.
    bool IsRunning() const { return m_bRunning; }
    bool IsConnected() const { return m_bConnected; }
    bool IsCommandPending() const;
    int32_t GetStep() const { return m_lStep; }
    ResultCode GetLastErrorCode() const { return m_dwLastError; }
    std::size_t GetMeasurementCount() const { return m_Measurements.Count(); }
    // The queued records and those of `kind`, counted under one hold of the queue lock.
    std::pair<std::size_t, std::size_t> GetMeasurementCountWithKind(int32_t kind) const
    {
        return m_Measurements.CountWithKind(kind);
    }
    void ClearMeasurements() { m_Measurements.Clear(); }
    sMXMeasurementRecord GetLatestMeasurement() const { return m_Measurements.Latest(); }
    int32_t GetProbeChangeCounter() const { return m_lProbeChangeCounter; }
    int32_t GetProfileChangeCounter() const { return m_lProfileChangeCounter; }
    int32_t GetCurrentProfile() const { return m_lCurrentProfile; }
    int32_t GetCurrentReflectorId() const { return m_lCurrentReflectorId; }
    std::array<int32_t, 2> GetCurrentTipAdapter() const;
    int32_t GetProbeKind() const;
    bool IsRelatchAvailable() const { return m_bRelatchAvailable; }
    bool IsRelatchActive() const { return m_bRelatchActive; }
    std::string GetStatusText() const;
    std::vector<sMXReflectorItem> GetReflectors() const;
    std::vector<sMXTipAdapterItem> GetTipAdapters() const;
    sMXSystemStatus GetSystemStatus() const;
    sMXEnvironment GetEnvironment() const;
    std::array<int32_t, 9> GetSystemSettings() const;
    std::array<int32_t, 4> GetTriggerBoardInfo() const;
    const sMXSettings& Settings() const { return m_Settings; }

protected:
    // cThread
    bool OnInitialize() override;
    uint32_t Run() override;
    bool OnUninitialize() override;

    // CMXAPIReceive
    void OnCommandAnswer(const cMXPacket& packet) override;
    void OnErrorAnswer(const cMXPacket& packet) override;
    void OnSystemStatusChange(const cMXPacket& packet) override;
    void OnSingleMeasurementAnswer(const cMXPacket& packet) override;
    void OnStationaryProbeMeasurementAnswer(const cMXPacket& packet) override;
    void OnMultiMeasurementAnswer(const cMXPacket& packet) override;
    void OnContinuousProbeMeasurementAnswer(const cMXPacket& packet) override;
    void OnReflectorPosAnswer(const cMXPacket& packet) override;
    void OnReflectorPosLongAnswer(const cMXPacket& packet) override;
    void OnGetSystemStatusAnswer(const sMXSystemStatus& status) override;
    void OnGetEnvironmentParamsAnswer(const sMXEnvironment& environment) override;
    void OnGetReflectorAnswer(int32_t reflectorId) override;
    bool OnGetReflectorsAnswer(const sMXReflectorItem& item) override;
    void OnGetSystemSettingsAnswer(const std::array<int32_t, 9>& settings) override;
    bool OnGetTipAdaptersAnswer(const sMXTipAdapterItem& item) override;
    void OnGetTipAdpaterAnswer(int32_t value1, int32_t value2) override;
    void OnGetMeasurementProbeInfoAnswer(const sMXProbeInfo& info) override;
    void OnGetLongSystemParamAnswer(int32_t parameter, int32_t value) override;
    void OnGetMeasurementStatusInfoAnswer(int32_t value1, int32_t info) override;
    void OnGetTriggerBoardInfoAnswer(const std::array<int32_t, 4>& info) override;

private:
    enum class eAnswerEnd { None, Answered, Lost };

    // The reader thread: 0 = whoever waits (no receive thread), kReceiveThreadStarting
    // until the receive thread runs, else its id.
    static constexpr uint32_t kReceiveThreadStarting = 0xFFFFFFFF;

    ResultCode ConnectAs(const std::string& host, uint16_t port, uint32_t readerThread);
    bool ReadsOnThisThread() const;
    // One pass of CheckIfDataAvailable; true when a packet was dispatched.
    bool ReadPacket();
    // Waits up to `waitMs` on the clock for the stop event or one packet (read
    // and dispatched); true when the stop event is set. A pause longer than one
    // read slice sleeps until the socket is readable or the stop event is set, so
    // an idle link wakes once per pause.
    bool WaitForActivity(uint32_t waitMs);
    void DropConnection(ResultCode code, const std::string& reason);
    uint32_t SendAll(std::span<const std::byte> packet);
    void CloseSocket();
    void EndPending();
    // Sends `packet` and waits for its answer; raises "brc = <call>" when it is
    // not sent and "WaitForAnswer(<name>[, <ms>]) == ORX_ERROR_SUCCESS" when no
    // good answer comes (the time-out is named when it is not 2000 ms).
    void Execute(const sMXCommandPacket& packet, std::string_view call, uint32_t waitMs = kDefaultWaitMs);
    void SendOrRaise(const sMXCommandPacket& packet, std::string_view call);
    void SetStep(int32_t step) { m_lStep = step; }
    void SetStatusText(std::string text);
    void Post(eMXWidgetUpdate what);
    void PushOrLog(const sMXMeasurementRecord& record);
    void SetProbeKind(int32_t kind);
    int32_t LongSystemParameter() const;
    void ApplyProfileCommands(int32_t profile);
    void ClearReflectors();
    void ClearTipAdapters();
    // Adds a list item under the command lock's count; false refuses it.
    bool CountListItem(int32_t announcedTotal, bool& complete);

    const CKeltSettings& m_KeltSettings;
    platform::Clock& m_clock;
    platform::TcpSocketFactory m_socketFactory;
    IMXWidget* m_pWidget;
    IGuardShow* m_pErrorShow;

    // Lists, texts and stored answers, read by other threads as copies.
    mutable std::mutex m_csState;
    std::vector<sMXReflectorItem> m_Reflectors;
    std::vector<sMXTipAdapterItem> m_TipAdapters;
    std::array<int32_t, 2> m_CurrentTipAdapter{};
    std::string m_sStatusText;
    std::array<int32_t, 9> m_GetSystemSettings{};
    sMXSystemStatus m_SystemStatus;
    sMXEnvironment m_Environment;
    std::array<int32_t, 4> m_TriggerBoardInfo{};
    int32_t m_lLongSystemParameter = 0;
    int32_t m_lMeasurementStatusInfo = 0;
    sMXProbeInfo m_ProbeInfo;

    std::atomic<int32_t> m_lCurrentReflectorId{0};
    std::atomic<int32_t> m_lProbeChangeCounter{0};
    std::atomic<int32_t> m_lProfileChangeCounter{0};
    std::atomic<int32_t> m_lCurrentProfile{0};
    std::atomic<int32_t> m_lStep{MX_STEP_UNKNOWN};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bExitRequested{false};
    std::atomic<bool> m_bRelatchAvailable{false};
    std::atomic<bool> m_bRelatchActive{false};
    std::atomic<ResultCode> m_dwLastError{0};
    std::atomic<uint32_t> m_dwReaderThread{0};
    sMXSettings m_Settings;

    cMXMeasurementQueue m_Measurements;

    // The pending command.
    mutable std::mutex m_csCommand;
    bool m_bPending = false;
    int32_t m_lPendingCommandId = -1;
    int32_t m_lAnswerStatus = -1;
    eAnswerEnd m_eAnswerEnd = eAnswerEnd::None;
    bool m_bListMode = false;
    int32_t m_lListItemsReceived = 0;
    int32_t m_lListTotal = -1;
    platform::Event m_AnswerEvent{platform::ResetMode::Manual};

    // Set once OnInitialize has run, with its outcome.
    platform::Event m_Started{platform::ResetMode::Manual};
    std::atomic<bool> m_bStartFailed{false};

    // Set by the socket when it has something to read (SignalWhenReadable); the
    // reader thread waits on it with the stop event between packets.
    platform::Event m_Readable{platform::ResetMode::Auto};

    std::mutex m_csSend;
    std::unique_ptr<platform::ITcpSocket> m_pSocket;
    cMXPacketReader m_Reader;
};
