#pragma once
// The statements of SM_Session: one row per session of use of an arm. Dates are
// database date texts. Failures throw CppSQLite3Exception.

#include <cstdint>
#include <optional>
#include <string>

#include "monitoring/database/monitoring_db.h"

struct sSessionRow {
    int32_t SessionID = 0;
    std::string StartedOn;               // empty for NULL
    std::optional<std::string> EndedOn;  // none while the session is open
};

// The session with the highest SessionID.
std::optional<sSessionRow> ReadLastSession(cMonitoringDB& db);
// A new open session started, created and updated `now`; its SessionID.
int32_t InsertSession(cMonitoringDB& db, int32_t localDBID, int32_t environmentID, int32_t armID,
                      int32_t componentSetID, const std::string& now);
// Ends the session `now`; the changed rows.
int EndSession(cMonitoringDB& db, int32_t sessionID, const std::string& now);
