#pragma once
// The statements of SM_IndicatorDefinition and SM_IndicatorSample. Sample times
// are Unix seconds; parameters are 0xFFFF for none (NULL in the table); reals are
// stored with six decimals (monitoring/sql_values.h). Failures throw
// CppSQLite3Exception.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/database/monitoring_db.h"

struct sIndicatorDefinitionRow {
    int32_t IndicatorID = 0;
    std::string ShortName;              // empty for NULL
    int32_t LocalDBSamplingPeriod = 0;  // seconds, 0 for NULL
    bool Enabled = false;
    int32_t Type = 0;  // 1 counter, 2 time counter, 3 event
    std::string MinRequiredFWVersion;
    std::string MinRequiredKeltVersion;
    bool Parameter1Required = false;  // ParameterID1 is not NULL
    bool Parameter2Required = false;
};

std::vector<sIndicatorDefinitionRow> ReadIndicatorDefinitions(cMonitoringDB& db);

struct sIndicatorSampleRow {
    int64_t SampleID = 0;
    int32_t ArmID = 0;
    uint32_t IndicatorID = 0;
    uint16_t Parameter1 = 0xFFFF;
    uint16_t Parameter2 = 0xFFFF;
    uint32_t StartedOn = 0;
    uint32_t EndedOn = 0;
    double Value = 0;
    double ExtraData1 = std::numeric_limits<double>::quiet_NaN();  // NaN = none
    double ExtraData2 = std::numeric_limits<double>::quiet_NaN();
    int32_t SessionID = 0;
    uint32_t CreatedOn = 0;
    uint32_t UpdatedOn = 0;
};

// A new row from every field but SampleID; its SampleID. A value that is not a
// finite number (or infinite extra data) is refused and nothing is written.
int64_t InsertIndicatorSample(cMonitoringDB& db, int32_t localDBID, const sIndicatorSampleRow& sample);
// Sets EndedOn, Value and UpdatedOn of the row; the changed rows.
int UpdateIndicatorSample(cMonitoringDB& db, int64_t sampleID, uint32_t endedOn, double value,
                          uint32_t updatedOn);
// The newest row of each indicator and parameter pair of the arm.
std::vector<sIndicatorSampleRow> ReadInitialIndicatorValues(cMonitoringDB& db, int32_t armID);

struct sCandidateSampleRow {
    int64_t SampleID = 0;
    double Value = 0;
    uint32_t StartedOn = 0;
    uint32_t EndedOn = 0;
};
// A row of the arm's indicator and parameter pair that started or ended at `from` or later.
std::optional<sCandidateSampleRow> FindCandidateSample(cMonitoringDB& db, int32_t armID, uint32_t indicatorID,
                                                       uint16_t parameter1, uint16_t parameter2,
                                                       uint32_t from);
