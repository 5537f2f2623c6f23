#pragma once
// The catch-and-log of the data-set file operations: RunGuarded's convention
// plus the memory exception, which is logged "%s(%d) - Memory exception - %s"
// with the exception's own message (at most 255 characters) and gives the
// system's not-enough-memory code 8 when `bMemoryCode` is set.

#include <new>
#include <type_traits>
#include <utility>

#include "foundation/error_raising.h"
#include "platform/format.h"
#include "platform/win32_error.h"

void LogCalibMemoryException(const char* method, int line, const std::bad_alloc& e);

template <class Result, class Body>
Result RunCalibGuarded(const char* method, int line, Result& result, bool bMemoryCode, Body&& body)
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
    } catch (const std::bad_alloc& e) {
        LogCalibMemoryException(method, line, e);
        if (bMemoryCode) result = static_cast<Result>(platform::kErrorNotEnoughMemory);
    } catch (...) {
        LogUnknownException(method, line);
    }
    return result;
}
