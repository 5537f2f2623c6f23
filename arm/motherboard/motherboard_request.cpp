// The motherboard's construction from its parts, and the request operations that
// the request channel carries out.
#include "arm/arm_result_codes.h"
#include "arm/link_default_services.h"
#include "arm/motherboard/motherboard.h"
#include "arm/transport/orx_crc.h"

// Builds the motherboard from its parts and forwards the request operations to the channel. The
// channel, the board table, the memory transfers and the melodies all refer to the one
// m_lastError, and the channel calls back into this object to create the transport and to store a
// status. These references and callbacks tie the parts to this object's address, so it must stay
// in place while they live.
COrxMotherboard::COrxMotherboard(sOrxMotherboardOptions options)
    : m_options(std::move(options)),
      m_clock(m_options.pClock ? *m_options.pClock : platform::SystemClock()),
      m_channel(*this, m_lastError,
                {[this](eCommType type) { return CreateComm(type); },
                 [this](std::span<const uint8_t> status) { StoreStatus(status); }}),
      m_boards(*this, m_lastError),
      m_events(m_clock),
      m_memory(m_channel, m_lastError, m_clock, *this),
      m_melodies(m_channel, m_lastError, m_boards)
{
    // The options hold only a plain pointer, so the default service is owned by m_pPlatformMutexes
    // and lives as long as this object.
    if (m_options.pNamedMutexes == nullptr) {
        m_pPlatformMutexes = std::make_unique<cPlatformNamedMutexService>();
        m_options.pNamedMutexes = m_pPlatformMutexes.get();
    }
}

COrxMotherboard::~COrxMotherboard()
{
    // Closed here in the body, while the parts that the closing may need still exist.
    Close(true);
    m_events.Clear(false);
}

std::string COrxMotherboard::GetLastErrorText()
{
    return m_channel.LastErrorText();
}

bool COrxMotherboard::ExecuteRequest(std::span<const uint8_t> request, std::span<const uint8_t>* pAnswer,
                                     char expectedLetter)
{
    return m_channel.Execute(request, pAnswer, expectedLetter);
}

bool COrxMotherboard::ReadMessage(std::span<const uint8_t>* pMessage, uint32_t minimumLength)
{
    return m_channel.ReadMessage(pMessage, minimumLength);
}

bool COrxMotherboard::AnalyseRequestReturnCode(uint8_t returnCode)
{
    // Analyse writes the shared last error, so it runs under the command lock.
    std::lock_guard lock(m_channel.CommandLock());
    return m_lastError.Analyse(returnCode);
}

uint32_t COrxMotherboard::GetCommandTimeout(char letter) const
{
    return m_channel.CommandTimeout(letter);
}

void COrxMotherboard::LogBuffer(const char* label, std::span<const uint8_t> bytes, std::size_t bytesPerLine)
{
    m_channel.LogBuffer(label, bytes, bytesPerLine);
}

void COrxMotherboard::SetRetryCount(uint32_t count)
{
    m_channel.SetRetryCount(count);
}

sRequestStatistics COrxMotherboard::GetRequestStatistics()
{
    return m_channel.Statistics();
}

uint8_t COrxMotherboard::ComputeCrc8(std::span<const uint8_t> bytes)
{
    // The leading :: picks the free function; without it the method would call itself.
    return ::ComputeCrc8(bytes);
}
