#include "foundation/log/log.h"

#include <utility>

#include "foundation/log/zenlog.h"

cZenlog& GlobalZenlog()
{
    // Never destroyed: threads that are still finishing at process end may log.
    static cZenlog* const log = new cZenlog();
    return *log;
}

void LogMessageTo(cZenlog& log, const char* type, const std::string& message)
{
    log.Log(type, message.c_str());
}

void LogHexDump(const char* prefix, const void* bytes, std::size_t count, std::size_t bytesPerLine)
{
    const std::string linePrefix = prefix != nullptr ? prefix : "";
    if (bytes == nullptr || count == 0) {
        LogWarn("%sBuffer empty !", linePrefix);
        return;
    }
    // With 0 bytes per line the dump stays on one line.
    const std::size_t perLine = bytesPerLine != 0 ? bytesPerLine : count;
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::string text;
    // Bytes beyond the message limit would be cut anyway; stop building there (a
    // UTF-16 unit takes at most 3 bytes of UTF-8).
    for (std::size_t i = 0; i < count && text.size() <= 3 * kMaxLogMessageChars; ++i) {
        if (i % perLine == 0) text += linePrefix;
        text += platform::Format(" %02X", static_cast<unsigned>(data[i]));
        if ((i + 1) % perLine == 0) text += "\r\n";
    }
    LogMessageTo(GlobalZenlog(), "Trace", platform::CutToUtf16Units(std::move(text), kMaxLogMessageChars));
}
