/*
 * Sends framed requests to the arm over one byte transport and turns each answer into a result and
 * a last error. An operation enters through Run, whose body calls Execute; Execute writes the
 * request, lets ReadMessage take the answer off the transport, and asks RequestReturnCode whether
 * to finish, give up or try again. These steps share the reception buffer, the flush flag, the
 * statistics and the last error under one re-entrant lock, so a body may call back into the
 * channel. A transport must be attached first: without one, Execute and ReadMessage fail with
 * kNotConnected.
 */
#include "arm/motherboard/parts/request_channel.h"

#include "arm/arm_result_codes.h"
#include "arm/message_masking.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

namespace {

// The return code sits at offset 4, so five bytes is the shortest answer that Execute can judge.
constexpr uint32_t kMinimumAnswerLength = 5;
constexpr std::size_t kReturnCodeOffset = 4;

// How the previous attempt of a request failed; the next attempt picks its retry counter by it.
enum class eAttemptFailure { None, Write, Answer };

}  // namespace

cRequestChannel::cRequestChannel(const ILoggingLevel& logging, cLastError& lastError,
                                 sRequestChannelHooks hooks)
    : m_logging(logging), m_lastError(lastError), m_hooks(std::move(hooks))
{
}

bool cRequestChannel::Run(const char* method, int line, uint32_t operation, std::size_t slot,
                          const std::function<bool()>& body)
{
    std::lock_guard lock(m_csCommand);
    if (m_logging.IsLoggingLevelAtLeast30()) LogTrace("%s ...", method);
    // Preset before the body runs, so a body that raises before setting any code still leaves a
    // non-zero error.
    m_lastError.Set(armcode::kUnknown);
    bool result = false;
    result = RunGuarded(cGuardSite(method, line), result, body);
    if (result)
        m_lastError.Set(0);
    else if (m_lastError.Get() == 0)
        m_lastError.Set(armcode::kUnknown);  // a failure never reads as success
    // Comes after the code has settled: a success left 0 above and is not counted. The slot test
    // guards the index into the error counters.
    if (operation != 0 && m_lastError.Get() != 0 && slot < kRequestStatisticsSlots)
        SaturatingIncrement(
            m_RequestStatistics.errors[slot][StatisticsErrorKey(operation, m_lastError.Get())]);
    RefreshLinkState();
    return result;
}

// The body has no result to return: reaching its end means 0, and raising is its only way to fail.
uint32_t cRequestChannel::RunCode(const char* method, int line, uint32_t operation, std::size_t slot,
                                  const std::function<void()>& body)
{
    const bool ok = Run(method, line, operation, slot, [&] {
        body();
        return true;
    });
    return ok ? 0 : m_lastError.Get();
}

// Meant for a body under Run after Execute failed: Run turns the raise into a false result and
// keeps the non-zero code that Execute left.
void cRequestChannel::FailRequest()
{
    const uint32_t code = m_lastError.Get();
    RaiseError("ExecuteRequest -> 0x%lX (%s)", code, LastErrorText());
}

void cRequestChannel::Attach(std::unique_ptr<COrxComm> comm)
{
    std::lock_guard lock(m_csCommand);
    m_pComm = std::move(comm);
    RefreshLinkState();
}

void cRequestChannel::CloseTransport()
{
    std::lock_guard lock(m_csCommand);
    if (m_pComm && m_pComm->IsOpen()) m_pComm->Close();
    m_pComm.reset();
    RefreshLinkState();
}

bool cRequestChannel::HasOpenTransport() const
{
    std::lock_guard lock(m_csCommand);
    return m_pComm && m_pComm->IsOpen();
}

// Lets IsLinkUp answer without the command lock, which a running request can hold for several
// time-outs. Code that changes or uses the transport has to end with this call, or the snapshot
// goes stale.
void cRequestChannel::RefreshLinkState()
{
    std::lock_guard lock(m_csCommand);
    m_bLinkUp = m_pComm && m_pComm->IsOpen() && m_pComm->GetDeviceState() != ORX_DEVICE_GONE;
}

// Holds a plain pointer, so the transport must not be replaced or closed while a scope lives.
// Nested scopes unwind in order, each restoring the value it found. A null transport makes both
// ends do nothing.
cRequestChannel::cTimeoutScope::cTimeoutScope(COrxComm* comm, uint32_t ms)
    : m_comm(comm), m_previous(comm ? comm->GetTimeout() : 0)
{
    if (m_comm) m_comm->ReplaceTimeout(ms);
}

cRequestChannel::cTimeoutScope::~cTimeoutScope()
{
    if (m_comm) m_comm->ReplaceTimeout(m_previous);
}

// The link type decides first and the letter counts only off TCP: 'd' gets 600 ms on wired TCP but
// 150 ms on USB.
uint32_t cRequestChannel::CommandTimeout(char letter) const
{
    std::lock_guard lock(m_csCommand);
    if (!m_pComm) return 800;
    switch (m_eCommType) {
        case ORX_COMM_WIFI_TCP:
            return 800;
        case ORX_COMM_WIRED_TCP:
            return 600;
        default:
            break;
    }
    switch (letter) {
        case 'd':
            return 150;
        case 'f':
        case 'i':
        case 'v':
            return 400;
        default:
            return 100;
    }
}

void cRequestChannel::SetRetryCount(uint32_t count)
{
    std::lock_guard lock(m_csCommand);
    m_dwRetryCount = count;
}

sRequestStatistics cRequestChannel::Statistics() const
{
    std::lock_guard lock(m_csCommand);
    return m_RequestStatistics;
}

std::string cRequestChannel::LastErrorText()
{
    std::lock_guard lock(m_csCommand);
    const uint32_t code = m_lastError.Get();
    if (m_pComm) return m_pComm->GetErrorText(code);
    // With no transport open, a temporary one supplies the text and is destroyed on return.
    if (m_hooks.createComm)
        if (auto temporary = m_hooks.createComm(m_eCommType)) return temporary->GetErrorText(code);
    return ::GetErrorText(code);
}

void cRequestChannel::LogBuffer(const char* label, std::span<const uint8_t> bytes, std::size_t bytesPerLine)
{
    std::lock_guard lock(m_csCommand);
    // Masks a copy, so the caller's bytes stay intact. The request in progress is passed along
    // because an answer is masked according to what was asked.
    std::vector<uint8_t> masked = MaskSecrets(bytes, m_CurrentRequest);
    LogHexDump(label, masked.data(), masked.size(), bytesPerLine);
}

void cRequestChannel::LogReceived()
{
    std::lock_guard lock(m_csCommand);
    LogBuffer("Received message:", std::span<const uint8_t>(m_ReceptionBuffer.data(), m_dwReceivedCount));
}

void cRequestChannel::WriteUnanswered(std::span<const uint8_t> message)
{
    std::lock_guard lock(m_csCommand);
    if (!m_pComm) return;
    uint32_t written = 0;
    if (!m_pComm->Write(message, written)) {
        const uint32_t code = m_pComm->GetLastErrorCode();
        LogError("m_pComm->Write -> 0x%lX (%s)", code, m_pComm->GetErrorText(code));
    }
    RefreshLinkState();
}

// Reads in two steps: the two-byte little-endian length, which counts itself, then the remaining
// length - 2 bytes. Each failure leaves its own last error and an empty view.
bool cRequestChannel::ReadMessage(std::span<const uint8_t>* pMessage, uint32_t minimumLength)
{
    std::lock_guard lock(m_csCommand);
    struct sRefreshOnExit {
        cRequestChannel& channel;
        ~sRefreshOnExit() { channel.RefreshLinkState(); }
    } refreshOnExit{*this};
    if (pMessage) *pMessage = {};
    m_dwReceivedCount = 0;
    if (!m_pComm) {
        m_lastError.Set(armcode::kNotConnected);
        return false;
    }
    uint8_t lengthBytes[2] = {};
    uint32_t arrived = 0;
    if (!m_pComm->Read(lengthBytes, arrived)) {
        const uint32_t code = m_pComm->GetLastErrorCode();
        m_lastError.Set(armcode::kNoAnswer);
        LogError("m_pComm->Read -> 0x%lX (%s)", code, m_pComm->GetErrorText(code));
        return false;
    }
    if (arrived < 2) {
        m_lastError.Set(armcode::kBadMessageLength);
        // Logged from the local bytes, because the received count is still 0 and LogReceived would
        // show nothing.
        LogBuffer("Received message:", std::span(lengthBytes, arrived));
        LogError("Incomplete message length : %ld instead of %ld", arrived, 2);
        return false;
    }
    const uint32_t length = GetLe16(lengthBytes);
    m_dwReceivedCount = 2;
    // A length below the frame's own header (0 and 1 cannot even hold the length
    // word) or above the largest message: refused before anything else is read.
    if (length < 2 || length > ORX_MAX_MSG_SIZE) {
        // Puts the refused length in the buffer, so that a later LogReceived dumps these two bytes
        // and not those of an older message.
        PutLe16(std::span(m_ReceptionBuffer).first<2>(), static_cast<uint16_t>(length));
        m_lastError.Set(armcode::kBadMessageLength);
        if (length < 2)
            LogError("Invalid message size: %u", length);
        else
            LogError("Invalid message size: %u > ORX_MAX_MSG_SIZE (%u)", length, ORX_MAX_MSG_SIZE);
        return false;
    }
    // The buffer grows on demand and never shrinks here. Growing may move it, which invalidates
    // views handed out earlier.
    if (m_ReceptionBuffer.size() < length) {
        if (m_logging.IsLoggingLevelAtLeast30())
            LogTrace("Reallocating reception buffer old=%ld -> new=%ld", m_ReceptionBuffer.size(), length);
        m_ReceptionBuffer.assign(length, 0);
    }
    PutLe16(std::span(m_ReceptionBuffer).first<2>(), static_cast<uint16_t>(length));
    arrived = 0;
    const bool read = m_pComm->Read(std::span(m_ReceptionBuffer).subspan(2, length - 2), arrived);
    m_dwReceivedCount += arrived;
    if (!read) {
        const uint32_t code = m_pComm->GetLastErrorCode();
        m_lastError.Set(armcode::kBadMessageLength);
        LogError("m_pComm->Read -> 0x%lX (%s)", code, m_pComm->GetErrorText(code));
        return false;
    }
    const std::span<const uint8_t> received(m_ReceptionBuffer.data(), m_dwReceivedCount);
    if (m_logging.IsLoggingLevelAtLeast30()) LogBuffer("COrxMotherboard::ReadMessage", received);
    // For a length of 12, ten more bytes are due; if seven arrive, the message is refused and
    // logged as 9 instead of 12.
    if (arrived < length - 2) {
        m_lastError.Set(armcode::kBadMessageLength);
        LogBuffer("Received message:", received);
        LogError("Incomplete message received : %lu instead of %lu", arrived + 2, length);
        return false;
    }
    if (length < minimumLength) {
        m_lastError.Set(armcode::kBadMessageLength);
        LogBuffer("Received message:", received);
        LogError("Bad message length (%lu) !", length);
        return false;
    }
    if (pMessage) *pMessage = std::span<const uint8_t>(m_ReceptionBuffer.data(), length);
    m_lastError.Set(0);
    return true;
}

bool cRequestChannel::Execute(std::span<const uint8_t> request, std::span<const uint8_t>* pAnswer,
                              char expectedLetter)
{
    std::lock_guard lock(m_csCommand);
    // Clears the request view on every return path, since the caller's bytes may be gone once
    // Execute ends.
    struct sOnExit {
        cRequestChannel& channel;
        ~sOnExit()
        {
            channel.m_CurrentRequest = {};
            channel.RefreshLinkState();
        }
    } onExit{*this};
    if (pAnswer) *pAnswer = {};
    if (!m_pComm || !m_pComm->IsOpen()) {
        m_lastError.Set(armcode::kNotConnected);
        SaturatingIncrement(m_RequestStatistics.dwFailedOnWrites);
        return false;
    }
    m_CurrentRequest = request;
    const char requestLetter = request.size() > 2 ? static_cast<char>(request[2]) : 0;

    const auto dumpExchange = [&] {
        LogBuffer("Request:", request);
        LogReceived();
    };
    uint32_t retriesAfterAnswers = 0;
    uint32_t retriesAfterWrites = 0;
    eAttemptFailure lastFailure = eAttemptFailure::None;
    // The retry count excludes the first try: a count of 2 gives three attempts.
    const uint32_t attempts = 1 + m_dwRetryCount;
    for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            LogWarn("%s - retrying (%lu)...", "COrxMotherboard::ExecuteRequest", attempt);
            ++(lastFailure == eAttemptFailure::Write ? retriesAfterWrites : retriesAfterAnswers);
        }
        // The flag outlives the call, so a failed last attempt makes the next request flush first.
        // Otherwise late bytes of an old answer could be read as the length of a new one.
        if (m_bFlushBeforeWrite) {
            m_pComm->Flush();
            m_bFlushBeforeWrite = false;
        }
        if (m_logging.IsLoggingLevelAtLeast30()) LogBuffer("Request:", request);

        uint32_t written = 0;
        // A partial write also counts as a failure. The transport may then report code 0, so a
        // substitute keeps the last error non-zero.
        if (!m_pComm->Write(request, written) || written < request.size()) {
            const uint32_t code = m_pComm->GetLastErrorCode();
            m_lastError.Set(code != 0 ? code : armcode::kTcpCannotCommunicate);
            LogError("m_pComm->Write -> 0x%lX (%s)", code, m_pComm->GetErrorText(code));
            // A vanished device ends the request at once; further attempts would only repeat the
            // failure.
            if (m_pComm->GetDeviceState() == ORX_DEVICE_GONE) {
                SaturatingIncrement(m_RequestStatistics.dwFailedOnWrites);
                return false;
            }
            m_bFlushBeforeWrite = true;
            lastFailure = eAttemptFailure::Write;
            continue;
        }
        if (pAnswer == nullptr) {
            m_lastError.Set(0);
            return true;
        }
        lastFailure = eAttemptFailure::Answer;
        // Reading may replace the reception buffer: an answer of an earlier attempt
        // is not kept.
        *pAnswer = {};
        std::span<const uint8_t> answer;
        if (!ReadMessage(&answer, kMinimumAnswerLength)) {
            dumpExchange();
            m_bFlushBeforeWrite = true;
            continue;
        }
        *pAnswer = answer;
        // The index is valid because ReadMessage has already insisted on kMinimumAnswerLength
        // bytes.
        const sWireReturnCode returnCode = RequestReturnCode(answer[kReturnCodeOffset], requestLetter);
        switch (returnCode.outcome) {
            case eAnswerOutcome::Success:
                // An expected letter of 0 accepts any answer; otherwise a mismatch is taken for a
                // stray message, and the request is flushed and retried.
                if (expectedLetter == 0 || answer[2] == static_cast<uint8_t>(expectedLetter)) {
                    m_lastError.Set(0);
                    if (attempt > 0)
                        SaturatingIncrement(retriesAfterWrites > 0
                                                ? m_RequestStatistics.dwSucceededAfterFailedWrites
                                                : m_RequestStatistics.dwSucceededAfterBadAnswers);
                    return true;
                }
                m_lastError.Set(armcode::kBadAnswer);
                dumpExchange();
                m_bFlushBeforeWrite = true;
                continue;
            // The arm has given a definite refusal, so no retry follows; the caller can still
            // inspect the answer.
            case eAnswerOutcome::Final:
                m_lastError.Set(returnCode.requestCode);
                SaturatingIncrement(m_RequestStatistics.dwFailedOnAnswers);
                return false;
            // A second message follows this answer and must be read now, or the next attempt would
            // take it for its own answer.
            case eAnswerOutcome::StatusReportFollows: {
                dumpExchange();
                std::span<const uint8_t> status;
                *pAnswer = {};
                if (ReadMessage(&status, kMinimumAnswerLength)) {
                    LogBuffer("Received message:", status);
                    *pAnswer = status;
                    if (m_hooks.storeStatusReport) m_hooks.storeStatusReport(status);
                }
                // Set after the read, because ReadMessage overwrites the last error, with 0 when
                // it succeeds.
                m_lastError.Set(returnCode.requestCode);
                continue;
            }
            case eAnswerOutcome::Retry:
                m_lastError.Set(returnCode.requestCode);
                dumpExchange();
                continue;
        }
    }
    // Retries are compared, not failures, so the last attempt's failure is not counted. Failures
    // in the order write, answer, write give one retry of each kind, and the tie goes to
    // dwFailedOnAnswers.
    SaturatingIncrement(retriesAfterAnswers >= retriesAfterWrites ? m_RequestStatistics.dwFailedOnAnswers
                                                                  : m_RequestStatistics.dwFailedOnWrites);
    return false;
}
