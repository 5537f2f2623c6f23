#pragma once
// The statement of SM_Event. Times are Unix seconds. Failures throw
// CppSQLite3Exception.

#include <cstdint>
#include <optional>
#include <string>

#include "monitoring/database/monitoring_db.h"

struct sEventRow {
    uint32_t Time = 0;    // GeneratedOn, CreatedOn and UpdatedOn: the time of insertion
    int32_t Gravity = 0;  // -1 = none (NULL)
    std::optional<std::string> Description;
    std::optional<std::string> LogFilePortion;
    int32_t EventType = 0;
    int32_t EventEntityType = 0;
    int32_t EventEntityID = 0;
    int32_t SessionID = -1;  // -1 = none (NULL)
    int32_t ArmID = 0;
};

// A new event; its row id.
int64_t InsertEvent(cMonitoringDB& db, int32_t localDBID, const sEventRow& event);
