#pragma once
// Raising error texts inside a method and catching them at its end.
// A failure raises a formatted text (at most 2,047 UTF-16 units) naming the failed
// call and its result, e.g. RaiseError("cThread::Create -> 0x%lx", code). The public
// method runs its body through RunGuarded, which catches the text, logs it as
// "<method>(<where>) - <text>" or "<method>(<where>) - Unknown exception", and
// returns the method's result: its preset, or the code RaiseErrorCode stored into
// it. Nothing is rethrown. A small policy decides what happens to a memory
// exception, whether the error is also shown to the operator, whether it is
// logged at all, whether a repeated text is reported again, and whether errors
// other than raised texts are caught.

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "foundation/log/log.h"
#include "platform/format.h"
#include "platform/win32_error.h"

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
// KELT_RAISE_UNLESS(m_pScanner != nullptr), which raises "m_pScanner != nullptr".
#define KELT_RAISE_UNLESS(condition) RaiseIfFailed(!(condition), #condition)

// Where a guarded method failed, as its log lines name it: "<method>(<where>) - ...".
// `where` is the source line of the call (KELT_GUARDED), a counter the body
// advances and that is read when an error is caught (the line of a file being
// read), or what the method was working on (an id, a looked-up text).
class cGuardSite {
public:
    cGuardSite(const char* method, long where) : m_method(method), m_where(where) {}
    cGuardSite(const char* method, const int* counter) : m_method(method), m_where(counter) {}
    cGuardSite(const char* method, const uint32_t* counter) : m_method(method), m_where(counter) {}
    cGuardSite(const char* method, std::string_view subject) : m_method(method), m_where(subject) {}

    const char* Method() const { return m_method; }
    std::string Where() const;

private:
    const char* m_method;
    std::variant<long, const int*, const uint32_t*, std::string_view> m_where;
};

// What a guarded method does with a memory exception (std::bad_alloc).
enum class eGuardMemory {
    Unknown,  // logged as any unknown exception
    Logged,   // logged "<method>(<where>) - Memory exception - <message>"
    Code,     // logged so, and the result becomes the not-enough-memory code (8)
};

// Shows a caught error to the operator besides the log line.
class IGuardShow {
public:
    virtual ~IGuardShow() = default;
    virtual void ShowRaised(const std::string& text) = 0;
    virtual void ShowUnknown() = 0;
};

// Takes the lines of a guarded method instead of the process log, for an owner
// that files them otherwise (folding repeated ones, for example). `line` is the
// whole text of the Error line.
class IGuardLog {
public:
    virtual ~IGuardLog() = default;
    virtual void LogLine(const std::string& line) = 0;
};

// Turns an error of a library's own kind into the method's result. Called from
// inside the catch of any other exception: it rethrows to look at it and returns
// true, with the result code set and its own log line written, when it knew it.
using GuardTranslate = bool (*)(const cGuardSite& site, uint32_t& code);

struct sGuardPolicy {
    eGuardMemory memory = eGuardMemory::Unknown;
    IGuardShow* show = nullptr;
    bool bLog = true;  // a method's own switch may silence its log lines
    GuardTranslate translate = nullptr;
    // Only raised texts are caught; any other error passes on to the caller (a step
    // inside a method that is guarded itself).
    bool bRaisedOnly = false;
    // Set: a raised text equal to the one kept here is neither logged nor shown
    // again; a different one is reported and kept. A failure that repeats every
    // cycle is so reported once; the caller clears the text when it is over.
    std::string* pLastRaisedText = nullptr;
    IGuardLog* log = nullptr;  // where the lines go; none: the process log
};
inline constexpr sGuardPolicy kGuardMemoryLogged{.memory = eGuardMemory::Logged};
inline constexpr sGuardPolicy kGuardMemoryCode{.memory = eGuardMemory::Code};

// The log lines of a caught error, written to `log` (none: the process log).
void LogCaughtError(const cGuardSite& site, const char* text, IGuardLog* log = nullptr);
void LogUnknownException(const cGuardSite& site, IGuardLog* log = nullptr);
void LogMemoryException(const cGuardSite& site, const std::bad_alloc& e, IGuardLog* log = nullptr);
// False when the policy keeps the last raised text and `text` is that text;
// otherwise keeps `text` (when the policy keeps one) and returns true.
bool IsNewRaisedText(const sGuardPolicy& policy, const char* text);

// Runs `body`. When it returns normally, its return value is the method's result
// (a body returning void leaves `result` as it stands). When it raises, the error
// is logged (unless the policy silences it), shown when the policy has a sink, and
// `result` is returned. Nothing is rethrown.
template <class Result, class Body>
Result RunGuarded(const cGuardSite& site, Result& result, const sGuardPolicy& policy, Body&& body)
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            std::forward<Body>(body)();
            return result;
        } else {
            return std::forward<Body>(body)();
        }
    } catch (const cRaisedError& e) {
        if (IsNewRaisedText(policy, e.what())) {
            if (policy.bLog) LogCaughtError(site, e.what(), policy.log);
            if (policy.show != nullptr) policy.show->ShowRaised(e.what());
        }
    } catch (const std::bad_alloc& e) {
        if (policy.bRaisedOnly) throw;
        if (policy.memory == eGuardMemory::Unknown) {
            if (policy.bLog) LogUnknownException(site, policy.log);
            if (policy.show != nullptr) policy.show->ShowUnknown();
        } else {
            if (policy.bLog) LogMemoryException(site, e, policy.log);
            if constexpr (std::is_arithmetic_v<Result>) {
                if (policy.memory == eGuardMemory::Code)
                    result = static_cast<Result>(platform::kErrorNotEnoughMemory);
            }
        }
    } catch (...) {
        if (policy.bRaisedOnly) throw;
        uint32_t code = 0;
        if (policy.translate != nullptr && policy.translate(site, code)) {
            if constexpr (std::is_arithmetic_v<Result>) result = static_cast<Result>(code);
            return result;
        }
        if (policy.bLog) LogUnknownException(site, policy.log);
        if (policy.show != nullptr) policy.show->ShowUnknown();
    }
    return result;
}

template <class Result, class Body>
Result RunGuarded(const cGuardSite& site, Result& result, Body&& body)
{
    return RunGuarded(site, result, sGuardPolicy{}, std::forward<Body>(body));
}

// The usual call, naming the method and the line of the call:
// KELT_GUARDED("CKeltSettings::Read", bResult, [&] { ...; return true; });
// KELT_GUARDED("CPCMM::Init", result, policy, [&] { ... });
#define KELT_GUARDED(method, result, ...) RunGuarded(cGuardSite(method, __LINE__), result, __VA_ARGS__)

// Runs an allocation; running out of memory raises `text` instead.
template <class Body>
decltype(auto) RaiseOnNoMemory(const char* text, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        RaiseError("%s", text);
    }
}
