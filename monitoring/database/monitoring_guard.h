#pragma once
// The guard policy of the monitoring methods: besides the usual raised and unknown
// errors, a database failure is logged "%s(%s) - %S (%ld)" with the exception's
// message and SQLite code, and the method returns the result code of that code.
//   ResultCode result = ORX_ERROR_UNKNOWN;
//   return KELT_GUARDED("cSMARTThread::OpenDB", result, kMonitoringGuard, [&]() -> ResultCode { ...; return
//   0; });

#include "foundation/error_raising.h"

// Logs a database exception caught by a guard and gives its result code.
bool TranslateDatabaseError(const cGuardSite& site, uint32_t& code);

inline constexpr sGuardPolicy kMonitoringGuard{.translate = TranslateDatabaseError};
