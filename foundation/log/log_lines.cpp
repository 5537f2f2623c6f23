#include "foundation/log/log_lines.h"

#include <array>
#include <utility>

#include "platform/format.h"

namespace {

std::string EndLine(std::string text)
{
    text = platform::CutToUtf16Units(std::move(text), kMaxLogLineChars);
    text += "\r\n";
    return text;
}

std::string FormatDate(const platform::SystemTime& t)
{
    return platform::Format("%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
}

std::string FormatTimeMs(const platform::SystemTime& t)
{
    return platform::Format("%02d:%02d:%02d.%04d", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

}  // namespace

std::vector<std::string_view> SplitLogMessage(std::string_view message)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (lines.size() < kMaxLogLinesPerMessage) {
        const std::size_t cr = message.find('\r', pos);
        if (cr == std::string_view::npos) {
            std::string_view rest = message.substr(pos);
            if (!rest.empty() || lines.empty()) lines.push_back(rest);
            break;
        }
        lines.push_back(message.substr(pos, cr - pos));
        pos = cr + 1;
        while (pos < message.size() && message[pos] == '\n') ++pos;
    }
    return lines;
}

std::string FormatLogLine(const platform::SystemTime& time, uint32_t threadId, std::string_view type,
                          std::string_view source, std::string_view line)
{
    std::string text =
        FormatDate(time) + " " + FormatTimeMs(time) + platform::Format("|%5u|%s|%s|", threadId, type, source);
    text += line;
    return EndLine(std::move(text));
}

std::string FormatPatternLine(std::string_view pattern, const platform::SystemTime& time,
                              std::string_view type, std::string_view source, std::string_view line)
{
    // Longer tokens first: "%TIMEMS" before "%TIME".
    enum Token { kDate, kTimeMs, kTime, kType, kSource, kMessage };
    static constexpr std::array<std::pair<std::string_view, Token>, 6> kTokens{{
        {"%DATE", kDate},
        {"%TIMEMS", kTimeMs},
        {"%TIME", kTime},
        {"%TYPE", kType},
        {"%SOURCE", kSource},
        {"%MESSAGE", kMessage},
    }};

    std::string text;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        if (pattern[pos] != '%') {
            text += pattern[pos++];
            continue;
        }
        const std::string_view rest = pattern.substr(pos);
        bool matched = false;
        for (const auto& [name, token] : kTokens) {
            if (!rest.starts_with(name)) continue;
            switch (token) {
                case kDate:
                    text += FormatDate(time);
                    break;
                case kTimeMs:
                    text += FormatTimeMs(time);
                    break;
                case kTime:
                    text += platform::Format("%02d:%02d:%02d", time.wHour, time.wMinute, time.wSecond);
                    break;
                case kType:
                    text += platform::Format("%2s", type);
                    break;
                case kSource:
                    text += source;
                    break;
                case kMessage:
                    text += line;
                    break;
            }
            pos += name.size();
            matched = true;
            break;
        }
        if (!matched) {
            text += "???";
            ++pos;
        }
    }
    return EndLine(std::move(text));
}
