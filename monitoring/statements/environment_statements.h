#pragma once
// The statements of SM_Environment: one row per distinct computer environment,
// found by its hash code and, when several rows share it, by its six texts.
// Failures throw CppSQLite3Exception.

#include <cstdint>
#include <optional>
#include <string>

#include "monitoring/database/monitoring_db.h"

struct sEnvironmentTexts {
    std::string Network;
    std::string OperatingSystem;
    std::string Computer;
    std::string VideoController;
    std::string Kelt;
    std::string KeltInstallationGUID;
};

// How many rows have the hash code.
int CountEnvironments(cMonitoringDB& db, int32_t hashCode);
// The EnvironmentID of the first row with the hash code.
std::optional<int32_t> FindEnvironmentByHash(cMonitoringDB& db, int32_t hashCode);
// The EnvironmentID of the first row with the six texts and the hash code.
std::optional<int32_t> FindEnvironment(cMonitoringDB& db, const sEnvironmentTexts& texts, int32_t hashCode);
// A new row created and updated `now` (date text); its EnvironmentID.
int32_t InsertEnvironment(cMonitoringDB& db, int32_t localDBID, const sEnvironmentTexts& texts,
                          int32_t hashCode, const std::string& now);
