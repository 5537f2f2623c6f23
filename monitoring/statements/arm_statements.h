#pragma once
// The statements of SM_Arm and SM_ArmComponent. Dates are database date texts
// (monitoring/smart_time.h). Failures throw CppSQLite3Exception.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/database/monitoring_db.h"
#include "monitoring/engine/smart_arm.h"

// What the system reads of an SM_Arm row.
struct sArmRow {
    int32_t ArmID = 0;
    uint64_t ASID_UID = 0;      // 0 for NULL
    int32_t ArmAssemblyID = 0;  // 0 for NULL
    std::string SerialNumber;   // empty for NULL
};

// The first row with the arm's ASID and eight axis ids.
std::optional<sArmRow> FindArm(cMonitoringDB& db, const sSMARTArm& arm);
// Sets ASID_UID and UpdatedOn of the rows with the arm's ids; the changed rows.
int UpdateArmUniqueID(cMonitoringDB& db, const sSMARTArm& arm, const std::string& updatedOn);
// A new row (Version 0, created and updated `now`); its ArmID.
int32_t InsertArm(cMonitoringDB& db, int32_t localDBID, const sSMARTArm& arm, const std::string& now);

struct sArmComponentRow {
    int32_t ComponentSetID = 0;
    sSMARTArmComponent Component;
};
// The rows of the arm's `limit` newest component sets: newest set first, the rows
// of a set in the order they were stored. NULL numbers read as 0.
std::vector<sArmComponentRow> ReadArmComponentSets(cMonitoringDB& db, int32_t armID, uint32_t limit);
void InsertArmComponent(cMonitoringDB& db, int32_t localDBID, int32_t componentSetID, int32_t armID,
                        const sSMARTArmComponent& component, const std::string& now);
