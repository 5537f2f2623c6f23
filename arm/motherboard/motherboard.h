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
//  - The operations marked [command] below hold the command lock for their whole
//    duration (it is re-entrant); each presets the last error code to 0x25145E00
//    and ends with it 0 on success. Failures inside are raised texts, caught and logged at the end of the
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

#include <atomic>
#include <chrono>
#include <cstdint>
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
#include "arm/motherboard/parts/board_table.h"
#include "arm/motherboard/parts/event_period.h"
#include "arm/motherboard/parts/event_queue.h"
#include "arm/motherboard/parts/last_error.h"
#include "arm/motherboard/parts/melodies.h"
#include "arm/motherboard/parts/memory_transfers.h"
#include "arm/motherboard/parts/request_channel.h"
#include "arm/motherboard/request_statistics.h"
#include "arm/transport/orx_comm.h"
#include "foundation/log/logging_level.h"
#include "platform/clock.h"

inline constexpr uint32_t MAX_USB_1_1_READ_SIZE = 64;

// Settings of the last accepted probe-management request.
struct sProbeManagementSettings {
    uint8_t byProbeSetting = 0;
    uint8_t byProbeKind = 0;
    uint8_t byReadings = 1;
    uint16_t wDelay = 0;
    uint8_t byTriggerCounterFlags = 0;
};

// Built from parts that own their state: the request channel (transport, command
// lock, retries, statistics, reception buffer), the board table, the event queue
// (with the event lock), the memory transfers and the melodies. The rules of each
// operation are written beside it: [command] takes the command lock for the whole
// operation, [events] only the event lock, [none] no lock; the time-out is that
// of each request read, "link" meaning the one the open set (USB 50 ms, Wi-Fi
// 800 ms, wired 600 ms) and a letter the per-command time-out of that request.
class COrxMotherboard : public cLoggingLevel {
public:
    explicit COrxMotherboard(sOrxMotherboardOptions options = {});
    ~COrxMotherboard() override;
    COrxMotherboard(const COrxMotherboard&) = delete;
    COrxMotherboard& operator=(const COrxMotherboard&) = delete;

    // ---- Requests and answers -------------------------------------------------
    // [none] Read it with the command lock held: another thread's operation may have
    // replaced it since the caller's own.
    uint32_t GetLastErrorCode() const { return m_lastError.Get(); }
    // [none] The command lock, for a caller that runs an operation and reads its last
    // error as one step (the arm's event thread).
    std::recursive_mutex& CommandLock() const { return m_channel.CommandLock(); }
    // [command] The text of the last error code, through the transport.
    std::string GetLastErrorText();
    // [command; link time-out per read, 1 + retry count attempts] Writes `request`
    // (its length field is its size), reads and checks the answer, retries.
    // `pAnswer` (or none: the request is only written) receives a view of the
    // reception buffer, valid until the next message is read; after a failure it
    // shows the message of the last attempt, when one was read.
    bool ExecuteRequest(std::span<const uint8_t> request, std::span<const uint8_t>* pAnswer,
                        char expectedLetter);
    // [command; link time-out]
    bool ReadMessage(std::span<const uint8_t>* pMessage, uint32_t minimumLength);
    // [command] Stores the result code of the arm's return code; true only for 0.
    bool AnalyseRequestReturnCode(uint8_t returnCode);
    // [command] The per-command time-out of request `letter`, in ms.
    uint32_t GetCommandTimeout(char letter) const;
    // [command] Hex dump in the logger's form; password bytes of the Wi-Fi module are masked.
    void LogBuffer(const char* label, std::span<const uint8_t> bytes, std::size_t bytesPerLine = 16);
    // [command]
    void SetRetryCount(uint32_t count);
    // [none]
    uint32_t GetRetryCount() const { return m_channel.RetryCount(); }
    // [command]
    sRequestStatistics GetRequestStatistics();
    // [none]
    eCommType GetConnectionType() const { return m_channel.Type(); }
    // [none] The transport (none while closed); for the arm mover's own checks.
    COrxComm* GetComm() { return m_channel.Comm(); }

    // ---- Connection ------------------------------------------------------------
    // [none] A new transport of `type` (none for a type without one).
    std::unique_ptr<COrxComm> CreateComm(eCommType type) const;
    // [command]
    bool CheckArmAccessMutex();
    // [command; 50 ms link time-out once open]
    bool OpenUSB(const std::string* firmwarePath, uint16_t vendorId, uint16_t productId);
    // [command; 1 s for the first connection, then the 800 ms link time-out]
    bool OpenWiFiTCP(const std::string& host, const std::string* interfaceGuid, const std::string* profile);
    // [command; 1 s for the first connection, then the 600 ms link time-out]
    bool OpenWiredTCP(const std::string& host);
    // [command; each request with its own time-out] Init, configuration, status,
    // memory-block index, empty event queue.
    bool Initialize();
    // [command; 'i' time-out, then a 400 ms pause on the clock]
    bool SendInit();
    // [command]
    bool CheckInitializationAnswer(std::span<const uint8_t> answer);
    // [command; link time-out] The arm reset dialog runs on the calling thread with
    // the command lock held.
    bool Reset(bool sendRequest, int32_t armType);
    // [command]
    bool CheckResetAnswer(std::span<const uint8_t> answer);
    // [command, unless `alreadyLocked` says the caller holds it]
    void Close(bool alreadyLocked = false);
    // [none] Reads atomics only, so it never waits for a running request.
    bool IsConnected() const;
    // [command, then events]
    void ResetState();
    // [none]
    bool IsInitialized() const { return m_bInitialized; }
    // [command]
    bool HoldsArmAccessMutex() const
    {
        std::lock_guard lock(m_channel.CommandLock());
        return m_hArmAccessMutex != nullptr;
    }

    // ---- Configuration and status ------------------------------------------------
    // [command; link time-out]
    bool GetConfiguration();
    // [command] The parsers of the three structure versions.
    bool StoreConfiguration(std::span<const uint8_t> answer);
    bool StoreConfigurationV1(std::span<const uint8_t> answer);
    bool StoreConfigurationV2(std::span<const uint8_t> answer);
    // [command]
    void ResetConfiguration();
    // [command; link time-out]
    bool GetStatus();
    // [command] The parsers of the three structure versions.
    bool StoreStatus(std::span<const uint8_t> answer);
    bool StoreStatusV0(std::span<const uint8_t> answer);
    bool StoreStatusV1(std::span<const uint8_t> answer);
    bool StoreStatusV2(std::span<const uint8_t> answer);
    // [command] Lookups return a record of the table or none. Records stay valid
    // while the object lives; their contents change with every configuration,
    // status and dequeued event (hold the command lock or copy them).
    const sBoardInfo* GetBoardData(uint32_t index);
    const sBoardInfo* GetBoardDataByAddress(uint8_t address);
    const sBoardInfo* GetMotherBoardData();
    const sBoardInfo* GetEncoderBoardData(uint32_t n);
    const sBoardInfo* GetEventBoardData(uint32_t n);
    const sBoardInfo* GetProbeBoardData(uint32_t n);
    const sBoardInfo* GetSMARTBoardData(uint32_t n);
    uint32_t GetBoardCount();
    // [command] Copies the table's records, in table order, into `records`, for a
    // reader that works with them while another thread's request may refresh the
    // table (the vector keeps its storage from one copy to the next).
    void CopyBoardTable(std::vector<sBoardInfo>& records);
    uint32_t GetNumberOfBoards(eBoardType type);
    // [command] `ids` must hold one id per encoder board.
    bool GetComponentIDs(uint32_t* pCount, std::span<uint64_t> ids);
    // [command] What the table tells.
    bool IsEncoderReset(uint32_t n);
    bool AreAllEncodersReset();
    int32_t GetBatteryPercentage();
    bool IsPowerInfoAvailable();
    bool IsPowerOffReceived();
    uint64_t GetProbeID();
    // [command; 'v' time-out when a variable is read]
    bool GetArmSecurityID(uint64_t& id, bool refresh);
    bool GetArmSecurityID_UID(uint64_t& id);
    // [command]
    bool IsArmSecurityIDSupported();
    bool IsEventBoardTriggerCounterSupported();
    bool IsExternalTriggerCounterSupported();
    bool IsPowerOffEventSupported();
    // [command; 'd' time-out a register]
    bool ReadEncoderUserRegisters();
    // [command]
    int64_t GetEncoderTimeStamp();
    int64_t GetEncoderTriggerCounter();
    // [none]
    static const char* GetEncoderErrorText(uint32_t code);
    // [command]
    void LogArmStatus();

    // ---- Events ------------------------------------------------------------------
    // [command, then events; 'e' time-out]
    bool GetEvents();
    // [command, then events]
    bool QueueEvents(std::span<const uint8_t> answer);
    // [events] 0, or the result code of a refused event.
    uint32_t PushEvent(std::unique_ptr<sArmEvent> event);
    // [command, then events]
    bool DequeueEvent(int32_t& eventType, uint32_t readingIndex);
    bool DequeueEvents(bool& newPosition, bool& powerOff);
    bool ClearEventsQueue(bool positionEventsOnly);
    // [events]
    uint32_t GetNumberOfQueuedEvents(bool syncedOnly);
    // [events] Whether the queue holds the position events of a whole set (the
    // readings a set of the accepted probe management): the data cycle then has a
    // sample to hand out without asking the arm.
    bool HoldsPositionSet();
    // [none] Whether the last events answer filled its frame (no further event of
    // its largest size would have fitted): the arm may hold more events than it
    // could send. Forgotten with the queue and when the arm is asked again.
    bool ArmMayHoldMoreEvents() const { return m_bArmMayHoldMore; }
    // [none] The arm's period between the position sets handed out; 0 until
    // measured. Forgotten when the queue is cleared.
    std::chrono::microseconds GetEventPeriod() const { return m_eventPeriod.Period(); }
    void GetEventsQueueText(std::string& text);
    sEventHeader GetLastPositionEventHeader();
    // [none]
    bool IsLastEventSynced() const { return m_events.IsLastEventSynced(); }
    void SetEventThinning(bool on) { m_events.SetThinning(on); }
    // [events]
    sEventStatistics GetEventStatistics();
    void ClearEventStatistics();

    // ---- Direct commands, variables, LEDs, probe management -----------------------
    // [command; 'd' time-out] `answer` with no data: the command is only written.
    bool DirectCommand(uint8_t address, std::span<const uint8_t> command, std::span<uint8_t> answer,
                       uint32_t* pAnswerLength, bool extendedAddress);
    // [command; 'd' time-out] Board operations over direct commands; those returning
    // a code return 0 or the failure's code.
    uint32_t GetP1Parameter(uint8_t address, uint8_t parameterId, std::span<uint8_t> value,
                            std::span<const uint8_t> extra);
    uint32_t SetP1Parameter(uint8_t address, uint8_t parameterId, std::span<const uint8_t> value);
    uint32_t GetRTCC(uint8_t address, platform::SystemTime& time);
    uint32_t SetRTCC(uint8_t address, const platform::SystemTime& time);
    bool GetRegisterValue(uint32_t encoderIndex, uint16_t registerId, uint32_t& value);
    bool SendEncoderResolution(uint32_t encoderIndex, uint16_t resolution);
    bool SendDefaultEncodersResolutions();
    bool SetTriggerGenerator(uint8_t period);
    // [command; 'v' time-out]
    bool GetVariable(uint8_t id, std::span<uint8_t> value);
    bool SetVariable(uint8_t id, std::span<const uint8_t> value);
    // [command; link time-out]
    bool LEDsManagement(uint8_t led1, uint8_t led2, uint8_t led3);
    // [command; link time-out, one attempt only]
    bool SetLEDs(uint8_t state1, uint8_t flag1, uint8_t state2, uint8_t flag2, uint8_t state3, uint8_t flag3);
    // [command, then events; 'f' time-out, then link time-outs for a refresh]
    bool ForceProbeManagement(uint8_t probeSetting, uint8_t probeKind, uint8_t readings, uint16_t delay,
                              uint8_t triggerCounterFlags, bool refresh, bool clearQueue);
    // [command]
    sProbeManagementSettings GetProbeManagementSettings() const
    {
        std::lock_guard lock(m_channel.CommandLock());
        return m_ProbeManagement;
    }
    // [none]
    static uint8_t ComputeCrc8(std::span<const uint8_t> bytes);

    // ---- Arm memory (cMemoryTransfers) ---------------------------------------------
    // [command for the whole transfer; link time-out per datagram] The progress
    // callback runs with the command lock held.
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
    // [none]
    bool IsMemoryBlocksIndexOK() const { return m_memory.IsIndexOK(); }
    // [command]
    sMemoryBlockIndex GetMemoryBlocksIndex();

    // ---- Melodies (cMelodies) ---------------------------------------------------------
    // [command; link time-out]
    void SetMelodyFilePath(std::string path);
    bool CreateMelodiesRequest(std::vector<uint8_t>& request);
    bool SendMelodies();
    bool PlayStoredMelody(uint8_t index, uint8_t volume, bool flag);
    bool PlayCustomMelody(uint8_t count, std::span<const uint32_t> notes, uint8_t volume, bool flag);
    bool IsPlayMelodySupported();
    // [none]
    uint32_t GetNumberOfMelodies() const { return m_melodies.Count(); }

private:
    // Runs `body` as a public operation (cRequestChannel::Run).
    bool RunOperation(const char* method, int line, uint32_t operation, std::size_t slot,
                      const std::function<bool()>& body)
    {
        return m_channel.Run(method, line, operation, slot, body);
    }
    uint32_t RunCodeOperation(const char* method, int line, uint32_t operation, std::size_t slot,
                              const std::function<void()>& body)
    {
        return m_channel.RunCode(method, line, operation, slot, body);
    }
    // Raises with the last error code `code` (which becomes the last error).
    [[noreturn]] void Fail(uint32_t code, const std::string& text) { m_lastError.Fail(code, text); }
    bool OpenTcp(eCommType type, const std::string& host, const std::string* interfaceGuid,
                 const std::string* profile);
    // Gives up a failed open: no transport, and the arm is free for others.
    void DropFailedOpen();
    bool StoreConfigurationVersion(const char* method, int line, std::span<const uint8_t> answer,
                                   uint8_t version);
    bool StoreStatusVersion(const char* method, int line, std::span<const uint8_t> answer, uint8_t version);
    // Takes the oldest event out of the queue into the table (command lock held).
    bool DequeueEventLocked(int32_t& eventType, uint32_t readingIndex);
    // A direct command whose board answers ACK or NAK; raises unless it is ACK.
    void SendAckedDirectCommand(uint8_t address, std::span<const uint8_t> command, bool extended);
    const sBoardInfo* EncoderOrFail(uint32_t encoderIndex);
    void UpdateBridgeForProbeManagement();

    sOrxMotherboardOptions m_options;
    platform::Clock& m_clock;
    std::unique_ptr<INamedMutexService> m_pPlatformMutexes;

    cLastError m_lastError;
    cRequestChannel m_channel;
    cBoardTable m_boards;
    cEventQueue m_events;
    cEventPeriod m_eventPeriod;
    std::atomic<bool> m_bArmMayHoldMore{false};
    cMemoryTransfers m_memory;
    cMelodies m_melodies;

    std::atomic<bool> m_bInitialized{false};
    std::unique_ptr<INamedObjectHandle> m_hArmAccessMutex;
    sProbeManagementSettings m_ProbeManagement;
};
