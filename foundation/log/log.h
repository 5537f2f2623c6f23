#pragma once
// The printf-style logging front ends, one per message type. Each formats its
// text with the Windows printf formats the system uses, cuts it to 16,383 UTF-16
// units and hands it to the global logger (foundation/zenlog.h) on the caller's
// thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/format.h"

class cZenlog;

// The process-wide logger.
cZenlog& GlobalZenlog();

inline constexpr std::size_t kMaxLogMessageChars = 16383;

// Writes one formatted message of `type` ("Error", "Warn", "Info", "Debug",
// "Trace", "Fatal") through `log`.
void LogMessageTo(cZenlog& log, const char* type, const std::string& message);

#define KELT_DEFINE_LOG_FRONT_END(Name, Type)                                                              \
    template <class... Args>                                                                               \
    void Name(std::string_view format, const Args&... args)                                                \
    {                                                                                                      \
        LogMessageTo(GlobalZenlog(), Type, platform::FormatLimited(kMaxLogMessageChars, format, args...)); \
    }                                                                                                      \
    template <class... Args>                                                                               \
    void Name##To(cZenlog& log, std::string_view format, const Args&... args)                              \
    {                                                                                                      \
        LogMessageTo(log, Type, platform::FormatLimited(kMaxLogMessageChars, format, args...));            \
    }

KELT_DEFINE_LOG_FRONT_END(LogError, "Error")
KELT_DEFINE_LOG_FRONT_END(LogWarn, "Warn")
KELT_DEFINE_LOG_FRONT_END(LogInfo, "Info")
KELT_DEFINE_LOG_FRONT_END(LogDebug, "Debug")
KELT_DEFINE_LOG_FRONT_END(LogTrace, "Trace")
KELT_DEFINE_LOG_FRONT_END(LogFatal, "Fatal")
#undef KELT_DEFINE_LOG_FRONT_END

// Logs `count` bytes as " %02X" each, `bytesPerLine` to a line, each line starting
// with `prefix`, as one Trace message; with no bytes, "<prefix>Buffer empty !" as Warn.
void LogHexDump(const char* prefix, const void* bytes, std::size_t count, std::size_t bytesPerLine);
