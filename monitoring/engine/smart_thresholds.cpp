// Indicator definitions and thresholds: loading them, evaluating each sample
// against its thresholds, and the smallest limit the arm's boards are set to.
#include <algorithm>
#include <cmath>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/system_time.h"
#include "monitoring/database/monitoring_guard.h"
#include "monitoring/engine/smart_thread.h"
#include "monitoring/statements/alert_statements.h"
#include "monitoring/statements/sample_statements.h"

namespace {

// Prefix for the trace lines of EvaluateVariation, which so appear under the public method that
// works through the sample stack.
constexpr const char* kEvaluation = "cSMARTThread::ComputeSampleStack";

const char* ComparisonText(int32_t type)
{
    switch (type) {
        case RANGE_LESS:
            return "<";
        case RANGE_LESS_OR_EQUAL:
            return "<=";
        case RANGE_GREATER:
            return ">";
        case RANGE_GREATER_OR_EQUAL:
            return ">=";
        default:
            return "?";
    }
}

// Whether `value` lies beyond a limit of `type`; a type that is not a comparison
// never does.
bool IsBeyond(int32_t type, double value, double limit)
{
    // The type names the side that raises an alert: with limit 90, RANGE_GREATER is silent at 90
    // and reached at 90.1, while RANGE_GREATER_OR_EQUAL is already reached at 90.
    switch (type) {
        case RANGE_LESS:
            return value < limit;
        case RANGE_LESS_OR_EQUAL:
            return value <= limit;
        case RANGE_GREATER:
            return value > limit;
        case RANGE_GREATER_OR_EQUAL:
            return value >= limit;
        default:
            return false;
    }
}

// Whether `value` came back over the rearm value of a limit of `type`.
bool IsRearmed(int32_t type, double value, double rearm)
{
    // Strict on both sides, so a value equal to the rearm value keeps the limit waiting. For a
    // limit > 90 with rearm 80, 80 changes nothing and 79.9 rearms; a value swinging between 85
    // and 95 therefore alerts once, not on each swing.
    if (type == RANGE_LESS || type == RANGE_LESS_OR_EQUAL) return value > rearm;
    if (type == RANGE_GREATER || type == RANGE_GREATER_OR_EQUAL) return value < rearm;
    return false;
}

bool IsComparison(int32_t type)
{
    // RANGE_NOT_SET passes too, so an unused limit is not logged as unsupported. The test depends
    // on the order of the enumerators.
    return type >= RANGE_NOT_SET && type <= RANGE_GREATER_OR_EQUAL;
}

void LogRearmed(int32_t id, int32_t type, double value, double rearm)
{
    // The sign printed is that of the rearm test, the reverse of the limit's own comparison. It is
    // right only for types that IsRearmed accepted, so call this after that test.
    LogTrace("Threshold %ld rearmed: %lf %s %lf", id, value, type <= RANGE_LESS_OR_EQUAL ? ">" : "<", rearm);
}

void LogUnsupported(int32_t id, int32_t type)
{
    LogError("Threshold %ld: Unsupported range comparison type %lu", id, static_cast<uint32_t>(type));
}

}  // namespace

ResultCode cSMARTThread::GetIndicatorDefinitions()
{
    static constexpr const char* kMethod = "cSMARTThread::GetIndicatorDefinitions";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (IsLoggingLevelAtLeast10()) LogTrace("%s ...", kMethod);
        // Held from the clearing to the last row, so that a thread taking this lock cannot find a
        // half-filled map. If an IndicatorID repeats, its last row wins; if the read fails, the
        // previous definitions are already gone.
        std::lock_guard lock(m_csIndicatorDefinitions);
        m_IndicatorDefinitions.clear();
        for (const sIndicatorDefinitionRow& row : ReadIndicatorDefinitions(DB()))
            m_IndicatorDefinitions[static_cast<uint32_t>(row.IndicatorID)] = MakeIndicatorDefinition(row);
        if (IsLoggingLevelAtLeast40())
            LogTrace("%ld indicator definitions loaded.", static_cast<long>(m_IndicatorDefinitions.size()));
        return 0;
    });
}

ResultCode cSMARTThread::GetThresholds()
{
    static constexpr const char* kMethod = "cSMARTThread::GetThresholds";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (IsLoggingLevelAtLeast10()) LogTrace("%s ...", kMethod);
        // Sample stack before thresholds, the order the class prescribes. Both are needed because
        // the entries carry evaluation state (armed flags, the cached candidate) besides their
        // settings. A reload drops that state, and each threshold restarts as MakeThreshold builds
        // it.
        std::lock_guard stackLock(m_csSampleStack);
        std::lock_guard lock(m_csThresholds);
        m_Thresholds.clear();
        for (const sThresholdRow& row : ReadActiveThresholds(DB())) {
            // A row that cannot be evaluated is reported here, once, and left out.
            bool noResult = false;
            // A guard of its own confines a raised error to its row: if the second of three rows
            // is refused, the first and third are still loaded and the method still returns 0.
            KELT_GUARDED(kMethod, noResult, sGuardPolicy{.bRaisedOnly = true}, [&] {
                m_Thresholds.emplace(static_cast<uint32_t>(row.IndicatorID), MakeThreshold(row));
            });
        }
        if (IsLoggingLevelAtLeast40())
            LogTrace("%ld active thresholds loaded.", static_cast<long>(m_Thresholds.size()));
        return 0;
    });
}

ResultCode cSMARTThread::GetThresholdByID(int32_t thresholdID, sSMARTThreshold& threshold)
{
    std::lock_guard lock(m_csThresholds);
    // The map is keyed by indicator, so finding an id takes a walk over the entries. The caller
    // gets a copy that later evaluations do not change; when nothing matches, its argument is left
    // as it was.
    const auto found = std::find_if(m_Thresholds.begin(), m_Thresholds.end(), [&](const auto& entry) {
        return entry.second.ThresholdID == thresholdID;
    });
    if (found == m_Thresholds.end()) return ORX_ERROR_NOT_FOUND;
    threshold = found->second;
    return 0;
}

// Scans the indicator's thresholds in two groups, those for the given parameter1 and those with
// Parameter1 -1, and answers from the first group if it has an entry. The second parameter plays
// no part. `value` is written only when the result is 0.
ResultCode cSMARTThread::GetMinThresholdValue(uint32_t indicatorID, int32_t parameter1, int32_t,
                                              double& value)
{
    if (RefuseUnlessInitialized("cSMARTThread::GetMinThresholdValue")) return ORX_ERROR_NOT_INITIALIZED;
    struct sGroup {
        bool seen = false;
        double minimum = 0;  // 0 counts as unset
    };
    sGroup generic;
    sGroup specific;
    std::lock_guard lock(m_csThresholds);
    const auto [first, last] = m_Thresholds.equal_range(indicatorID);
    for (auto it = first; it != last; ++it) {
        const sSMARTThreshold& t = it->second;
        sGroup* group = t.Parameter1 == -1 ? &generic : t.Parameter1 == parameter1 ? &specific : nullptr;
        if (group == nullptr) continue;
        group->seen = true;
        for (const auto& [type, limit] : {std::pair{t.RangeComparisonType1, t.RangeThresholdValue1},
                                          std::pair{t.RangeComparisonType2, t.RangeThresholdValue2}}) {
            // Both limits of a threshold compete, whatever their direction: limits 80 and 70 give
            // 70.
            if (type != RANGE_NOT_SET && (group->minimum == 0 || limit < group->minimum))
                group->minimum = limit;
        }
    }
    // A specific threshold replaces the generic ones even when its limit is higher: generic 50 and
    // specific 70 give 70.
    if (specific.seen) {
        value = specific.minimum;
        return 0;
    }
    if (generic.seen) {
        value = generic.minimum;
        return 0;
    }
    return ORX_ERROR_NOT_FOUND;
}

// Works out the value the indicator will have once the sample is merged, then runs each matching
// threshold's evaluator on it. It reads m_CurrentValues without locking, so the caller must hold
// m_csSampleStack; the thresholds lock is then taken second, as the lock order demands.
bool cSMARTThread::EvaluateSample(sSMARTIndicatorSample& sample)
{
    double value = sample.Value;
    double previous = 0;
    if (const auto found = m_CurrentValues.find(CurrentValueKey(sample)); found != m_CurrentValues.end()) {
        previous = found->second.Record.Value;
        // Increments too small to be stored yet count here: a current value of 100 with 0.4
        // unstored and an added 0.2 is evaluated as 100.6, while `previous` stays 100. Without a
        // current value the sample's own value is used and `previous` is 0.
        if (sample.Kind == kSampleKindAdd) value = previous + found->second.dUnstoredIncrement + sample.Value;
    }
    bool stored = false;
    std::lock_guard lock(m_csThresholds);
    const auto [first, last] = m_Thresholds.equal_range(sample.IndicatorID);
    for (auto it = first; it != last; ++it) {
        sSMARTThreshold& t = it->second;
        if (t.Action == THRESHOLD_ACTION_NOT_EVALUATED) continue;
        // -1 in a threshold matches any parameter; otherwise both parameters must agree.
        if (t.Parameter1 != -1 && t.Parameter1 != sample.Parameter1) continue;
        if (t.Parameter2 != -1 && t.Parameter2 != sample.Parameter2) continue;
        bool raise = false;
        switch (t.AlertGenerationType) {
            case ALERT_GENERATION_RANGE:
                raise = EvaluateRange(t, value);
                break;
            case ALERT_GENERATION_BAND:
                raise = EvaluateBand(t, value);
                break;
            case ALERT_GENERATION_VARIATION:
                raise = EvaluateVariation(t, sample, value, previous);
                break;
            default:
                RaiseError("Invalid AlertGenerationType %lu", static_cast<uint32_t>(t.AlertGenerationType));
        }
        // The loop goes on after an alert, so one sample can raise several; they share the
        // `stored` flag that is returned.
        if (raise) CreateAlert(sample, t, stored);
    }
    return stored;
}

// Either limit is enough to raise. A limit without a rearm value stays armed and alerts on each
// sample beyond it; one with a rearm value goes silent until the value comes back over it.
bool cSMARTThread::EvaluateRange(sSMARTThreshold& t, double value)
{
    struct sLimit {
        int32_t type;
        double limit;
        bool rearmSet;
        double rearm;
        // A reference into the threshold itself, so that disarming lasts beyond this call.
        bool& armed;
    };
    sLimit limits[] = {
        {t.RangeComparisonType1, t.RangeThresholdValue1, t.Rearm1Set, t.RangeRearmValue1, t.Armed1},
        {t.RangeComparisonType2, t.RangeThresholdValue2, t.Rearm2Set, t.RangeRearmValue2, t.Armed2}};
    bool flagged = false;
    for (sLimit& limit : limits) {
        if (!IsComparison(limit.type)) LogUnsupported(t.ThresholdID, limit.type);
        if (limit.armed) {
            if (IsBeyond(limit.type, value, limit.limit)) {
                LogTrace("Threshold %ld: Outside range: %lf %s %lf", t.ThresholdID, value,
                         ComparisonText(limit.type), limit.limit);
                flagged = true;
            }
            // Once an alert is flagged, every limit with a rearm value waits for it.
            if (flagged && limit.rearmSet) limit.armed = false;
        } else if (IsRearmed(limit.type, value, limit.rearm)) {
            LogRearmed(t.ThresholdID, limit.type, value, limit.rearm);
            limit.armed = true;
        }
    }
    return flagged;
}

// Raises only when both limits are reached at once: > 10 and < 20 alert for 15, not for 25. An
// unset limit is never reached, so such a threshold stays silent. Armed1 alone holds the state for
// the pair.
bool cSMARTThread::EvaluateBand(sSMARTThreshold& t, double value)
{
    const std::pair<int32_t, double> limits[] = {{t.RangeComparisonType1, t.RangeThresholdValue1},
                                                 {t.RangeComparisonType2, t.RangeThresholdValue2}};
    if (t.Armed1) {
        bool both = true;
        for (long index = 0; index < 2; ++index) {
            const auto [type, limit] = limits[index];
            if (!IsComparison(type) && IsLoggingLevelAtLeast40()) LogUnsupported(t.ThresholdID, type);
            if (IsBeyond(type, value, limit)) {
                if (type == RANGE_GREATER)
                    LogTrace("Threshold %ld:Limit %ld reached: %lf > %lf", t.ThresholdID, index, value,
                             limit);
                else
                    LogTrace("Threshold %ld: Limit %ld reached: %lf %s %lf", t.ThresholdID, index, value,
                             ComparisonText(type), limit);
            } else {
                both = false;
            }
        }
        if (!both) return false;
        if (t.Rearm1Set) t.Armed1 = false;
        return true;
    }
    const double rearms[] = {t.Rearm1Set ? t.RangeRearmValue1 : 0, t.Rearm2Set ? t.RangeRearmValue2 : 0};
    // Leaving the band on one side is enough. With > 10 rearmed at 8 and < 20 rearmed at 22, a
    // value of 9 keeps waiting, while 7 or 23 rearms the pair. The rearming sample raises nothing.
    for (std::size_t index = 0; index < 2; ++index) {
        const int32_t type = limits[index].first;
        if (!IsComparison(type)) LogUnsupported(t.ThresholdID, type);
        if (IsRearmed(type, value, rearms[index])) {
            LogRearmed(t.ThresholdID, type, value, rearms[index]);
            t.Armed1 = true;
            break;
        }
    }
    return false;
}

// Compares the new value with a reference: the previous value for time range type 1, otherwise an
// older sample from a time window, cached in the threshold. There is no arming here, so each
// sample that differs enough raises.
bool cSMARTThread::EvaluateVariation(sSMARTThreshold& t, const sSMARTIndicatorSample& sample, double value,
                                     double previous)
{
    // A variation of 0 switches the check off; without this line, each sample that has a reference
    // would pass the final test.
    if (t.fVariationValue == 0) return false;
    double change = value - previous;
    if (t.VariationTimeRangeType != 1) {
        uint32_t started = 0;
        SystemTimeToUnixTime(sample.StartedOn, started);
        // The window counts back from the sample's start, not from the clock: a start of 10000
        // with a range of 3600 gives 6400. A range reaching before 0 is cut there, as the unsigned
        // subtraction would wrap.
        const uint32_t from = started > static_cast<uint32_t>(t.VariationTimeRangeSeconds)
                                  ? started - static_cast<uint32_t>(t.VariationTimeRangeSeconds)
                                  : 0;
        const bool trace = IsLoggingLevelAtLeast40();
        if (t.CandidateValid) {
            if (trace)
                LogTrace("%s - Valid sample %lld avalaible in memory", kEvaluation,
                         static_cast<long long>(t.CandidateSampleID));
            // A stored sample covers a span of time, so one that began before the window still
            // counts if it ended inside it. The cached value remains the reference until both ends
            // fall out.
            if (t.CandidateStartedOn >= from || t.CandidateEndedOn >= from) {
                if (trace) LogTrace("%s - Stored sample is in range we are interested in", kEvaluation);
            } else {
                if (trace)
                    LogTrace("%s - Stored sample is no more in range we are interested in", kEvaluation);
                t.CandidateValid = false;
            }
        }
        if (!t.CandidateValid) {
            const uint32_t now = NowUnix();
            uint32_t spacing = 0;
            {
                // The settings lock is released before the database is queried.
                std::lock_guard lock(m_Settings.Lock());
                spacing = m_Settings.m_SMART.dwThresholdLookupPeriod;
            }
            // Limits how often a threshold searches the database; 0 means it has not searched yet.
            // With a spacing of 60, a sample 20 seconds after the last search is not compared at
            // all. If the clock was set back, the unsigned difference becomes huge and the search
            // goes ahead.
            if (t.LastCandidateQuery != 0 && now - t.LastCandidateQuery < spacing) {
                if (trace)
                    LogTrace("%s - Last db request too recent -> abort comparison (%lu)", kEvaluation,
                             now - t.LastCandidateQuery);
                return false;
            }
            // Noted before the search, so that one finding nothing also delays the next.
            t.LastCandidateQuery = now;
            const auto candidate = FindCandidateSample(DB(), SelectedArmID(), sample.IndicatorID,
                                                       sample.Parameter1, sample.Parameter2, from);
            if (!candidate) {
                if (trace) LogTrace("%s - No candidate found in DB", kEvaluation);
                return false;
            }
            if (trace)
                LogTrace("%s - Candidate sample %lld found in DB", kEvaluation,
                         static_cast<long long>(candidate->SampleID));
            t.CandidateValid = true;
            t.CandidateSampleID = candidate->SampleID;
            t.CandidateValue = candidate->Value;
            t.CandidateStartedOn = candidate->StartedOn;
            t.CandidateEndedOn = candidate->EndedOn;
        }
        change = value - t.CandidateValue;
    }
    const double magnitude = std::fabs(change);
    // Rises and falls count alike, and equality is enough: with a variation of 5, going from 20 to
    // 15 raises.
    if (magnitude < t.fVariationValue) return false;
    LogTrace("Threshold %ld: Variation detected: %lf >= %lf", t.ThresholdID, magnitude, t.fVariationValue);
    return true;
}
