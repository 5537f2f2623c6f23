#pragma once
// Folds the log lines that repeat within a short time, so that a flood of one
// line costs the log two lines: the first, written at once, and its count, written
// when the repetition ends: "<message> (repeated N times)".
//
// A line (its type and message) seen again less than kWindowMs after it was last
// seen is only counted. Its repetition ends when kWindowMs pass without it, or
// when it has been counted for kMaxFoldMs (so that a line that never stops still
// shows up in the log now and then); the next occurrence is then written again.
// At most kMaxTracked lines are followed at once; the one seen least recently
// makes room for a new one. Not thread-safe: the logger's line lock guards it.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class cRepeatedLines {
public:
    static constexpr uint32_t kWindowMs = 1000;
    static constexpr uint32_t kMaxFoldMs = 60000;
    static constexpr std::size_t kMaxTracked = 256;

    // A repetition that ended: the line and how often it came after it was written.
    struct sEnded {
        std::string type;
        std::string message;
        unsigned long repeats;
    };

    // Whether the line is to be written at `now` (a tick count in ms); `ended`
    // receives the repetitions that are over by then, to be written first.
    bool Take(std::string_view type, std::string_view message, uint32_t now, std::vector<sEnded>& ended);
    // Every repetition still counted, as if it ended now; nothing is followed after.
    std::vector<sEnded> TakeAll();

private:
    struct sLine {
        std::string key;  // type, NUL, message
        std::size_t typeLength;
        uint32_t firstSeen;
        uint32_t lastSeen;
        unsigned long repeats = 0;
    };
    void End(std::list<sLine>::iterator line, std::vector<sEnded>& ended);

    std::list<sLine> m_Lines;  // least recently seen first
    std::unordered_map<std::string_view, std::list<sLine>::iterator> m_Index;
};
