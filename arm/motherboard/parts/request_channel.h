#pragma once
// cRequestChannel: the motherboard's requests, one at a time, on its byte
// transport. It owns the transport, the command lock, the reception buffer, the
// retry count, the flush-before-write flag and the request statistics, and runs
// every motherboard operation under the operation convention (Run).
//
// Locks: the command lock is re-entrant, so operations call each other freely on
// the thread that holds it. Every member takes it, except IsLinkUp, which reads
// an atomic snapshot of the transport's state (taken at the end of every use of
// the transport) and takes no lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "arm/motherboard/parts/last_error.h"
#include "arm/motherboard/request_statistics.h"
#include "arm/transport/orx_comm.h"
#include "foundation/log/logging_level.h"

inline constexpr uint32_t ORX_MAX_MSG_SIZE = 4096;

// What the channel asks of its owner.
struct sRequestChannelHooks {
    // A transport of a connection type, only to ask it for an error text when none is open.
    std::function<std::unique_ptr<COrxComm>(eCommType)> createComm;
    // Stores the status report that follows an answer with return code 6.
    std::function<void(std::span<const uint8_t>)> storeStatusReport;
};

class cRequestChannel {
public:
    cRequestChannel(const ILoggingLevel& logging, cLastError& lastError, sRequestChannelHooks hooks);
    cRequestChannel(const cRequestChannel&) = delete;
    cRequestChannel& operator=(const cRequestChannel&) = delete;

    std::recursive_mutex& CommandLock() const { return m_csCommand; }

    // ---- The operation convention ---------------------------------------------------
    // Runs `body` as a public operation named `method`: under the command lock, with
    // the last error preset to 0x25145E00; a raised text is logged as "%s(%d) - %s"
    // and makes the result false. Success leaves the last error 0, a failure never
    // does. A failure of a board operation (`operation` not 0) is counted in the
    // error statistics of `slot`.
    bool Run(const char* method, int line, uint32_t operation, std::size_t slot,
             const std::function<bool()>& body);
    // The same for an operation that returns its result code (0 on success).
    uint32_t RunCode(const char* method, int line, uint32_t operation, std::size_t slot,
                     const std::function<void()>& body);
    // Raises "ExecuteRequest -> 0x%lX (%s)" with the last error and its text.
    [[noreturn]] void FailRequest();

    // ---- The transport (command lock) -----------------------------------------------
    // Takes the transport of a new link (none: no transport).
    void Attach(std::unique_ptr<COrxComm> comm);
    // Closes the transport when it is open and deletes it.
    void CloseTransport();
    COrxComm* Comm() const { return m_pComm.get(); }
    bool HasOpenTransport() const;
    eCommType Type() const { return m_eCommType; }
    void SetType(eCommType type) { m_eCommType = type; }
    // True while a transport exists, is open and does not report its device gone,
    // as it stood at the end of its last use. No lock.
    bool IsLinkUp() const { return m_bLinkUp; }
    // Takes the snapshot that IsLinkUp reads.
    void RefreshLinkState();

    // ---- Requests (command lock) ---------------------------------------------------
    // Writes `request`, reads and checks the answer, retries (1 + retry count attempts)
    // as the wire return-code table says. Each read waits for the transport's time-out
    // in force (callers set the per-command ones with ApplyCommandTimeout). `pAnswer`
    // (none: the request is only written) receives a view of the reception buffer,
    // valid until the next message is read; after a failure it shows the message of
    // the last attempt, when one was read.
    bool Execute(std::span<const uint8_t> request, std::span<const uint8_t>* pAnswer, char expectedLetter);
    // Reads one framed message of at least `minimumLength` bytes into the reception
    // buffer, within the transport's time-out.
    bool ReadMessage(std::span<const uint8_t>* pMessage, uint32_t minimumLength);
    // Writes `message`, which the arm does not answer; a failed write is only logged.
    void WriteUnanswered(std::span<const uint8_t> message);
    // The next attempt of a request flushes the transport before its write.
    void FlushBeforeNextWrite() { m_bFlushBeforeWrite = true; }

    // ---- Time-outs --------------------------------------------------------------------
    // Replaces the transport's time-out member for one request and puts the previous
    // value back at its end, whatever the outcome.
    class cTimeoutScope {
    public:
        cTimeoutScope(COrxComm* comm, uint32_t ms);
        ~cTimeoutScope();
        cTimeoutScope(const cTimeoutScope&) = delete;
        cTimeoutScope& operator=(const cTimeoutScope&) = delete;

    private:
        COrxComm* m_comm;
        uint32_t m_previous;
    };
    // The time-out of the request `letter`: 800 ms without a transport or on Wi-Fi,
    // 600 ms on wired TCP; on USB 150 ms for 'd', 400 ms for 'f', 'i' and 'v', else 100 ms.
    uint32_t CommandTimeout(char letter) const;
    cTimeoutScope ApplyCommandTimeout(char letter)
    {
        return cTimeoutScope(m_pComm.get(), CommandTimeout(letter));
    }

    // ---- Retries and statistics (command lock) ------------------------------------------
    void SetRetryCount(uint32_t count);
    uint32_t RetryCount() const { return m_dwRetryCount; }
    sRequestStatistics Statistics() const;

    // ---- Texts and dumps ----------------------------------------------------------------
    // The text of the last error: the transport's, or a transport's of the connection
    // type, or the program's own.
    std::string LastErrorText();
    // Hex dump in the logger's form; password bytes of the Wi-Fi module are masked.
    void LogBuffer(const char* label, std::span<const uint8_t> bytes, std::size_t bytesPerLine = 16);
    // Dumps what the last read received as "Received message:".
    void LogReceived();

private:
    const ILoggingLevel& m_logging;
    cLastError& m_lastError;
    sRequestChannelHooks m_hooks;

    mutable std::recursive_mutex m_csCommand;
    std::unique_ptr<COrxComm> m_pComm;
    eCommType m_eCommType = ORX_COMM_NONE;
    std::atomic<bool> m_bLinkUp{false};
    std::vector<uint8_t> m_ReceptionBuffer = std::vector<uint8_t>(32);
    uint32_t m_dwReceivedCount = 0;
    uint32_t m_dwRetryCount = 2;
    bool m_bFlushBeforeWrite = false;
    sRequestStatistics m_RequestStatistics;
    // The request being executed, for masking its answer in dumps.
    std::span<const uint8_t> m_CurrentRequest;
};
