#pragma once
// The convention of the monitoring methods: the body runs guarded; a raised text
// is logged "%s(%d) - %s" (or "%s(%d) - Unknown exception") and the method returns
// its result; a database failure is logged "%s(%d) - %S (%ld)" with the
// exception's message and SQLite code, and the method returns the result code of
// that SQLite code.
//   ResultCode result = ORX_ERROR_UNKNOWN;
//   return KELT_MONITORING_GUARDED("cSMARTThread::OpenDB", result, [&]() -> ResultCode { ...; return 0; });

#include <utility>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/result_codes.h"
#include "monitoring/local_db_results.h"
#include "monitoring/sqlite/sqlite3_exception.h"

template <class Body>
ResultCode RunMonitoringGuarded(const char* method, int line, ResultCode& result, Body&& body)
{
    return RunGuarded(method, line, result, [&]() -> ResultCode {
        try {
            return std::forward<Body>(body)();
        } catch (const CppSQLite3Exception& e) {
            LogError("%s(%d) - %S (%ld)", method, line, e.Message(), static_cast<long>(e.Code()));
            return KeltLocalDBDLL::ResultFromSQLiteError(e.Code());
        }
    });
}

#define KELT_MONITORING_GUARDED(method, result, ...) \
    RunMonitoringGuarded(method, __LINE__, result, __VA_ARGS__)
