#pragma once
// The rules of monitoring as self-monitoring keeps them in memory: the indicator
// definitions, the active thresholds with their evaluation state, and the last
// alert of each threshold.

#include <cstdint>
#include <string>

#include "foundation/system_time.h"
#include "monitoring/statements/alert_statements.h"
#include "monitoring/statements/sample_statements.h"
#include "platform/clock.h"

enum eIndicatorType : int32_t {
    INDICATOR_TYPE_COUNTER = 1,
    INDICATOR_TYPE_TIME_COUNTER = 2,
    INDICATOR_TYPE_EVENT = 3,
};

struct sSMARTIndicatorDefinition {
    std::string ShortName;
    int32_t LocalDBSamplingPeriod = 0;  // seconds
    bool Enabled = false;
    int32_t Type = 0;  // eIndicatorType
    uint32_t MinRequiredFWVersion = 0;
    uint32_t MinRequiredKeltVersion = 0;
    bool Parameter1Required = false;
    bool Parameter2Required = false;
};

sSMARTIndicatorDefinition MakeIndicatorDefinition(const sIndicatorDefinitionRow& row);

enum eAlertGenerationType : int32_t {
    ALERT_GENERATION_RANGE = 1,
    ALERT_GENERATION_VARIATION = 2,
    ALERT_GENERATION_BAND = 3,
};

enum eRangeComparisonType : int32_t {
    RANGE_NOT_SET = 1,
    RANGE_LESS = 2,
    RANGE_LESS_OR_EQUAL = 3,
    RANGE_GREATER = 4,
    RANGE_GREATER_OR_EQUAL = 5,
};

enum eThresholdAction : int32_t {
    THRESHOLD_ACTION_NOT_EVALUATED = 1,
    THRESHOLD_ACTION_ENGINEERING = 2,  // its alerts are validated automatically
};

struct sSMARTThreshold {
    int32_t ThresholdID = 0;
    int32_t Parameter1 = -1;  // -1 = any
    int32_t Parameter2 = -1;
    int32_t AlertGenerationType = 0;
    int32_t RangeComparisonType1 = 0;
    double RangeThresholdValue1 = 0;
    bool Rearm1Set = false;
    double RangeRearmValue1 = 0;
    bool Armed1 = true;
    int32_t RangeComparisonType2 = 0;
    double RangeThresholdValue2 = 0;
    bool Rearm2Set = false;
    double RangeRearmValue2 = 0;
    bool Armed2 = true;
    double fVariationValue = 0;
    int32_t VariationTimeRangeType = 0;  // 1 since the previous value, 2 seconds, 3 minutes, 4 days
    int32_t VariationTimeRangeSeconds = 0;
    bool CandidateValid = false;
    int64_t CandidateSampleID = 0;
    double CandidateValue = 0;
    uint32_t CandidateStartedOn = 0;
    uint32_t CandidateEndedOn = 0;
    uint32_t LastCandidateQuery = 0;  // Unix seconds; 0 = never
    int32_t Action = 0;
    int32_t Gravity = 0;
    int32_t TimeSinceNewAlert = 0;  // seconds
};

// The threshold of an SM_Threshold row, checked: a row that cannot be evaluated
// raises its reason ("Threshold %ld: ...").
sSMARTThreshold MakeThreshold(const sThresholdRow& row);

struct sSMARTAlert {
    int32_t IndicatorID = 0;
    int32_t ThresholdID = 0;
    int32_t Active = 0;  // 1 active, 2 validated; other values count as not active
    int32_t NbOccurrences = 0;
    int32_t AlertID = 0;
    platform::SystemTime UpdatedOn = kZeroSystemTime;
    platform::SystemTime CreatedOn = kZeroSystemTime;
};

inline constexpr int32_t kAlertActive = 1;
inline constexpr int32_t kAlertValidated = 2;

sSMARTAlert MakeAlert(const sAlertRow& row);
