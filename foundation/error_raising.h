#pragma once
// Raising error texts inside a method and catching them at its end.
// A failure raises a formatted text (at most 2,047 UTF-16 units) naming the failed
// call and its result, e.g. RaiseError("cThread::Create -> 0x%lx", code). The public
// method runs its body through RunGuarded, which catches the text, logs it as
// "%s(%d) - %s" (method, line, text) or "%s(%d) - Unknown exception", and returns
// the method's result: its preset, or the code RaiseErrorCode stored into it.
// Nothing is rethrown.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/log/log.h"
#include "platform/format.h"

// The exception that carries a raised text.
class cRaisedError : public std::runtime_error {
public:
    explicit cRaisedError(const std::string& text) : std::runtime_error(text) {}
};

inline constexpr std::size_t kMaxRaisedTextChars = 2047;

template <class... Args>
[[noreturn]] void RaiseError(std::string_view format, const Args&... args)
{
    throw cRaisedError(platform::FormatLimited(kMaxRaisedTextChars, format, args...));
}

// Stores `code` into the caller's result first, then raises as RaiseError does.
template <class Result, class... Args>
[[noreturn]] void RaiseErrorCode(Result& result, uint32_t code, std::string_view format, const Args&... args)
{
    result = static_cast<Result>(code);
    RaiseError(format, args...);
}

// Raises the expression text itself when `failed` is true.
inline void RaiseIfFailed(bool failed, const char* expressionText)
{
    if (failed) throw cRaisedError(platform::CutToUtf16Units(expressionText, kMaxRaisedTextChars));
}
// Raises the text of `condition` when it does not hold, as in
// KELT_RAISE_IF_FAILED(m_pScanner != NULL).
#define KELT_RAISE_UNLESS(condition) RaiseIfFailed(!(condition), #condition)

// Logs a caught raise in the system's form.
void LogCaughtError(const char* method, int line, const char* text);
void LogUnknownException(const char* method, int line);

// Runs `body`. When it returns normally, its return value is the method's result
// (a body returning void leaves `result` as it stands). When it raises, the text is
// logged and `result` is returned.
template <class Result, class Body>
Result RunGuarded(const char* method, int line, Result& result, Body&& body)
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            std::forward<Body>(body)();
            return result;
        } else {
            return std::forward<Body>(body)();
        }
    } catch (const cRaisedError& e) {
        LogCaughtError(method, line, e.what());
    } catch (...) {
        LogUnknownException(method, line);
    }
    return result;
}

// The usual call: KELT_GUARDED("CKeltSettings::Read", bResult, [&] { ...; return true; });
#define KELT_GUARDED(method, result, ...) RunGuarded(method, __LINE__, result, __VA_ARGS__)
