/*
 * Plays the arm's side of the link from memory. Read takes bytes from the front of one queue. A
 * successful Write refills its back, first with the next scripted answer and then with the
 * attached simulator's reply. Read, Write and SetTimeout fail until OpenDevice has succeeded.
 */
#include "tests/arm/support/scripted_comm.h"

#include <algorithm>

#include "platform/win32_error.h"
#include "sim/arm/sim_arm.h"

namespace armtest {

bool cScriptedComm::OpenDevice(const std::string*)
{
    if (m_openError != 0) return SetErrorCode(m_openError);
    m_bOpen = true;
    return SetErrorCode(0);
}

bool cScriptedComm::Close()
{
    if (!m_bOpen) return SetErrorCode(0x25145405);
    m_bOpen = false;
    return true;
}

bool cScriptedComm::SetTimeout(uint32_t ms)
{
    if (!m_bOpen) return SetErrorCode(0x2514540A);
    m_dwTimeout = ms;
    return true;
}

bool cScriptedComm::Read(std::span<uint8_t> buffer, uint32_t& count)
{
    count = 0;
    if (!m_bOpen) return SetErrorCode(0x2514540A);
    m_readTimeouts.push_back(m_dwTimeout);
    // The reset waits until the queue is empty, so the host first gets what the arm sent before
    // it. It is reported once; later empty reads time out.
    if (m_bResetPending && m_incoming.empty()) {
        m_bResetPending = false;
        return SetErrorCode(platform::kWsaeConnReset);
    }
    const std::size_t available = std::min(buffer.size(), m_incoming.size());
    std::copy_n(m_incoming.begin(), available, buffer.begin());
    m_incoming.erase(m_incoming.begin(), m_incoming.begin() + static_cast<std::ptrdiff_t>(available));
    count = static_cast<uint32_t>(available);
    // A short read still delivers: with 3 bytes queued and room for 8, count is 3 and the result
    // is a time-out.
    if (available < buffer.size()) return SetErrorCode(platform::kWsaeTimedOut);
    return SetErrorCode(0);
}

bool cScriptedComm::Write(std::span<const uint8_t> data, uint32_t& count)
{
    count = 0;
    if (!m_bOpen) return SetErrorCode(0x2514540A);
    // Recorded before the failure check, so Writes() also lists failed attempts. A failed write
    // uses up no scripted answer and does not reach the simulator.
    m_writes.emplace_back(data.begin(), data.end());
    if (m_failWrites > 0) {
        --m_failWrites;
        return SetErrorCode(m_writeError);
    }
    count = static_cast<uint32_t>(data.size());
    if (!m_answers.empty()) {
        Queue(m_answers.front());
        m_answers.pop_front();
    }
    if (m_pSim != nullptr) {
        simarm::sSimResponse response = m_pSim->HandleFrame(data);
        for (const simarm::sSimChunk& chunk : response.chunks) Queue(chunk.bytes);
        m_bResetPending = response.reset;
    }
    return SetErrorCode(0);
}

void cScriptedComm::Flush()
{
    ++m_flushes;
    if (!m_bKeepOnFlush) m_incoming.clear();
}

}  // namespace armtest
