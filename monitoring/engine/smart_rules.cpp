/*
 * Turns database rows into the in-memory definitions, thresholds and alerts of the monitoring
 * engine. Definitions and alerts are converted without a check of their own, while MakeThreshold
 * first copies its row and then checks the copy according to its alert type, raising an error that
 * names the threshold at the first broken rule. CheckLimits holds the rules that range and band
 * thresholds share, and the switch in MakeThreshold adds the direction each limit must have.
 * Nothing is kept between calls.
 */
#include "monitoring/engine/smart_rules.h"

#include "foundation/error_raising.h"
#include "foundation/text/version_text.h"
#include "monitoring/engine/smart_time.h"

namespace {

bool IsLess(int32_t type)
{
    return type == RANGE_LESS || type == RANGE_LESS_OR_EQUAL;
}
bool IsGreater(int32_t type)
{
    return type == RANGE_GREATER || type == RANGE_GREATER_OR_EQUAL;
}

// RANGE_NOT_SET passes, so a caller has to deal with an unset limit itself; 0, the default of the
// type fields, is refused. The two bounds rely on the enum values running without a gap.
void CheckLimitType(int32_t id, int32_t type)
{
    if (type < RANGE_NOT_SET || type > RANGE_GREATER_OR_EQUAL)
        RaiseError("Threshold %ld: Invalid limit type %ld", id, type);
}

// A rearm value stands on the far side of its limit: above a "<" limit, below a ">" one.
void CheckRearm(int32_t id, int32_t type, double limit, double rearm)
{
    // Equal values pass in both directions: a limit of < 10 takes a rearm value of 10 or 12 but
    // not 8, and a limit of > 90 takes 90 or 85 but not 95.
    if (IsLess(type) && limit > rearm)
        RaiseError("Threshold %ld: rearm value must be greater than threshold value", id);
    if (IsGreater(type) && rearm > limit)
        RaiseError("Threshold %ld: rearm value must be lower than threshold value", id);
}

// The first limit must be set and the second is optional here. Which way each limit has to point
// depends on the alert type and is left to MakeThreshold.
void CheckLimits(const sSMARTThreshold& t)
{
    const int32_t id = t.ThresholdID;
    if (t.RangeComparisonType1 == RANGE_NOT_SET) RaiseError("Threshold %ld: First limit must be set", id);
    CheckLimitType(id, t.RangeComparisonType1);
    if (t.Rearm1Set) CheckRearm(id, t.RangeComparisonType1, t.RangeThresholdValue1, t.RangeRearmValue1);
    if (t.RangeComparisonType2 == RANGE_NOT_SET) return;
    CheckLimitType(id, t.RangeComparisonType2);
    if (t.Rearm1Set && t.Rearm2Set) {
        CheckRearm(id, t.RangeComparisonType2, t.RangeThresholdValue2, t.RangeRearmValue2);
        // Rearm values must ascend like the limits: for < 10 and > 90, the pair 20 and 80 passes,
        // while 50 and 50 is refused.
        if (t.RangeRearmValue1 >= t.RangeRearmValue2)
            RaiseError("Threshold %ld: First rearm value must be lower than second one", id);
    }
    if (t.RangeThresholdValue1 >= t.RangeThresholdValue2)
        RaiseError("Threshold %ld: First limit must be lower than second one", id);
}

}  // namespace

sSMARTIndicatorDefinition MakeIndicatorDefinition(const sIndicatorDefinitionRow& row)
{
    sSMARTIndicatorDefinition definition;
    definition.ShortName = row.ShortName;
    definition.LocalDBSamplingPeriod = row.LocalDBSamplingPeriod;
    definition.Enabled = row.Enabled;
    definition.Type = row.Type;
    definition.MinRequiredFWVersion = VersionTextToPacked(row.MinRequiredFWVersion);
    definition.MinRequiredKeltVersion = VersionTextToPacked(row.MinRequiredKeltVersion);
    definition.Parameter1Required = row.Parameter1Required;
    definition.Parameter2Required = row.Parameter2Required;
    return definition;
}

sSMARTThreshold MakeThreshold(const sThresholdRow& row)
{
    sSMARTThreshold t;
    t.ThresholdID = row.ThresholdID;
    t.Parameter1 = row.Parameter1;
    t.Parameter2 = row.Parameter2;
    t.AlertGenerationType = row.AlertGenerationType;
    t.RangeComparisonType1 = row.RangeComparisonType1;
    t.RangeThresholdValue1 = row.RangeThresholdValue1;
    // The flag tells a missing rearm value from a stored 0, because both leave RangeRearmValue1 at
    // 0.
    t.Rearm1Set = row.RangeRearmValue1.has_value();
    t.RangeRearmValue1 = row.RangeRearmValue1.value_or(0);
    t.RangeComparisonType2 = row.RangeComparisonType2;
    t.RangeThresholdValue2 = row.RangeThresholdValue2;
    t.Rearm2Set = row.RangeRearmValue2.has_value();
    t.RangeRearmValue2 = row.RangeRearmValue2.value_or(0);
    t.fVariationValue = row.VariationValue;
    t.VariationTimeRangeType = row.VariationTimeRangeType;
    t.Action = row.Action;
    t.Gravity = row.Gravity;
    t.TimeSinceNewAlert = row.TimeSinceNewAlert;

    const int32_t id = t.ThresholdID;
    switch (t.AlertGenerationType) {
        case ALERT_GENERATION_RANGE:
            CheckLimits(t);
            // Two range limits point outwards, such as < 10 with > 90. A single limit may point
            // either way.
            if (t.RangeComparisonType2 != RANGE_NOT_SET) {
                if (!IsLess(t.RangeComparisonType1))
                    RaiseError("Threshold %ld: First limit must be of type < or <=", id);
                if (!IsGreater(t.RangeComparisonType2))
                    RaiseError("Threshold %ld: Second limit must be of type > or >=", id);
            }
            break;
        case ALERT_GENERATION_VARIATION:
            // This also refuses zero and negative variations.
            if (t.fVariationValue < 0.001)
                RaiseError("Threshold %ld: Invalid item.fVariationValue %lf", id, t.fVariationValue);
            // The indicator type is in the row but not in the threshold, so this rule has to be
            // checked before the row is gone.
            if (row.IndicatorType != INDICATOR_TYPE_COUNTER &&
                row.IndicatorType != INDICATOR_TYPE_TIME_COUNTER)
                RaiseError("Threshold %ld: A variation can only be detected on counters and time counters",
                           id);
            // The unit is resolved to seconds once, here: 3 minutes become 180 and 2 days become
            // 172800. Type 1 compares with the previous value and has no time window, so the range
            // of the row is ignored.
            switch (t.VariationTimeRangeType) {
                case 1:
                    t.VariationTimeRangeSeconds = 0;
                    break;
                case 2:
                    t.VariationTimeRangeSeconds = row.VariationTimeRange;
                    break;
                case 3:
                    t.VariationTimeRangeSeconds = row.VariationTimeRange * 60;
                    break;
                case 4:
                    t.VariationTimeRangeSeconds = row.VariationTimeRange * 86400;
                    break;
                default:
                    RaiseError("Threshold %ld: Invalid VariationTimeRangeType %lu", id,
                               static_cast<uint32_t>(t.VariationTimeRangeType));
            }
            break;
        case ALERT_GENERATION_BAND:
            CheckLimits(t);
            // CheckLimits accepts a lone first limit, but a band needs both ends, and they point
            // inwards, such as > 10 with < 90.
            if (t.RangeComparisonType2 == RANGE_NOT_SET)
                RaiseError("Threshold %ld: Second limit must be set", id);
            if (!IsGreater(t.RangeComparisonType1))
                RaiseError("Threshold %ld: First limit must be of type > or >=", id);
            if (!IsLess(t.RangeComparisonType2))
                RaiseError("Threshold %ld: Second limit must be of type < or <=", id);
            break;
        default:
            RaiseError("Threshold %ld: Invalid AlertGenerationType %lu", id,
                       static_cast<uint32_t>(t.AlertGenerationType));
    }
    return t;
}

sSMARTAlert MakeAlert(const sAlertRow& row)
{
    sSMARTAlert alert;
    alert.IndicatorID = row.IndicatorID;
    alert.ThresholdID = row.ThresholdID;
    alert.Active = row.Active;
    alert.NbOccurrences = row.NbOccurrences;
    alert.AlertID = row.AlertID;
    ParseSmartDateTime(row.CreatedOn, alert.CreatedOn);
    ParseSmartDateTime(row.UpdatedOn, alert.UpdatedOn);
    return alert;
}
