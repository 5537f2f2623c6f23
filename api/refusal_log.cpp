#include "api/refusal_log.h"

#include "foundation/log/log.h"

namespace Halvik::KeltService::APIServer {
namespace {

// The count of the repeats that followed a first refusal, when there were any.
void WriteRepeats(const std::string& line, unsigned long repeats)
{
    if (repeats > 0) LogError("%s (repeated %lu times)", line, repeats);
}

}  // namespace

cRefusalLog::cRefusalLog(platform::Clock& clock) : m_Clock(clock) {}

cRefusalLog::~cRefusalLog()
{
    std::lock_guard lock(m_Mutex);
    for (const auto& [key, fold] : m_Folds) WriteRepeats(fold.sLine, fold.ulRepeats);
}

void cRefusalLog::Refused(int64_t client, const std::string& kind, const std::string& line)
{
    const uint32_t now = m_Clock.TickCount();
    // Under the lock, so that a count never comes before its first line.
    std::lock_guard lock(m_Mutex);
    WriteOver(now);
    const auto [fold, first] = m_Folds.try_emplace(Key{client, kind}, sFold{now, line});
    if (first)
        LogError("%s", line);
    else
        ++fold->second.ulRepeats;
}

void cRefusalLog::Flush()
{
    const uint32_t now = m_Clock.TickCount();
    std::lock_guard lock(m_Mutex);
    WriteOver(now);
}

void cRefusalLog::WriteOver(uint32_t now)
{
    for (auto it = m_Folds.begin(); it != m_Folds.end();) {
        const sFold& fold = it->second;
        // Unsigned: the tick count may wrap between the two.
        if (now - fold.dwStart < kFoldPeriodMs) {
            ++it;
            continue;
        }
        WriteRepeats(fold.sLine, fold.ulRepeats);
        it = m_Folds.erase(it);
    }
}

void cRefusalLog::cSink::LogLine(const std::string& line)
{
    std::string kind = m_Place;
    if (m_Request == kUnknownRequest)
        kind += " unknown";
    else if (m_Request != kNoRequest)
        kind += " " + std::to_string(m_Request);
    m_Refusals.Refused(m_Client, kind, line);
}

}  // namespace Halvik::KeltService::APIServer
