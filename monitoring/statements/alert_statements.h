#pragma once
// The statements of SM_Threshold and SM_Alert. Alert dates are database date
// texts. Failures throw CppSQLite3Exception.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/database/monitoring_db.h"

// An active SM_Threshold row with the Type of its indicator's definition. Numbers
// read as 0 for NULL, except the parameters (-1 = any value); the rearm values are
// none for NULL.
struct sThresholdRow {
    int32_t ThresholdID = 0;
    int32_t IndicatorID = 0;
    int32_t Parameter1 = -1;
    int32_t Parameter2 = -1;
    int32_t AlertGenerationType = 0;
    int32_t RangeComparisonType1 = 0;
    double RangeThresholdValue1 = 0;
    std::optional<double> RangeRearmValue1;
    int32_t RangeComparisonType2 = 0;
    double RangeThresholdValue2 = 0;
    std::optional<double> RangeRearmValue2;
    double VariationValue = 0;
    int32_t VariationTimeRangeType = 0;
    int32_t VariationTimeRange = 0;
    int32_t Action = 0;
    int32_t Gravity = 0;
    int32_t TimeSinceNewAlert = 0;
    int32_t IndicatorType = 0;  // 0 without a definition
};

// The thresholds of Status 2.
std::vector<sThresholdRow> ReadActiveThresholds(cMonitoringDB& db);

struct sAlertRow {
    int32_t AlertID = 0;
    int32_t IndicatorID = 0;
    int32_t ThresholdID = 0;
    int32_t Active = 0;
    int32_t NbOccurrences = 0;
    std::string CreatedOn;  // empty for NULL
    std::string UpdatedOn;
};

// The alerts of the arm in the table's order.
std::vector<sAlertRow> ReadAlerts(cMonitoringDB& db, int32_t armID);

struct sNewAlert {
    int32_t IndicatorID = 0;
    int32_t ArmID = 0;
    int32_t ThresholdID = 0;
    int32_t Active = 1;
    int64_t SampleID = 0;
    int32_t NbOccurrences = 1;
    std::optional<std::string> ValidatedOn;
    int32_t SessionID = 0;
    std::string CreatedOn;
    std::string UpdatedOn;
};

// A new alert, never displayed (NbDisplays 0, LastDisplayedOn and DeletedOn NULL); its AlertID.
int32_t InsertAlert(cMonitoringDB& db, int32_t localDBID, const sNewAlert& alert);
// The changed rows.
int UpdateAlertOccurrences(cMonitoringDB& db, int32_t alertID, int32_t nbOccurrences,
                           const std::string& updatedOn);
int ValidateAlert(cMonitoringDB& db, int32_t alertID, int32_t active, const std::string& validatedOn,
                  const std::string& updatedOn, int32_t nbOccurrences);
