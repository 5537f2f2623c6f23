#include "api/refusal_log.h"

#include "foundation/log/log.h"

namespace Halvik::KeltService::APIServer {
namespace {

// The count of the repeats that followed a first refusal, when there were any.
void WriteRepeats(const std::string& line, unsigned long repeats)
{
    if (repeats > 0) LogError("%s (repeated %lu times)", line, repeats);
}

// The count of a client's refusals beyond its lines of a second, when there were any.
void WriteUnlogged(int64_t client, unsigned long unlogged)
{
    if (unlogged > 0)
        LogError("%lu more refusals of client %lld not logged", unlogged, static_cast<long long>(client));
}

}  // namespace

cRefusalLog::cRefusalLog(platform::Clock& clock) : m_Clock(clock) {}

cRefusalLog::~cRefusalLog()
{
    std::lock_guard lock(m_Mutex);
    for (const auto& [key, fold] : m_Folds) WriteRepeats(fold.sLine, fold.ulRepeats);
    for (const auto& [client, budget] : m_Budgets) WriteUnlogged(client, budget.ulUnlogged);
}

void cRefusalLog::Refused(int64_t client, const std::string& kind, const std::string& line)
{
    const uint32_t now = m_Clock.TickCount();
    // Under the lock, so that a count never comes before its first line.
    std::lock_guard lock(m_Mutex);
    WriteOver(now);
    Key key{client, kind};
    if (const auto fold = m_Folds.find(key); fold != m_Folds.end()) {
        ++fold->second.ulRepeats;
        return;
    }
    sBudget& budget = m_Budgets.try_emplace(client, sBudget{now}).first->second;
    if (budget.lines >= kMaxLinesPerClient) {
        ++budget.ulUnlogged;
        return;
    }
    ++budget.lines;
    m_Folds.emplace(std::move(key), sFold{now, line});
    LogError("%s", line);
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
    for (auto it = m_Budgets.begin(); it != m_Budgets.end();) {
        if (now - it->second.dwStart < kFoldPeriodMs) {
            ++it;
            continue;
        }
        WriteUnlogged(it->first, it->second.ulUnlogged);
        it = m_Budgets.erase(it);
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
