#include "foundation/log/log_lines.h"

#include <array>
#include <charconv>
#include <iterator>
#include <utility>

#include "platform/format.h"

namespace {

std::string EndLine(std::string text)
{
    // A UTF-16 unit takes at least one byte, but a cut-off four-byte lead at the
    // end counts two: text shorter than the limit in bytes always fits.
    if (text.size() >= kMaxLogLineChars) text = platform::CutToUtf16Units(std::move(text), kMaxLogLineChars);
    text += "\r\n";
    return text;
}

// Appends `value` as printf's "%0<width>u" (pad '0') or "%<width>u" (pad ' ')
// would: at least `width` characters, padded on the left.
void AppendNumber(std::string& text, unsigned value, int width, char pad)
{
    char digits[16];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    const auto length = static_cast<int>(end - digits);
    if (length < width) text.append(static_cast<std::size_t>(width - length), pad);
    text.append(digits, end);
}

// "%04d-%02d-%02d"
void AppendDate(std::string& text, const platform::SystemTime& t)
{
    AppendNumber(text, t.wYear, 4, '0');
    text += '-';
    AppendNumber(text, t.wMonth, 2, '0');
    text += '-';
    AppendNumber(text, t.wDay, 2, '0');
}

// "%02d:%02d:%02d"
void AppendTime(std::string& text, const platform::SystemTime& t)
{
    AppendNumber(text, t.wHour, 2, '0');
    text += ':';
    AppendNumber(text, t.wMinute, 2, '0');
    text += ':';
    AppendNumber(text, t.wSecond, 2, '0');
}

// "%02d:%02d:%02d.%04d"
void AppendTimeMs(std::string& text, const platform::SystemTime& t)
{
    AppendTime(text, t);
    text += '.';
    AppendNumber(text, t.wMilliseconds, 4, '0');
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
    std::string text;
    text.reserve(32 + type.size() + source.size() + line.size());
    AppendDate(text, time);
    text += ' ';
    AppendTimeMs(text, time);
    text += '|';
    AppendNumber(text, threadId, 5, ' ');
    text += '|';
    text += type;
    text += '|';
    text += source;
    text += '|';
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
                    AppendDate(text, time);
                    break;
                case kTimeMs:
                    AppendTimeMs(text, time);
                    break;
                case kTime:
                    AppendTime(text, time);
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
