/*
 * Pairs a list ordered by last sighting with an index whose keys are views into the list's own
 * strings, so finding a repeat and dropping the stalest line need no scan. Entries leave through
 * End, which reports those that were repeated.
 */
#include "foundation/log/repeated_lines.h"

void cRepeatedLines::End(std::list<sLine>::iterator line, std::vector<sEnded>& ended)
{
    if (line->repeats > 0)
        ended.push_back(
            {line->key.substr(0, line->typeLength), line->key.substr(line->typeLength + 1), line->repeats});
    // The index key views line->key, so it must be erased before the node that owns those
    // characters.
    m_Index.erase(line->key);
    m_Lines.erase(line);
}

bool cRepeatedLines::Take(std::string_view type, std::string_view message, uint32_t now,
                          std::vector<sEnded>& ended)
{
    // Unsigned differences: the tick count may wrap between two lines.
    while (!m_Lines.empty() && now - m_Lines.front().lastSeen >= kWindowMs) End(m_Lines.begin(), ended);

    std::string key;
    key.reserve(type.size() + 1 + message.size());
    key.append(type).append(1, '\0').append(message);
    if (const auto found = m_Index.find(key); found != m_Index.end()) {
        const auto line = found->second;
        if (now - line->firstSeen < kMaxFoldMs) {
            ++line->repeats;
            line->lastSeen = now;
            // Splicing relinks the node without moving it, so the iterator and view in m_Index
            // stay valid.
            m_Lines.splice(m_Lines.end(), m_Lines, line);
            return false;
        }
        End(line, ended);
    }
    if (m_Lines.size() >= kMaxTracked) End(m_Lines.begin(), ended);
    m_Lines.push_back({std::move(key), type.size(), now, now});
    const auto added = std::prev(m_Lines.end());
    m_Index.emplace(added->key, added);
    return true;
}

std::vector<cRepeatedLines::sEnded> cRepeatedLines::TakeAll()
{
    std::vector<sEnded> ended;
    while (!m_Lines.empty()) End(m_Lines.begin(), ended);
    return ended;
}
