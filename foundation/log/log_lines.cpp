#include "foundation/log/log_lines.h"

#include <algorithm>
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

// The stamp fields are written into a stack buffer and appended at once. A field
// of a SystemTime has at most 5 digits and a thread id 10, so the longest stamp,
// "date time.ms|id|", takes 17 + 1 + 23 + 1 + 10 + 1 characters.
constexpr std::size_t kStampChars = 64;

// Writes `value` at `out` as printf's "%0<width>u" (pad '0') or "%<width>u" (pad
// ' ') would: at least `width` characters, padded on the left. Returns the end.
char* PutNumber(char* out, unsigned value, int width, char pad)
{
    char digits[16];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    for (auto length = static_cast<int>(end - digits); length < width; ++length) *out++ = pad;
    return std::copy(digits, end, out);
}

// "%04d-%02d-%02d"
char* PutDate(char* out, const platform::SystemTime& t)
{
    out = PutNumber(out, t.wYear, 4, '0');
    *out++ = '-';
    out = PutNumber(out, t.wMonth, 2, '0');
    *out++ = '-';
    return PutNumber(out, t.wDay, 2, '0');
}

// "%02d:%02d:%02d"
char* PutTime(char* out, const platform::SystemTime& t)
{
    out = PutNumber(out, t.wHour, 2, '0');
    *out++ = ':';
    out = PutNumber(out, t.wMinute, 2, '0');
    *out++ = ':';
    return PutNumber(out, t.wSecond, 2, '0');
}

// "%02d:%02d:%02d.%04d"
char* PutTimeMs(char* out, const platform::SystemTime& t)
{
    out = PutTime(out, t);
    *out++ = '.';
    return PutNumber(out, t.wMilliseconds, 4, '0');
}

// Appends the field that `put` writes for `t`.
void AppendField(std::string& text, char* (*put)(char*, const platform::SystemTime&),
                 const platform::SystemTime& t)
{
    char field[kStampChars];
    text.append(field, put(field, t));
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
    char stamp[kStampChars];
    char* end = PutDate(stamp, time);
    *end++ = ' ';
    end = PutTimeMs(end, time);
    *end++ = '|';
    end = PutNumber(end, threadId, 5, ' ');
    *end++ = '|';
    std::string text;
    text.reserve(static_cast<std::size_t>(end - stamp) + type.size() + source.size() + line.size() + 4);
    text.append(stamp, end);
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
                    AppendField(text, PutDate, time);
                    break;
                case kTimeMs:
                    AppendField(text, PutTimeMs, time);
                    break;
                case kTime:
                    AppendField(text, PutTime, time);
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
