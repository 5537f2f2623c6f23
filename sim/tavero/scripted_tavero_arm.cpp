/*
 * Plays back a scripted device: the setters load what the device methods later hand out, and
 * tones, outputs and calls are recorded for reading back. Accept alone counts calls and applies
 * the scripted failures; the other device methods do not consult it. One mutex guards the state,
 * and the getters return copies, so nothing refers to the state after the lock is released.
 */
#include "sim/tavero/scripted_tavero_arm.h"

#include <algorithm>

cScriptedTaveroArm::cScriptedTaveroArm()
{
    m_Identity.btGeneration = '2';
    m_Identity.strLastCalDate = "07/15/09";
}

void cScriptedTaveroArm::QueueReport(const sTaveroArmReport& report)
{
    std::lock_guard lock(m_lock);
    m_Reports.push_back(report);
}

// A new maker does not restart the index, which carries on from the reports already made.
void cScriptedTaveroArm::SetReportMaker(std::function<sTaveroArmReport(uint32_t)> maker)
{
    std::lock_guard lock(m_lock);
    m_ReportMaker = std::move(maker);
}

void cScriptedTaveroArm::FailCall(const std::string& call, int times, uint32_t errorCode)
{
    std::lock_guard lock(m_lock);
    // Replaces a failure already scripted for this call; zero times cancels it.
    m_Failures[call] = {times, errorCode};
}

void cScriptedTaveroArm::SetIdentity(const sTaveroArmIdentity& identity)
{
    std::lock_guard lock(m_lock);
    m_Identity = identity;
}

void cScriptedTaveroArm::SetResetDone(bool done)
{
    std::lock_guard lock(m_lock);
    m_bResetDone = done;
}

void cScriptedTaveroArm::SetOneWireProbe(std::optional<std::array<uint8_t, 8>> id,
                                         std::vector<uint8_t> memory)
{
    std::lock_guard lock(m_lock);
    // The memory is replaced together with the ID, so leaving it out empties the old probe's
    // memory.
    m_OneWireId = id;
    m_OneWireMemory = std::move(memory);
}

void cScriptedTaveroArm::SetArmspecs(std::vector<std::byte> bytes, bool compressed)
{
    std::lock_guard lock(m_lock);
    m_Armspecs = std::move(bytes);
    m_bArmspecsCompressed = compressed;
}

std::vector<sTaveroTone> cScriptedTaveroArm::Tones() const
{
    std::lock_guard lock(m_lock);
    return m_Tones;
}

std::vector<std::pair<uint32_t, uint32_t>> cScriptedTaveroArm::Outputs() const
{
    std::lock_guard lock(m_lock);
    return m_Outputs;
}

int cScriptedTaveroArm::CallCount(const std::string& call) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_Calls.find(call);
    return found == m_Calls.end() ? 0 : found->second;
}

bool cScriptedTaveroArm::Accept(std::string_view call, uint32_t& errorCode)
{
    std::lock_guard lock(m_lock);
    // Counted before the failure check, so that refused calls show up in CallCount too.
    ++m_Calls[std::string(call)];
    const auto found = m_Failures.find(call);
    if (found == m_Failures.end() || found->second.nTimes == 0) return true;
    // A spent entry stays in the map at zero and lets calls through: with 2 times, two calls fail
    // and the third passes. A negative count is never lowered, so it fails for good.
    if (found->second.nTimes > 0) --found->second.nTimes;
    errorCode = found->second.dwCode;
    return false;
}

sTaveroArmIdentity cScriptedTaveroArm::Identity()
{
    std::lock_guard lock(m_lock);
    return m_Identity;
}

sTaveroArmReport cScriptedTaveroArm::NextReport()
{
    std::lock_guard lock(m_lock);
    sTaveroArmReport report = m_LastReport;
    if (!m_Reports.empty()) {
        report = m_Reports.front();
        m_Reports.pop_front();
    } else if (m_ReportMaker) {
        // Runs with m_lock held, so the maker must not call back into this arm, or it would
        // deadlock. Queued reports do not advance the index.
        report = m_ReportMaker(m_dwMadeReports++);
    }
    // This only ever sets the flag; a later report with an axis not reset leaves it set until
    // SetResetDone(false).
    if (std::all_of(report.Axes.begin(), report.Axes.end(),
                    [](const sVelcxAxis& axis) { return axis.dwResetState != 0; }))
        m_bResetDone = true;
    // A latch is reported once; a repeated report carries none.
    m_LastReport = report;
    m_LastReport.btFlags = 0;
    return report;
}

bool cScriptedTaveroArm::ResetDone()
{
    std::lock_guard lock(m_lock);
    return m_bResetDone;
}

bool cScriptedTaveroArm::OneWireId(std::array<uint8_t, 8>& id)
{
    std::lock_guard lock(m_lock);
    if (!m_OneWireId) return false;
    id = *m_OneWireId;
    return true;
}

std::array<uint8_t, 32> cScriptedTaveroArm::OneWirePage(uint32_t page)
{
    std::lock_guard lock(m_lock);
    std::array<uint8_t, 32> bytes{};
    // Page 2 starts at byte 64; with 70 bytes of memory it carries six of them and 26 zeros. A
    // page past the end is all zeros.
    const std::size_t start = std::size_t{page} * bytes.size();
    for (std::size_t i = 0; i < bytes.size() && start + i < m_OneWireMemory.size(); ++i)
        bytes[i] = m_OneWireMemory[start + i];
    return bytes;
}

std::vector<std::byte> cScriptedTaveroArm::Armspecs()
{
    std::lock_guard lock(m_lock);
    return m_Armspecs;
}

bool cScriptedTaveroArm::ArmspecsCompressed()
{
    std::lock_guard lock(m_lock);
    return m_bArmspecsCompressed;
}

void cScriptedTaveroArm::StoreArmspecs(std::vector<std::byte> bytes)
{
    std::lock_guard lock(m_lock);
    m_Armspecs = std::move(bytes);
    // Stored bytes count as compressed, whatever SetArmspecs said before.
    m_bArmspecsCompressed = true;
}

void cScriptedTaveroArm::Sound(uint32_t frequency, uint32_t duration)
{
    std::lock_guard lock(m_lock);
    m_Tones.push_back({frequency, duration});
}

void cScriptedTaveroArm::Output(uint32_t value, uint32_t channel)
{
    std::lock_guard lock(m_lock);
    m_Outputs.push_back({value, channel});
}
