/*
 * Writes one event as a row of SM_Event, using its single time for generation, creation and
 * update, and returns the row id in full 64 bits.
 */
#include "monitoring/statements/event_statements.h"

#include "monitoring/sqlite/sql_values.h"

int64_t InsertEvent(cMonitoringDB& db, int32_t localDBID, const sEventRow& event)
{
    return db.Insert(
        "INSERT INTO SM_Event (LocalDBID, GeneratedOn, Gravity, Description, LogFilePortion, EventType, "
        "EventEntityType, EventEntityID, SessionID, ArmID, CreatedOn, UpdatedOn) VALUES (:LocalDBID, "
        ":GeneratedOn, "
        ":Gravity, :Description, :LogFilePortion, :EventType, :EventEntityType, :EventEntityID, :SessionID, "
        ":ArmID, "
        ":CreatedOn, :UpdatedOn);",
        [&](CppSQLite3Statement& statement) {
            statement.BindInteger(":LocalDBID", localDBID);
            // Bound as 64 bits: 2147483648 seconds fits the unsigned field but would become
            // negative as an int.
            statement.BindInteger64(":GeneratedOn", event.Time);
            // Gravity and SessionID use -1 for none because 0 is a value to store; ArmID below has
            // no such marker, so its default 0 is written as 0.
            BindIntOrNull(statement, ":Gravity", event.Gravity);
            BindTextOrNull(statement, ":Description", event.Description);
            BindTextOrNull(statement, ":LogFilePortion", event.LogFilePortion);
            statement.BindInteger(":EventType", event.EventType);
            statement.BindInteger(":EventEntityType", event.EventEntityType);
            statement.BindInteger(":EventEntityID", event.EventEntityID);
            BindIntOrNull(statement, ":SessionID", event.SessionID);
            statement.BindInteger(":ArmID", event.ArmID);
            statement.BindInteger64(":CreatedOn", event.Time);
            statement.BindInteger64(":UpdatedOn", event.Time);
        });
}
