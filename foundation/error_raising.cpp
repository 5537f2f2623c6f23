/*
 * Builds the log lines for errors caught by RunGuarded and decides whether a repeated raised text
 * is reported again. The three Log functions format the site and the error, cut to
 * kMaxLogMessageChars, and pass the line to one writer, which takes the caller's log or, without
 * one, the process log.
 */
#include "foundation/error_raising.h"

#include <type_traits>

namespace {

// The memory exception's own message is cut to this many characters.
constexpr std::size_t kMaxMemoryMessageChars = 255;

void WriteGuardLine(IGuardLog* log, const std::string& line)
{
    if (log != nullptr)
        log->LogLine(line);
    else
        LogMessageTo(GlobalZenlog(), "Error", line);
}

}  // namespace

// A counter is read only when this runs, so the line shows how far the body had got; the counter
// or text given to the site must still exist then.
std::string cGuardSite::Where() const
{
    return std::visit(
        [](const auto& where) -> std::string {
            using Where = std::decay_t<decltype(where)>;
            if constexpr (std::is_same_v<Where, std::string_view>)
                return std::string(where);
            else if constexpr (std::is_pointer_v<Where>)
                return std::to_string(*where);
            else
                return std::to_string(where);
        },
        m_where);
}

void LogCaughtError(const cGuardSite& site, const char* text, IGuardLog* log)
{
    WriteGuardLine(
        log, platform::FormatLimited(kMaxLogMessageChars, "%s(%s) - %s", site.Method(), site.Where(), text));
}

void LogUnknownException(const cGuardSite& site, IGuardLog* log)
{
    WriteGuardLine(log, platform::FormatLimited(kMaxLogMessageChars, "%s(%s) - Unknown exception",
                                                site.Method(), site.Where()));
}

void LogMemoryException(const cGuardSite& site, const std::bad_alloc& e, IGuardLog* log)
{
    WriteGuardLine(log, platform::FormatLimited(
                            kMaxLogMessageChars, "%s(%s) - Memory exception - %s", site.Method(),
                            site.Where(), platform::FormatLimited(kMaxMemoryMessageChars, "%s", e.what())));
}

bool IsNewRaisedText(const sGuardPolicy& policy, const char* text)
{
    if (policy.pLastRaisedText == nullptr) return true;
    // Compared with the last text only: A, A, B, A is reported three times, as B replaces the kept
    // A.
    if (*policy.pLastRaisedText == text) return false;
    *policy.pLastRaisedText = text;
    return true;
}
