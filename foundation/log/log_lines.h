#pragma once
// How the logger turns one message into log lines: the split at CR (at most 100
// lines) and the two line layouts (the fixed one and the optional pattern).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

inline constexpr std::size_t kMaxLogLinesPerMessage = 100;
// A formatted line holds at most this many UTF-16 units before its CR LF; a longer
// message part is cut.
inline constexpr std::size_t kMaxLogLineChars = 16418;

// Splits at each CR; the LFs that directly follow a CR are skipped, a lone LF stays
// inside its line. The empty message gives one empty line, a trailing CR gives no
// trailing empty line, and lines after the 100th are dropped.
std::vector<std::string_view> SplitLogMessage(std::string_view message);

// "2026-03-04 09:05:07.0042|  812|Info|KeltService|text\r\n"
std::string FormatLogLine(const platform::SystemTime& time, uint32_t threadId, std::string_view type,
                          std::string_view source, std::string_view line);

// A line laid out by `pattern`: "%DATE", "%TIMEMS", "%TIME", "%TYPE", "%SOURCE" and
// "%MESSAGE" are replaced, any other "%" becomes "???", the rest is copied; the line
// ends with CR LF.
std::string FormatPatternLine(std::string_view pattern, const platform::SystemTime& time,
                              std::string_view type, std::string_view source, std::string_view line);
