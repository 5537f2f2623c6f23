// Indicator samples: the queue, the evaluation of each sample and the merge into
// the current value of its indicator and parameter pair.
#include <cmath>
#include <thread>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/system_time.h"
#include "monitoring/database/monitoring_guard.h"
#include "monitoring/engine/smart_thread.h"
#include "monitoring/statements/sample_statements.h"

namespace {

// Changes of a counter up to this size leave its stored value as it is.
constexpr double kValueTolerance = 0.001;
// 40 polls of 100 ms: a flush sleeps for at most 4 seconds while the queue empties.
constexpr int kFlushPolls = 40;
constexpr uint32_t kFlushPollMs = 100;

uint32_t UnixSeconds(const platform::SystemTime& time)
{
    uint32_t seconds = 0;
    SystemTimeToUnixTime(time, seconds);
    return seconds;
}

// A current value older than the sampling period (or one whose age cannot be
// told) gets a new database write.
bool IsPeriodOver(const platform::SystemTime& updatedOn, const platform::SystemTime& now, int32_t period)
{
    const double age = SystemTimeDiffSeconds(updatedOn, now);
    // Written as a negation because a comparison with NaN is false: an unknown age then counts as
    // over, which age > period would not do. With a period of 60, an age of exactly 60 is not over
    // yet.
    return !(age <= period);
}

}  // namespace

// Copies the definition out, so callers use it without holding the lock. ComputeSampleStack gets
// here with m_csSampleStack held, so code that holds m_csIndicatorDefinitions must not wait for
// the sample stack.
bool cSMARTThread::FindDefinition(uint32_t indicatorID, sSMARTIndicatorDefinition& definition)
{
    std::lock_guard lock(m_csIndicatorDefinitions);
    const auto found = m_IndicatorDefinitions.find(indicatorID);
    if (found == m_IndicatorDefinitions.end()) return false;
    definition = found->second;
    return true;
}

ResultCode cSMARTThread::PushIndicator(uint32_t indicatorID, double value, uint32_t kind, uint16_t parameter1,
                                       uint16_t parameter2)
{
    if (RefuseUnlessInitialized("cSMARTThread::PushIndicator")) return ORX_ERROR_NOT_INITIALIZED;
    // An increment of 0 changes nothing and is reported as success without looking up the
    // indicator.
    if (kind == kSampleKindAdd && value == 0) return 0;
    sSMARTIndicatorSample sample;
    sample.IndicatorID = indicatorID;
    sample.Value = value;
    sample.Kind = static_cast<int32_t>(kind);
    sample.Parameter1 = parameter1;
    sample.Parameter2 = parameter2;
    sample.StartedOn = Now();
    sample.EndedOn = Now();
    return PushIndicator(sample);
}

// Only queues the sample: 0 means accepted, not stored. Evaluation and database writes follow in
// ComputeSampleStack, so their failures do not reach this caller. An unknown indicator, a disabled
// one and a missing parameter are refused here with different codes, before they take up room in
// the queue.
ResultCode cSMARTThread::PushIndicator(const sSMARTIndicatorSample& sample)
{
    static constexpr const char* kMethod = "cSMARTThread::PushIndicator";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod) || RefuseUnlessArmSelected(kMethod))
            return ORX_ERROR_NOT_INITIALIZED;
        if (m_iEnvironmentID == 0) {
            if (IsLoggingLevelAtLeast10()) LogError("%s - Environment is not selected", kMethod);
            return ORX_ERROR_NOT_INITIALIZED;
        }
        if (RefuseUnlessSession(kMethod)) return ORX_ERROR_NOT_INITIALIZED;
        if (!IsStorableSample(sample)) {
            LogError("Indicator %lu - Sample refused: its value or its dates can not be stored",
                     sample.IndicatorID);
            return ORX_ERROR_BAD_ARGUMENT;
        }
        sSMARTIndicatorDefinition definition;
        if (!FindDefinition(sample.IndicatorID, definition)) return ORX_ERROR_NOT_FOUND;
        if (!definition.Enabled) return ORX_ERROR_INTERNAL;
        if (definition.Parameter1Required && sample.Parameter1 == kNoParameter) {
            if (IsLoggingLevelAtLeast40())
                LogError("Indicator %lu - Parameter1 is required!", sample.IndicatorID);
            return ORX_ERROR_BAD_ARGUMENT;
        }
        if (definition.Parameter2Required && sample.Parameter2 == kNoParameter) {
            if (IsLoggingLevelAtLeast40())
                LogError("Indicator %lu - Parameter2 is required!", sample.IndicatorID);
            return ORX_ERROR_BAD_ARGUMENT;
        }
        // The limit is copied in a scope of its own, so the settings lock is released before the
        // stack lock is taken and the two are not held together here.
        uint32_t limit = 0;
        {
            std::lock_guard lock(m_Settings.Lock());
            limit = m_Settings.m_SMART.dwSampleStackSize;
        }
        std::lock_guard lock(m_csSampleStack);
        // A limit of 0 means no limit. Size check and push share one lock, so parallel callers can
        // not exceed the limit together; with a limit of 100, the sample that finds 100 queued is
        // refused.
        if (limit != 0 && m_SampleStack.size() >= limit) return ORX_ERROR_TOO_MANY_ELEMENTS;
        m_SampleStack.push_back(sample);
        return 0;
    });
}

// Waits while ComputeSampleStack is working, since that holds the same lock from taking a sample
// to merging it. A count of 0 therefore means that the last sample taken has been dealt with as
// well.
uint32_t cSMARTThread::GetSampleStackCount()
{
    std::lock_guard lock(m_csSampleStack);
    return static_cast<uint32_t>(m_SampleStack.size());
}

// Handles the oldest sample, or with drainAll one after the other until the queue is empty. An
// empty queue is reported as ORX_ERROR_NO_MORE_ELEMENT, which is thus also the normal end of a
// full drain; 0 is returned only after a single sample.
ResultCode cSMARTThread::ComputeSampleStack(bool drainAll)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cSMARTThread::ComputeSampleStack", result, kMonitoringGuard, [&]() -> ResultCode {
        // The lock stays held through the merge, and UpdateIndicatorSample takes it again on the
        // same thread, so m_csSampleStack has to be a recursive lock.
        std::lock_guard lock(m_csSampleStack);
        do {
            if (m_SampleStack.empty()) return ORX_ERROR_NO_MORE_ELEMENT;
            sSMARTIndicatorSample sample = m_SampleStack.front();
            m_SampleStack.pop_front();
            DetectMotherboardReset(sample);
            // The plain merge is only for samples that EvaluateSample answers with false; after
            // true, nothing more is done with the sample here. It has already left the queue, so a
            // failed merge is not tried again.
            if (!EvaluateSample(sample)) {
                if (const ResultCode r = UpdateIndicatorSample(sample, false, false); r != 0)
                    RaiseErrorCode(result, r, "UpdateIndicatorSample -> 0x%lx (%s)", r, GetErrorText(r));
            }
        } while (drainAll);
        return 0;
    });
}

void cSMARTThread::StoreCurrentValue(const sSMARTIndicatorSample& record, double unstoredIncrement)
{
    m_CurrentValues[CurrentValueKey(record)] = sSMARTCurrentValue{record, unstoredIncrement};
}

// Merges a sample into the current value of its key and decides whether the database is written
// now or later. The sample is changed on the way: an increment is replaced by the resulting total,
// and SampleID is set when a row was written for it.
ResultCode cSMARTThread::UpdateIndicatorSample(sSMARTIndicatorSample& sample, bool forceNewRow,
                                               bool fromArmMemory)
{
    static constexpr const char* kMethod = "cSMARTThread::UpdateIndicatorSample";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod) || RefuseUnlessSession(kMethod))
            return ORX_ERROR_NOT_INITIALIZED;
        const platform::SystemTime now = Now();
        sSMARTIndicatorDefinition definition;
        if (!FindDefinition(sample.IndicatorID, definition)) return ORX_ERROR_NOT_FOUND;
        if (!definition.Enabled) return ORX_ERROR_INTERNAL;
        if (fromArmMemory && definition.Type == INDICATOR_TYPE_EVENT) return ORX_ERROR_INTERNAL;
        const int32_t period = definition.LocalDBSamplingPeriod;

        // A new row for the sample, the current value from now on.
        const auto startRow = [&](double unstoredIncrement) {
            // The row holds a total, so its kind becomes "replace" even if the sample was an
            // increment. For the first sample of a key the increment itself is the starting value:
            // adding 5 to nothing stores 5.
            sSMARTIndicatorSample row = sample;
            row.Kind = kSampleKindReplace;
            row.Synced = false;
            row.SampleID = 0;
            row.UpdatedOn = now;
            row.CreatedOn = now;
            // Stored before the insert, so the current value is in place even if the database
            // refuses the row. The second store below adds the SampleID and the Synced flag that
            // only a successful insert provides.
            StoreCurrentValue(row, unstoredIncrement);
            if (InsertIndicatorSampleToDB(row) == 0) {
                row.Synced = true;
                StoreCurrentValue(row, unstoredIncrement);
                sample.SampleID = row.SampleID;
            }
        };

        std::lock_guard lock(m_csSampleStack);
        const auto found = m_CurrentValues.find(CurrentValueKey(sample));
        if (found == m_CurrentValues.end()) {
            startRow(0);
            return 0;
        }
        sSMARTIndicatorSample current = found->second.Record;
        double unstored = 0;
        bool changed = true;
        // Any other kind replaces the value: it counts as a change even when the value is the
        // same, and it drops the increments saved up so far.
        if (sample.Kind == kSampleKindAdd) {
            // Increments too small to change the value add up until they do.
            const double increment = found->second.dUnstoredIncrement + sample.Value;
            // With a current value of 10, an increment of 0.0006 is only remembered; a second one
            // makes 0.0012, which is above the tolerance, and the value becomes 10.0012.
            changed = std::fabs(increment) > kValueTolerance;
            if (changed)
                sample.Value = current.Value + increment;
            else
                unstored = increment;
        }
        // A period of 0 writes every sample through to the database. Otherwise changes gather in
        // memory until the period is over or the caller forces a row.
        const bool writeNow = period == 0 || forceNewRow || IsPeriodOver(current.UpdatedOn, now, period);
        // This changes the local copy only; the flag in the map stays as it is unless a branch
        // below stores the copy.
        current.Synced = false;
        if (changed && writeNow) {
            // The old row is closed where the new sample starts, with the value it had until then,
            // including changes kept only in memory so far. With a period of 60, a value of 10
            // last updated 75 seconds ago and an increment of 2, the old row ends with 10 and a
            // new row starts with 12.
            current.EndedOn = sample.StartedOn;
            current.UpdatedOn = now;
            UpdateIndicatorSampleToDB(current);
            startRow(0);
        } else if (changed) {
            // Kept in memory with Synced false, so that a flush finds it. UpdatedOn is
            // deliberately left alone: if it moved with each sample, a steady stream of them would
            // keep the period from ever running out.
            current.Value = sample.Value;
            current.EndedOn = sample.EndedOn;
            StoreCurrentValue(current, 0);
        } else if (writeNow) {
            // Reached only with an increment that is still too small: the existing row is extended
            // in time, its value stays, and the remainder is carried on.
            current.EndedOn = sample.EndedOn;
            current.UpdatedOn = now;
            StoreCurrentValue(current, unstored);
            if (UpdateIndicatorSampleToDB(current) == 0) {
                current.Synced = true;
                sample.SampleID = current.SampleID;
                StoreCurrentValue(current, unstored);
            }
        } else {
            // Only the remainder is saved. The record itself, with its EndedOn and Synced flag, is
            // not touched, so it still matches what the database holds if it did before.
            found->second.dUnstoredIncrement = unstored;
        }
        return 0;
    });
}

// Puts the new row's id into record.SampleID, which later updates need to find the row. Setting
// Synced is left to the caller, who has to store the record again for both to last.
ResultCode cSMARTThread::InsertIndicatorSampleToDB(sSMARTIndicatorSample& record)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cSMARTThread::InsertIndicatorSampleToDB", result, kMonitoringGuard,
                        [&]() -> ResultCode {
                            sIndicatorSampleRow row;
                            row.ArmID = SelectedArmID();
                            row.IndicatorID = record.IndicatorID;
                            row.Parameter1 = record.Parameter1;
                            row.Parameter2 = record.Parameter2;
                            row.StartedOn = UnixSeconds(record.StartedOn);
                            row.EndedOn = UnixSeconds(record.EndedOn);
                            row.Value = record.Value;
                            row.ExtraData1 = record.ExtraData1;
                            row.ExtraData2 = record.ExtraData2;
                            row.SessionID = m_iSessionID;
                            row.CreatedOn = UnixSeconds(record.CreatedOn);
                            row.UpdatedOn = UnixSeconds(record.UpdatedOn);
                            record.SampleID = InsertIndicatorSample(DB(), m_iLocalDBID, row);
                            if (IsLoggingLevelAtLeast40())
                                LogTrace("New RowId=%lld", static_cast<long long>(record.SampleID));
                            m_bSamplesChanged = true;
                            return 0;
                        });
}

// Writes just the end, the value and the update time of the row named by SampleID; the start,
// parameters and extra data keep what the insert gave them. The record is const, so a caller that
// tracks Synced sets it after a result of 0.
ResultCode cSMARTThread::UpdateIndicatorSampleToDB(const sSMARTIndicatorSample& record)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cSMARTThread::UpdateIndicatorSampleToDB", result, kMonitoringGuard,
                        [&]() -> ResultCode {
                            ::UpdateIndicatorSample(DB(), record.SampleID, UnixSeconds(record.EndedOn),
                                                    record.Value, UnixSeconds(record.UpdatedOn));
                            m_bSamplesChanged = true;
                            return 0;
                        });
}

ResultCode cSMARTThread::FlushIndicatorSamplesToDB()
{
    static constexpr const char* kMethod = "cSMARTThread::FlushIndicatorSamplesToDB";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod)) return ORX_ERROR_NOT_INITIALIZED;
        if (IsLoggingLevelAtLeast10()) LogTrace("%s...", kMethod);
        // Without the loop thread, or on it (a re-selection of the arm), nobody
        // else evaluates the queued samples.
        if (!m_bLoopThread || std::this_thread::get_id() == m_hThread.get_id()) ComputeSampleStack(true);
        // The stack lock must not be held while sleeping, because the loop thread needs it to work
        // the queue off.
        uint32_t count = GetSampleStackCount();
        for (int poll = 0; poll < kFlushPolls && count != 0; ++poll) {
            LogTrace("Stack contains %lu entries, waiting...", count);
            m_Clock.Sleep(kFlushPollMs);
            count = GetSampleStackCount();
        }
        // From here on the lock is kept, so no sample can be queued or merged while the current
        // values are written. The queue is looked at again because samples may have arrived since
        // the last count.
        std::lock_guard lock(m_csSampleStack);
        if (!m_SampleStack.empty()) {
            LogError("Stack still contains %lu items, they'll be lost...",
                     static_cast<uint32_t>(m_SampleStack.size()));
            m_SampleStack.clear();
        } else {
            LogTrace("Stack is empty");
        }
        // Brings the rows up to date with changes that were waiting for their period to end. The
        // result of each update is not looked at, so one failure does not stop the rest.
        // Increments below the tolerance are not part of the record and stay in memory.
        for (const auto& [key, current] : m_CurrentValues) {
            const sSMARTIndicatorSample& record = current.Record;
            if (!record.Synced) {
                UpdateIndicatorSampleToDB(record);
            } else if (IsLoggingLevelAtLeast10()) {
                LogTrace("%lu-%u-%u is already synced with DB. continue", record.IndicatorID,
                         record.Parameter1, record.Parameter2);
            }
        }
        return 0;
    });
}

// Returns a copy of the value in memory, which may be newer than its database row. Increments
// still below the tolerance are not included: after 10 and an increment of 0.0006 it still gives
// 10. Without a current value for the key it returns false and leaves the output as it was.
bool cSMARTThread::GetCurrentValue(uint32_t indicatorID, uint16_t parameter1, uint16_t parameter2,
                                   sSMARTIndicatorSample& value)
{
    std::lock_guard lock(m_csSampleStack);
    const auto found = m_CurrentValues.find(CurrentValueKey(indicatorID, parameter1, parameter2));
    if (found == m_CurrentValues.end()) return false;
    value = found->second.Record;
    return true;
}
