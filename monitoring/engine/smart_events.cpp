// Monitoring events and the named parameters kept between runs.
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "monitoring/database/monitoring_guard.h"
#include "monitoring/engine/smart_thread.h"
#include "monitoring/engine/smart_time.h"
#include "monitoring/statements/event_statements.h"
#include "monitoring/statements/parameter_statements.h"

// Completes the caller's values with the current time, the selected arm and, by default, the
// running session, then inserts the row.
ResultCode cSMARTThread::CreateSMEvent(int32_t eventType, int32_t gravity, int32_t entityType,
                                       int32_t entityID, int32_t* eventID,
                                       const std::optional<std::string>& description,
                                       const std::optional<std::string>& logPortion, int32_t sessionID)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cSMARTThread::CreateSMEvent", result, kMonitoringGuard, [&]() -> ResultCode {
        sEventRow row;
        row.Time = NowUnix();
        row.Gravity = gravity;
        row.Description = description;
        row.LogFilePortion = logPortion;
        row.EventType = eventType;
        row.EventEntityType = entityType;
        row.EventEntityID = entityID;
        // -1 stands for the current session. Other values, 0 included, are stored as given.
        row.SessionID = sessionID == -1 ? m_iSessionID.load() : sessionID;
        row.ArmID = SelectedArmID();
        const int64_t id = InsertEvent(DB(), m_iLocalDBID, row);
        // The caller may pass null when the ID is of no interest. The 64-bit row ID is narrowed to
        // 32 bits.
        if (eventID != nullptr) *eventID = static_cast<int32_t>(id);
        // Signalled after the insert, so that whoever reacts to it can find the row; a raised
        // error skips the signal.
        m_Events.Set(LOCALDB_EVENTS_CHANGED);
        return 0;
    });
}

ResultCode cSMARTThread::GetParameter(const std::string& topic, const std::string& name, std::string& value,
                                      const std::string& schema)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cSMARTThread::GetParameter", result, kMonitoringGuard, [&]() -> ResultCode {
        // Cleared before the lookups, so a failed call does not leave the caller with an old
        // value.
        value.clear();
        // A missing table and a missing parameter share one result code and differ just in the
        // message.
        if (!ParameterTableExists(DB(), schema))
            RaiseErrorCode(result, ORX_ERROR_NOT_FOUND, "Parameter table not found!");
        const auto stored = ReadParameter(DB(), schema, topic, name);
        if (!stored) RaiseErrorCode(result, ORX_ERROR_NOT_FOUND, "Parameter not found!");
        value = *stored;
        return 0;
    });
}

ResultCode cSMARTThread::SetParameter(const std::string& topic, const std::string& name,
                                      const std::string& value, const std::string& schema)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cSMARTThread::SetParameter", result, kMonitoringGuard, [&]() -> ResultCode {
        // Taken once, so the update and the insert that may follow it carry the same time.
        const std::string now = FormatSmartDateTime(Now());
        if (!ParameterTableExists(DB(), schema))
            RaiseErrorCode(result, ORX_ERROR_NOT_FOUND, "Parameter table not found!");
        // Update comes first: zero changed rows mean that the parameter does not exist yet, and it
        // is then inserted. An existing one thus keeps its row.
        if (UpdateParameter(DB(), schema, topic, name, value, now) == 0)
            InsertParameter(DB(), schema, topic, name, value, "Auto generated ID", now);
        return 0;
    });
}
