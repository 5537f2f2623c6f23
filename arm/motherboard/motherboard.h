#pragma once
// COrxMotherboard: the host side of the current arm's motherboard protocol. Each
// request is one framed message written to the byte transport; the motherboard
// answers with one message (or a stream of datagrams for memory reads).
//
// Frame (both directions, little-endian): total length (2 bytes, at most 4096),
// command letter (lower case in requests, upper case in answers), structure
// version, payload. In answers the first payload byte is the return code.
//
// Conventions:
//  - Every public operation takes the command lock for its whole duration (it is
//    re-entrant), presets the last error code to 0x25145E00, and ends with it 0 on
//    success. Failures inside are raised texts, caught and logged at the end of the
//    operation as "%s(%d) - %s"; the operation then returns false (or its failure
//    code) and the caller reads GetLastErrorCode().
//  - Locks: the command lock before the event lock, never the other order. Reading
//    the queue's size takes only the event lock. IsConnected takes no lock.
//  - Time: the injected clock paces every pause and stamps queued events; the
//    transport's socket waits are real. Per-command time-outs replace the
//    transport's time-out member for the request ('d', 'e', 'f', 'i', 'v').
//  - Every count and length sent by the arm is checked against its message before
//    it is used; a bad frame is a clear error, and the next attempt starts on a
//    flushed transport.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "arm/motherboard/arm_event.h"
#include "arm/motherboard/board_info.h"
#include "arm/motherboard/memory_block.h"
#include "arm/motherboard/motherboard_options.h"
#include "arm/transport/orx_comm.h"
#include "arm/motherboard/request_statistics.h"
#include "foundation/log/logging_level.h"
#include "platform/clock.h"

inline constexpr uint32_t ORX_MAX_MSG_SIZE = 4096;
inline constexpr uint32_t MAX_USB_1_1_READ_SIZE = 64;
inline constexpr std::size_t kMaxEventsQueue = 200;
inline constexpr uint32_t kMaxMelodies = 100;
inline constexpr uint32_t kMelodiesRequestCapacity = 2048;

// Settings of the last accepted probe-management request.
struct sProbeManagementSettings {
    uint8_t byProbeSetting = 0;
    uint8_t byProbeKind = 0;
    uint8_t byReadings = 1;
    uint16_t wDelay = 0;
    uint8_t byTriggerCounterFlags = 0;
};

// Called during memory transfers with (step, percent): step 0 once before the
// transfer, step 1 before every datagram and once more with 100 after the last.
using OrxProgressCallback = std::function<void(uint32_t step, uint32_t percent)>;

// Set while the last version-2 configuration reported feature-pack id 3 on the
// mother board; read by a scanner driver.
bool IsFeaturePackId3Arm();

class COrxMotherboard : public cLoggingLevel {
public:
    explicit COrxMotherboard(sOrxMotherboardOptions options = {});
    ~COrxMotherboard() override;
    COrxMotherboard(const COrxMotherboard&) = delete;
    COrxMotherboard& operator=(const COrxMotherboard&) = delete;

    // ---- Requests and answers -------------------------------------------------
    uint32_t GetLastErrorCode() const { return m_dwLastErrorCode; }
    std::string GetLastErrorText();
    // Writes `request` (its length field is its size), reads and checks the answer,
    // retries. `pAnswer` (or none: the request is only written) receives a view of
    // the reception buffer, valid until the next message is read; after a failure
    // it shows the message of the last attempt, when one was read.
    bool ExecuteRequest(std::span<const uint8_t> request, std::span<const uint8_t>* pAnswer,
                        char expectedLetter);
    bool ReadMessage(std::span<const uint8_t>* pMessage, uint32_t minimumLength);
    bool AnalyseRequestReturnCode(uint8_t returnCode);
    uint32_t GetCommandTimeout(char letter) const;
    // Hex dump in the logger's form; password bytes of the Wi-Fi module are masked.
    void LogBuffer(const char* label, std::span<const uint8_t> bytes, std::size_t bytesPerLine = 16);
    void SetRetryCount(uint32_t count);
    uint32_t GetRetryCount() const { return m_dwRetryCount; }
    sRequestStatistics GetRequestStatistics();
    eCommType GetConnectionType() const { return m_eCommType; }
    // The transport (none while closed); for the arm mover's own checks.
    COrxComm* GetComm() { return m_pComm.get(); }

    // ---- Connection ------------------------------------------------------------
    std::unique_ptr<COrxComm> CreateComm(eCommType type) const;
    bool CheckArmAccessMutex();
    bool OpenUSB(const std::string* firmwarePath, uint16_t vendorId, uint16_t productId);
    bool OpenWiFiTCP(const std::string& host, const std::string* interfaceGuid, const std::string* profile);
    bool OpenWiredTCP(const std::string& host);
    bool Initialize();
    bool SendInit();
    bool CheckInitializationAnswer(std::span<const uint8_t> answer);
    bool Reset(bool sendRequest, int32_t armType);
    bool CheckResetAnswer(std::span<const uint8_t> answer);
    void Close(bool alreadyLocked = false);
    bool IsConnected() const;
    void ResetState();
    bool IsInitialized() const { return m_bInitialized; }
    bool HoldsArmAccessMutex() const
    {
        std::lock_guard lock(m_csCommand);
        return m_hArmAccessMutex != nullptr;
    }

    // ---- Configuration and status ------------------------------------------------
    bool GetConfiguration();
    bool StoreConfiguration(std::span<const uint8_t> answer);
    bool StoreConfigurationV1(std::span<const uint8_t> answer);
    bool StoreConfigurationV2(std::span<const uint8_t> answer);
    void ResetConfiguration();
    bool GetStatus();
    bool StoreStatus(std::span<const uint8_t> answer);
    bool StoreStatusV0(std::span<const uint8_t> answer);
    bool StoreStatusV1(std::span<const uint8_t> answer);
    bool StoreStatusV2(std::span<const uint8_t> answer);
    // Lookups return a record of the table or none; see the locking note above.
    const sBoardInfo* GetBoardData(uint32_t index);
    const sBoardInfo* GetBoardDataByAddress(uint8_t address);
    const sBoardInfo* GetMotherBoardData();
    const sBoardInfo* GetEncoderBoardData(uint32_t n);
    const sBoardInfo* GetEventBoardData(uint32_t n);
    const sBoardInfo* GetProbeBoardData(uint32_t n);
    const sBoardInfo* GetSMARTBoardData(uint32_t n);
    uint32_t GetBoardCount();
    uint32_t GetNumberOfBoards(eBoardType type);
    // `ids` must hold one id per encoder board.
    bool GetComponentIDs(uint32_t* pCount, std::span<uint64_t> ids);
    bool IsEncoderReset(uint32_t n);
    bool AreAllEncodersReset();
    int32_t GetBatteryPercentage();
    bool IsPowerInfoAvailable();
    bool IsPowerOffReceived();
    uint64_t GetProbeID();
    bool GetArmSecurityID(uint64_t& id, bool refresh);
    bool GetArmSecurityID_UID(uint64_t& id);
    bool IsArmSecurityIDSupported();
    bool IsEventBoardTriggerCounterSupported();
    bool IsExternalTriggerCounterSupported();
    bool IsPowerOffEventSupported();
    bool ReadEncoderUserRegisters();
    int64_t GetEncoderTimeStamp();
    int64_t GetEncoderTriggerCounter();
    static const char* GetEncoderErrorText(uint32_t code);
    void LogArmStatus();

    // ---- Events ------------------------------------------------------------------
    bool GetEvents();
    bool QueueEvents(std::span<const uint8_t> answer);
    uint32_t PushEvent(std::unique_ptr<sArmEvent> event);
    bool DequeueEvent(int32_t& eventType, uint32_t readingIndex);
    bool DequeueEvents(bool& newPosition, bool& powerOff);
    bool ClearEventsQueue(bool positionEventsOnly);
    uint32_t GetNumberOfQueuedEvents(bool syncedOnly);
    void GetEventsQueueText(std::string& text);
    // Takes only the event lock.
    sEventHeader GetLastPositionEventHeader();
    bool IsLastEventSynced() const { return m_bLastEventSynced; }
    void SetEventThinning(bool on) { m_bEventThinning = on; }
    sEventStatistics GetEventStatistics();
    void ClearEventStatistics();

    // ---- Direct commands, variables, LEDs, probe management -----------------------
    // `answer` with no data: the command is only written.
    bool DirectCommand(uint8_t address, std::span<const uint8_t> command, std::span<uint8_t> answer,
                       uint32_t* pAnswerLength, bool extendedAddress);
    uint32_t GetP1Parameter(uint8_t address, uint8_t parameterId, std::span<uint8_t> value,
                            std::span<const uint8_t> extra);
    uint32_t SetP1Parameter(uint8_t address, uint8_t parameterId, std::span<const uint8_t> value);
    uint32_t GetRTCC(uint8_t address, platform::SystemTime& time);
    uint32_t SetRTCC(uint8_t address, const platform::SystemTime& time);
    bool GetRegisterValue(uint32_t encoderIndex, uint16_t registerId, uint32_t& value);
    bool SendEncoderResolution(uint32_t encoderIndex, uint16_t resolution);
    bool SendDefaultEncodersResolutions();
    bool SetTriggerGenerator(uint8_t period);
    bool GetVariable(uint8_t id, std::span<uint8_t> value);
    bool SetVariable(uint8_t id, std::span<const uint8_t> value);
    bool LEDsManagement(uint8_t led1, uint8_t led2, uint8_t led3);
    bool SetLEDs(uint8_t state1, uint8_t flag1, uint8_t state2, uint8_t flag2, uint8_t state3, uint8_t flag3);
    bool ForceProbeManagement(uint8_t probeSetting, uint8_t probeKind, uint8_t readings, uint16_t delay,
                              uint8_t triggerCounterFlags, bool refresh, bool clearQueue);
    sProbeManagementSettings GetProbeManagementSettings() const { return m_ProbeManagement; }
    static uint8_t ComputeCrc8(std::span<const uint8_t> bytes);

    // ---- Arm memory ----------------------------------------------------------------
    bool InitTransfer(std::span<const uint8_t> request);
    bool GetDatagram(uint16_t number, std::span<uint8_t> destination);
    bool SendDatagram(uint16_t number, std::span<const uint8_t> data);
    bool ReadMemory(uint8_t area, uint32_t offset, std::span<uint8_t> destination,
                    const OrxProgressCallback& progress = {});
    bool WriteMemory(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                     const OrxProgressCallback& progress = {});
    bool ReadMemoryBlocksIndex();
    int32_t GetMemoryBlockIndex(uint8_t blockId);
    bool ReadMemoryBlock(uint8_t blockId, std::vector<uint8_t>& data,
                         const OrxProgressCallback& progress = {});
    bool ReadMemoryBlock(uint8_t area, uint32_t offset, std::vector<uint8_t>& data,
                         const OrxProgressCallback& progress = {});
    bool WriteMemoryBlock(std::span<const uint8_t> data, uint8_t blockId,
                          const OrxProgressCallback& progress = {});
    bool WriteMemoryBlock(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                          const OrxProgressCallback& progress = {});
    uint32_t IsMemorySMARTReady(bool* pReady);
    uint32_t AddSMARTToMemoryIndex();
    bool IsMemoryBlocksIndexOK() const { return m_bMemoryBlocksIndexOK; }
    sMemoryBlockIndex GetMemoryBlocksIndex();

    // ---- Melodies -------------------------------------------------------------------
    void SetMelodyFilePath(std::string path);
    bool CreateMelodiesRequest(std::vector<uint8_t>& request);
    bool SendMelodies();
    bool PlayStoredMelody(uint8_t index, uint8_t volume, bool flag);
    bool PlayCustomMelody(uint8_t count, std::span<const uint32_t> notes, uint8_t volume, bool flag);
    bool IsPlayMelodySupported();
    uint32_t GetNumberOfMelodies() const { return m_dwNbMelodies; }

private:
    // Runs `body` as a public operation: command lock, preset, catch-and-log, error
    // statistics under `operation` (0: none) and `slot`.
    bool RunOperation(const char* method, int line, uint32_t operation, std::size_t slot,
                      const std::function<bool()>& body);
    uint32_t RunCodeOperation(const char* method, int line, uint32_t operation, std::size_t slot,
                              const std::function<void()>& body);
    // Raises with the last error code `code` (which becomes the last error).
    [[noreturn]] void Fail(uint32_t code, const std::string& text);
    // Raises "ExecuteRequest -> 0x%lX (%s)".
    [[noreturn]] void FailRequest();
    // Replaces the transport's time-out member for one request and puts the
    // previous value back at its end, whatever the outcome.
    class cTimeoutScope {
    public:
        cTimeoutScope(COrxComm* comm, uint32_t ms) : m_comm(comm), m_previous(comm ? comm->GetTimeout() : 0)
        {
            if (m_comm) m_comm->ReplaceTimeout(ms);
        }
        ~cTimeoutScope()
        {
            if (m_comm) m_comm->ReplaceTimeout(m_previous);
        }
        cTimeoutScope(const cTimeoutScope&) = delete;
        cTimeoutScope& operator=(const cTimeoutScope&) = delete;

    private:
        COrxComm* m_comm;
        uint32_t m_previous;
    };
    cTimeoutScope ApplyCommandTimeout(char letter)
    {
        return cTimeoutScope(m_pComm.get(), GetCommandTimeout(letter));
    }
    // The answer's return code through AnalyseRequestReturnCode; raises on failure.
    void CheckReturnCode(std::span<const uint8_t> answer, const char* text);
    bool OpenTcp(eCommType type, const std::string& host, const std::string* interfaceGuid,
                 const std::string* profile);
    const sBoardInfo* NthBoardOfType(eBoardType type, uint32_t n);
    sBoardInfo* MotherBoard();
    bool StoreConfigurationVersion(std::span<const uint8_t> answer, uint8_t version);
    bool StoreStatusVersion(std::span<const uint8_t> answer, uint8_t version);
    // Checks the table against what one position event can carry.
    void CheckBoardLimits();
    std::size_t PositionEventSize(uint8_t headerVersion) const;
    void DecodeReading(const sArmEvent& event, uint32_t readingIndex);
    bool DequeueEventLocked(int32_t& eventType, uint32_t readingIndex);
    bool ClearEventsQueueLocked(bool positionEventsOnly);
    // A direct command whose board answers ACK or NAK; raises unless it is ACK.
    void SendAckedDirectCommand(uint8_t address, std::span<const uint8_t> command, bool extended);
    bool CheckAck(std::span<const uint8_t> answer, uint32_t length);
    const sBoardInfo* EncoderOrFail(uint32_t encoderIndex);
    void UpdateBridgeForProbeManagement();
    bool WriteMemoryBlockAt(std::span<const uint8_t> data, uint8_t area, uint32_t offset,
                            const OrxProgressCallback& progress);
    bool ReadMemoryBlockAt(uint8_t area, uint32_t offset, std::vector<uint8_t>& data,
                           const OrxProgressCallback& progress);

    sOrxMotherboardOptions m_options;
    platform::Clock& m_clock;
    std::unique_ptr<INamedMutexService> m_pPlatformMutexes;

    std::unique_ptr<COrxComm> m_pComm;
    std::atomic<bool> m_bInitialized{false};
    eCommType m_eCommType = ORX_COMM_NONE;
    std::atomic<uint32_t> m_dwLastErrorCode{0};
    std::vector<uint8_t> m_ReceptionBuffer = std::vector<uint8_t>(32);
    uint32_t m_dwReceivedCount = 0;

    uint32_t m_dwBoardCount = 0;
    std::array<sBoardInfo, kMaxBoards> m_Boards{};

    std::deque<std::unique_ptr<sArmEvent>> m_EventsQueue;
    std::mutex m_csEvents;
    mutable std::recursive_mutex m_csCommand;
    std::atomic<bool> m_bLastEventSynced{false};
    sProbeManagementSettings m_ProbeManagement;
    uint32_t m_dwRetryCount = 2;
    bool m_bMemoryBlocksIndexOK = false;
    sMemoryBlockIndex m_MemoryBlocksIndex{};
    std::unique_ptr<INamedObjectHandle> m_hArmAccessMutex;
    sEventHeader m_LastPositionEventHeader;
    std::atomic<bool> m_bEventThinning{false};
    uint32_t m_dwPositionEventCounter = 0;
    uint32_t m_dwPositionEventCounterAtLastQueued = 0;
    bool m_bFlushBeforeWrite = false;
    sEventStatistics m_EventStatistics;
    sRequestStatistics m_RequestStatistics;
    uint32_t m_dwNbMelodies = 0;
    std::string m_sMelodyFilePath;
    // The request being executed, for masking its answer in dumps.
    std::span<const uint8_t> m_CurrentRequest;
};
