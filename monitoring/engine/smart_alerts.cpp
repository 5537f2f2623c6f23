// Alerts: their creation when a sample passes a threshold, the validation of
// engineering alerts, and the state loaded when an arm is selected.
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/log/zenlog.h"
#include "foundation/system_time.h"
#include "monitoring/database/monitoring_guard.h"
#include "monitoring/engine/smart_thread.h"
#include "monitoring/engine/smart_time.h"
#include "monitoring/statements/alert_statements.h"
#include "monitoring/statements/sample_statements.h"

namespace {

constexpr int32_t kEventAlertRaised = 40;
constexpr int32_t kEntityAlert = 3;

}  // namespace

// Decides by the one entry m_Alerts keeps for each threshold. An active alert gets one more
// occurrence and the call returns ORX_ERROR_ALREADY_EXISTS; a recent alert that is no longer
// active blocks a new one with ORX_ERROR_NOTHING_TO_DO; otherwise a row is inserted. `stored`
// becomes true on that last path only and is otherwise left as the caller set it.
ResultCode cSMARTThread::CreateAlert(sSMARTIndicatorSample& sample, const sSMARTThreshold& threshold,
                                     bool& stored)
{
    static constexpr const char* kMethod = "cSMARTThread::CreateAlert";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod) || RefuseUnlessSession(kMethod))
            return ORX_ERROR_NOT_INITIALIZED;
        std::lock_guard lock(m_csAlerts);
        const platform::SystemTime now = Now();
        const auto found = m_Alerts.find(threshold.ThresholdID);
        if (found != m_Alerts.end()) {
            // The change is made on a copy, which replaces the entry only after the database
            // update has returned. If the update throws, the entry keeps the old count, as the row
            // does.
            sSMARTAlert alert = found->second;
            if (alert.Active == kAlertActive) {
                LogTrace("Updating existing alert %ld...", alert.AlertID);
                ++alert.NbOccurrences;
                alert.UpdatedOn = now;
                UpdateAlertOccurrences(DB(), alert.AlertID, alert.NbOccurrences, FormatSmartDateTime(now));
                found->second = alert;
                m_Events.Set(LOCALDB_ALERTS_CHANGED);
                return ORX_ERROR_ALREADY_EXISTS;
            }
            // The age counts from the creation of the alert, not from its validation. With
            // TimeSinceNewAlert at 3600, an alert created 600 seconds ago blocks a new one and one
            // created 3601 seconds ago does not. An age of zero or less, as after the clock was
            // set back, does not block.
            const double age = SystemTimeDiffSeconds(alert.CreatedOn, now);
            if (age > 0 && age <= threshold.TimeSinceNewAlert) {
                if (IsLoggingLevelAtLeast30())
                    LogWarn("ThresholdID=%ld, Time between two alerts is too close %lf < %ld",
                            threshold.ThresholdID, age, threshold.TimeSinceNewAlert);
                return ORX_ERROR_NOTHING_TO_DO;
            }
        }
        LogTrace("Creating an alert...");
        // Set before the write, so it is true even when a later step throws.
        stored = true;
        // Has to come before the row is filled: the alert refers to its sample by sample.SampleID,
        // which is read only afterwards.
        UpdateIndicatorSample(sample, true, false);
        const std::string nowText = FormatSmartDateTime(now);
        sNewAlert row;
        row.IndicatorID = static_cast<int32_t>(sample.IndicatorID);
        row.ArmID = SelectedArmID();
        row.ThresholdID = threshold.ThresholdID;
        row.SampleID = sample.SampleID;
        row.SessionID = m_iSessionID;
        row.CreatedOn = nowText;
        row.UpdatedOn = nowText;
        const int32_t alertID = InsertAlert(DB(), m_iLocalDBID, row);
        if (IsLoggingLevelAtLeast40()) LogTrace("New Alert ID = %ld", alertID);
        // Replaces an older entry of the same threshold and starts again at one occurrence. It
        // waits for InsertAlert because the entry needs the new id.
        m_Alerts[threshold.ThresholdID] =
            sSMARTAlert{row.IndicatorID, threshold.ThresholdID, kAlertActive, 1, alertID, now, now};
        // The alert stays, and its change is signalled, even when the event cannot be recorded;
        // the caller then gets the event's code instead of 0.
        const ResultCode event = CreateAlertEvent(threshold, alertID);
        m_Events.Set(LOCALDB_ALERTS_CHANGED);
        return event;
    });
}

// Stores the text of the memory log with the event, so that what was logged before the alert can
// be read next to it. The event takes over the threshold's gravity and refers to the alert by its
// id.
ResultCode cSMARTThread::CreateAlertEvent(const sSMARTThreshold& threshold, int32_t alertID)
{
    std::string memoryLog;
    GlobalZenlog().GetMemoryLog(memoryLog);
    return CreateSMEvent(kEventAlertRaised, threshold.Gravity, kEntityAlert, alertID, nullptr,
                         std::string("Alert triggered"), memoryLog, -1);
}

// Validates the active alerts whose threshold has the engineering action once their waiting time
// is over. Entries are changed in place and none is added or removed, which keeps the walk over
// m_Alerts valid.
ResultCode cSMARTThread::CloseEngineeringAlerts()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(
        "cSMARTThread::CloseEngineeringAlerts", result, kMonitoringGuard, [&]() -> ResultCode {
            // Thresholds before alerts, as the evaluation takes them: the arm's thread
            // may evaluate the queue (a flushing export) while this walk runs.
            std::lock_guard thresholdsLock(m_csThresholds);
            std::lock_guard lock(m_csAlerts);
            const platform::SystemTime now = Now();
            for (auto& [thresholdID, alert] : m_Alerts) {
                sSMARTThreshold threshold;
                // The threshold of an alert may have been withdrawn since; its alert
                // stays as it is and the others are still validated.
                if (GetThresholdByID(thresholdID, threshold) != 0) {
                    if (IsLoggingLevelAtLeast30()) LogTrace("Threshold %ld not found", thresholdID);
                    continue;
                }
                if (alert.Active != kAlertActive || threshold.Action != THRESHOLD_ACTION_ENGINEERING)
                    continue;
                // The same clock as in CreateAlert, with the opposite test: at a limit of 3600 an
                // alert stays active at exactly 3600 seconds and is validated after that. Once
                // validated here, it is therefore old enough not to block the next alert.
                const double age = SystemTimeDiffSeconds(alert.CreatedOn, now);
                if (!(age > 0 && age > threshold.TimeSinceNewAlert)) continue;
                if (IsLoggingLevelAtLeast30())
                    LogWarn("Engineering alert %ld can now be acknowledged (%lf >= %ld)", alert.AlertID, age,
                            threshold.TimeSinceNewAlert);
                const std::string nowText = FormatSmartDateTime(now);
                // The row is written before the entry. If this throws, the alert is still active
                // in memory and the next call tries it again, while the alerts validated earlier
                // in the walk stay validated.
                ValidateAlert(DB(), alert.AlertID, kAlertValidated, nowText, nowText, alert.NbOccurrences);
                alert.Active = kAlertValidated;
                alert.UpdatedOn = now;
                m_Events.Set(LOCALDB_ALERTS_CHANGED);
            }
            return 0;
        });
}

// Rebuilds m_Alerts for the selected arm. Clearing and filling happen under one lock, so other
// holders of m_csAlerts never see half a list. If the read throws, the map stays empty.
ResultCode cSMARTThread::GetLastAlerts()
{
    static constexpr const char* kMethod = "cSMARTThread::GetLastAlerts";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod) || RefuseUnlessArmSelected(kMethod))
            return ORX_ERROR_NOT_INITIALIZED;
        if (IsLoggingLevelAtLeast10()) LogTrace("%s...", kMethod);
        std::lock_guard lock(m_csAlerts);
        m_Alerts.clear();
        // The rows come in the table's order: the last alert of each threshold stays.
        for (const sAlertRow& row : ReadAlerts(DB(), SelectedArmID()))
            m_Alerts[row.ThresholdID] = MakeAlert(row);
        if (IsLoggingLevelAtLeast40()) LogTrace("%ld alerts loaded.", static_cast<long>(m_Alerts.size()));
        return 0;
    });
}

// Fills m_CurrentValues with the stored values of the selected arm. SelectArm flushes the queued
// samples first, so that this read can find them in the table.
ResultCode cSMARTThread::GetInitialIndicatorValues()
{
    static constexpr const char* kMethod = "cSMARTThread::GetInitialIndicatorValues";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod) || RefuseUnlessArmSelected(kMethod))
            return ORX_ERROR_NOT_INITIALIZED;
        if (IsLoggingLevelAtLeast10()) LogTrace("%s...", kMethod);
        std::lock_guard lock(m_csSampleStack);
        m_CurrentValues.clear();
        for (const sIndicatorSampleRow& row : ReadInitialIndicatorValues(DB(), SelectedArmID())) {
            sSMARTIndicatorSample record;
            record.SampleID = row.SampleID;
            record.IndicatorID = row.IndicatorID;
            record.Parameter1 = row.Parameter1;
            record.Parameter2 = row.Parameter2;
            // SM_IndicatorSample keeps its times as integers in Unix time, whereas the samples in
            // memory hold a system time.
            UnixTimeToSystemTime(row.StartedOn, record.StartedOn);
            UnixTimeToSystemTime(row.EndedOn, record.EndedOn);
            UnixTimeToSystemTime(row.CreatedOn, record.CreatedOn);
            UnixTimeToSystemTime(row.UpdatedOn, record.UpdatedOn);
            record.Value = row.Value;
            record.ExtraData1 = row.ExtraData1;
            record.ExtraData2 = row.ExtraData2;
            // DetectMotherboardReset compares new samples with these values, so a counter that
            // fell to 0 while the program was not running can still be noticed.
            StoreCurrentValue(record, 0);
        }
        if (IsLoggingLevelAtLeast10())
            LogTrace("%ld indicator values loaded.", static_cast<long>(m_CurrentValues.size()));
        return 0;
    });
}
