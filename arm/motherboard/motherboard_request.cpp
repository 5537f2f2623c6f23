// One request of the motherboard protocol: writing it, reading and checking its
// answer, retries, return codes, per-command time-outs and message dumps.
#include <algorithm>

#include "arm/arm_result_codes.h"
#include "arm/message_masking.h"
#include "arm/motherboard/motherboard.h"
#include "arm/transport/orx_crc.h"
#include "arm/platform_services.h"
#include "arm/wire_bytes.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"

namespace {

constexpr uint32_t kMinimumAnswerLength = 5;
constexpr std::size_t kReturnCodeOffset = 4;

enum class eAttemptFailure { None, Write, Answer };

}  // namespace

COrxMotherboard::COrxMotherboard(sOrxMotherboardOptions options)
    : m_options(std::move(options)), m_clock(m_options.pClock ? *m_options.pClock : platform::SystemClock())
{
    if (m_options.pNamedMutexes == nullptr) {
        m_pPlatformMutexes = std::make_unique<cPlatformNamedMutexService>();
        m_options.pNamedMutexes = m_pPlatformMutexes.get();
    }
    if (!m_options.iniReaderFactory) m_options.iniReaderFactory = OpenIniFile;
}

COrxMotherboard::~COrxMotherboard()
{
    Close(true);
    std::lock_guard events(m_csEvents);
    m_EventsQueue.clear();
}

bool COrxMotherboard::RunOperation(const char* method, int line, uint32_t operation, std::size_t slot,
                                   const std::function<bool()>& body)
{
    std::lock_guard lock(m_csCommand);
    if (IsLoggingLevelAtLeast30()) LogTrace("%s ...", method);
    m_dwLastErrorCode = armcode::kUnknown;
    bool result = false;
    result = RunGuarded(cGuardSite(method, line), result, body);
    if (result)
        m_dwLastErrorCode = 0;
    else if (m_dwLastErrorCode == 0)
        m_dwLastErrorCode = armcode::kUnknown;  // a failure never reads as success
    if (operation != 0 && m_dwLastErrorCode != 0 && slot < kRequestStatisticsSlots)
        SaturatingIncrement(
            m_RequestStatistics.errors[slot][StatisticsErrorKey(operation, m_dwLastErrorCode)]);
    return result;
}

uint32_t COrxMotherboard::RunCodeOperation(const char* method, int line, uint32_t operation, std::size_t slot,
                                           const std::function<void()>& body)
{
    bool ok = RunOperation(method, line, operation, slot, [&] {
        body();
        return true;
    });
    return ok ? 0 : m_dwLastErrorCode.load();
}

void COrxMotherboard::Fail(uint32_t code, const std::string& text)
{
    m_dwLastErrorCode = code;
    RaiseError("%s", text);
}

void COrxMotherboard::FailRequest()
{
    uint32_t code = m_dwLastErrorCode;
    RaiseError("ExecuteRequest -> 0x%lX (%s)", code, GetLastErrorText());
}

void COrxMotherboard::CheckReturnCode(std::span<const uint8_t> answer, const char* text)
{
    if (answer.size() <= kReturnCodeOffset) Fail(armcode::kBadMessageLength, "Answer too short");
    if (!AnalyseRequestReturnCode(answer[kReturnCodeOffset])) RaiseError("%s", text);
}

std::string COrxMotherboard::GetLastErrorText()
{
    const uint32_t code = m_dwLastErrorCode;
    if (m_pComm) return m_pComm->GetErrorText(code);
    if (auto temporary = CreateComm(m_eCommType)) return temporary->GetErrorText(code);
    return ::GetErrorText(code);
}

void COrxMotherboard::SetRetryCount(uint32_t count)
{
    std::lock_guard lock(m_csCommand);
    m_dwRetryCount = count;
}

sRequestStatistics COrxMotherboard::GetRequestStatistics()
{
    std::lock_guard lock(m_csCommand);
    return m_RequestStatistics;
}

uint8_t COrxMotherboard::ComputeCrc8(std::span<const uint8_t> bytes)
{
    return ::ComputeCrc8(bytes);
}

uint32_t COrxMotherboard::GetCommandTimeout(char letter) const
{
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

void COrxMotherboard::LogBuffer(const char* label, std::span<const uint8_t> bytes, std::size_t bytesPerLine)
{
    std::vector<uint8_t> masked = MaskSecrets(bytes, m_CurrentRequest);
    LogHexDump(label, masked.data(), masked.size(), bytesPerLine);
}

bool COrxMotherboard::AnalyseRequestReturnCode(uint8_t returnCode)
{
    std::lock_guard lock(m_csCommand);
    switch (returnCode) {
        case 0:
            m_dwLastErrorCode = 0;
            return true;
        case 2:
            m_dwLastErrorCode = armcode::kUnknownRequest;
            break;
        case 3:
            m_dwLastErrorCode = armcode::kNotSupportedByArm;
            break;
        case 4:
            m_dwLastErrorCode = armcode::kBadArgument;
            break;
        case 5:
            m_dwLastErrorCode = armcode::kBadArgumentSize;
            break;
        case 22:
        case 24:
            m_dwLastErrorCode = armcode::kSecurityIdCorrupted;
            break;
        case 23:
            m_dwLastErrorCode = armcode::kSecurityIdComponentNotFound;
            break;
        case 25:
            m_dwLastErrorCode = armcode::kNoProbeBoard;
            break;
        default:
            m_dwLastErrorCode = armcode::kCheckArmReturnCode;
            break;
    }
    return false;
}

bool COrxMotherboard::ReadMessage(std::span<const uint8_t>* pMessage, uint32_t minimumLength)
{
    std::lock_guard lock(m_csCommand);
    if (pMessage) *pMessage = {};
    m_dwReceivedCount = 0;
    if (!m_pComm) {
        m_dwLastErrorCode = armcode::kNotConnected;
        return false;
    }
    uint8_t lengthBytes[2] = {};
    uint32_t arrived = 0;
    if (!m_pComm->Read(lengthBytes, arrived)) {
        const uint32_t code = m_pComm->GetLastErrorCode();
        m_dwLastErrorCode = armcode::kNoAnswer;
        LogError("m_pComm->Read -> 0x%lX (%s)", code, m_pComm->GetErrorText(code));
        return false;
    }
    if (arrived < 2) {
        m_dwLastErrorCode = armcode::kBadMessageLength;
        LogBuffer("Received message:", std::span(lengthBytes, arrived));
        LogError("Incomplete message length : %ld instead of %ld", arrived, 2);
        return false;
    }
    const uint32_t length = GetLe16(lengthBytes);
    m_dwReceivedCount = 2;
    // A length below the frame's own header (0 and 1 cannot even hold the length
    // word) or above the largest message: refused before anything else is read.
    if (length < 2 || length > ORX_MAX_MSG_SIZE) {
        PutLe16(std::span(m_ReceptionBuffer).first<2>(), static_cast<uint16_t>(length));
        m_dwLastErrorCode = armcode::kBadMessageLength;
        if (length < 2)
            LogError("Invalid message size: %u", length);
        else
            LogError("Invalid message size: %u > ORX_MAX_MSG_SIZE (%u)", length, ORX_MAX_MSG_SIZE);
        return false;
    }
    if (m_ReceptionBuffer.size() < length) {
        if (IsLoggingLevelAtLeast30())
            LogTrace("Reallocating reception buffer old=%ld -> new=%ld", m_ReceptionBuffer.size(), length);
        m_ReceptionBuffer.assign(length, 0);
    }
    PutLe16(std::span(m_ReceptionBuffer).first<2>(), static_cast<uint16_t>(length));
    arrived = 0;
    const bool read = m_pComm->Read(std::span(m_ReceptionBuffer).subspan(2, length - 2), arrived);
    m_dwReceivedCount += arrived;
    if (!read) {
        const uint32_t code = m_pComm->GetLastErrorCode();
        m_dwLastErrorCode = armcode::kBadMessageLength;
        LogError("m_pComm->Read -> 0x%lX (%s)", code, m_pComm->GetErrorText(code));
        return false;
    }
    const std::span<const uint8_t> received(m_ReceptionBuffer.data(), m_dwReceivedCount);
    if (IsLoggingLevelAtLeast30()) LogBuffer("COrxMotherboard::ReadMessage", received);
    if (arrived < length - 2) {
        m_dwLastErrorCode = armcode::kBadMessageLength;
        LogBuffer("Received message:", received);
        LogError("Incomplete message received : %lu instead of %lu", arrived + 2, length);
        return false;
    }
    if (length < minimumLength) {
        m_dwLastErrorCode = armcode::kBadMessageLength;
        LogBuffer("Received message:", received);
        LogError("Bad message length (%lu) !", length);
        return false;
    }
    if (pMessage) *pMessage = std::span<const uint8_t>(m_ReceptionBuffer.data(), length);
    m_dwLastErrorCode = 0;
    return true;
}

bool COrxMotherboard::ExecuteRequest(std::span<const uint8_t> request, std::span<const uint8_t>* pAnswer,
                                     char expectedLetter)
{
    std::lock_guard lock(m_csCommand);
    if (pAnswer) *pAnswer = {};
    if (!m_pComm || !m_pComm->IsOpen()) {
        m_dwLastErrorCode = armcode::kNotConnected;
        SaturatingIncrement(m_RequestStatistics.dwFailedOnWrites);
        return false;
    }
    m_CurrentRequest = request;
    struct sClearOnExit {
        std::span<const uint8_t>& current;
        ~sClearOnExit() { current = {}; }
    } clearOnExit{m_CurrentRequest};

    const auto dumpExchange = [&] {
        LogBuffer("Request:", request);
        LogBuffer("Received message:", std::span<const uint8_t>(m_ReceptionBuffer.data(), m_dwReceivedCount));
    };
    uint32_t retriesAfterAnswers = 0;
    uint32_t retriesAfterWrites = 0;
    eAttemptFailure lastFailure = eAttemptFailure::None;
    const uint32_t attempts = 1 + m_dwRetryCount;
    for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            LogWarn("%s - retrying (%lu)...", "COrxMotherboard::ExecuteRequest", attempt);
            ++(lastFailure == eAttemptFailure::Write ? retriesAfterWrites : retriesAfterAnswers);
        }
        if (m_bFlushBeforeWrite) {
            m_pComm->Flush();
            m_bFlushBeforeWrite = false;
        }
        if (IsLoggingLevelAtLeast30()) LogBuffer("Request:", request);

        uint32_t written = 0;
        if (!m_pComm->Write(request, written) || written < request.size()) {
            const uint32_t code = m_pComm->GetLastErrorCode();
            m_dwLastErrorCode = code != 0 ? code : armcode::kTcpCannotCommunicate;
            LogError("m_pComm->Write -> 0x%lX (%s)", code, m_pComm->GetErrorText(code));
            if (m_pComm->GetDeviceState() == ORX_DEVICE_GONE) {
                SaturatingIncrement(m_RequestStatistics.dwFailedOnWrites);
                return false;
            }
            m_bFlushBeforeWrite = true;
            lastFailure = eAttemptFailure::Write;
            continue;
        }
        if (pAnswer == nullptr) {
            m_dwLastErrorCode = 0;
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
        const uint8_t returnCode = answer[kReturnCodeOffset];
        switch (returnCode) {
            case 0:
                if (expectedLetter == 0 || answer[2] == static_cast<uint8_t>(expectedLetter)) {
                    m_dwLastErrorCode = 0;
                    if (attempt > 0)
                        SaturatingIncrement(retriesAfterWrites > 0
                                                ? m_RequestStatistics.dwSucceededAfterFailedWrites
                                                : m_RequestStatistics.dwSucceededAfterBadAnswers);
                    return true;
                }
                m_dwLastErrorCode = armcode::kBadAnswer;
                dumpExchange();
                m_bFlushBeforeWrite = true;
                continue;
            case 2:
            case 4:
            case 5:
            case 22:
            case 23:
            case 24:
                AnalyseRequestReturnCode(returnCode);
                break;
            case 3:
                m_dwLastErrorCode = armcode::kNotSupportedByArm;
                break;
            case 19:
                m_dwLastErrorCode = armcode::kTooManyElements;
                break;
            case 6: {
                dumpExchange();
                std::span<const uint8_t> status;
                *pAnswer = {};
                if (ReadMessage(&status, kMinimumAnswerLength)) {
                    LogBuffer("Received message:", status);
                    *pAnswer = status;
                    StoreStatus(status);
                }
                m_dwLastErrorCode = armcode::kCheckArmReturnCode;
                continue;
            }
            default:
                if (returnCode == 25 && request.size() > 2 && request[2] == 'f') {
                    m_dwLastErrorCode = armcode::kNoProbeBoard;
                    break;
                }
                m_dwLastErrorCode = armcode::kCheckArmReturnCode;
                dumpExchange();
                continue;
        }
        // A return code that allows no retry.
        SaturatingIncrement(m_RequestStatistics.dwFailedOnAnswers);
        return false;
    }
    SaturatingIncrement(retriesAfterAnswers >= retriesAfterWrites ? m_RequestStatistics.dwFailedOnAnswers
                                                                  : m_RequestStatistics.dwFailedOnWrites);
    return false;
}
