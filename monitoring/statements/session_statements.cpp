/*
 * Finds, opens and closes the rows of SM_Session. InsertSession leaves EndedOn out, and EndSession
 * fills it in later under the SessionID that the insert returned. ReadLastSession tells the two
 * states apart by whether EndedOn is NULL. The caller supplies `now` as text, so no clock is read
 * here.
 */
#include "monitoring/statements/session_statements.h"

std::optional<sSessionRow> ReadLastSession(cMonitoringDB& db)
{
    std::optional<sSessionRow> last;
    db.Read(
        "SELECT SessionID, StartedOn, EndedOn FROM SM_Session ORDER BY SessionID DESC LIMIT 1", {},
        [&](const CppSQLite3Query& row) {
            last = sSessionRow{row.ReadInteger("SessionID", 0), row.ReadText("StartedOn", ""), std::nullopt};
            // Tested for NULL instead of read with a default, so that an open session differs from
            // one whose EndedOn text is empty.
            if (!row.IsColumnNull("EndedOn")) last->EndedOn = row.ReadText("EndedOn", "");
        });
    return last;
}

int32_t InsertSession(cMonitoringDB& db, int32_t localDBID, int32_t environmentID, int32_t armID,
                      int32_t componentSetID, const std::string& now)
{
    return static_cast<int32_t>(db.Insert(
        "INSERT INTO SM_Session (LocalDBID, EnvironmentID, ArmID, ArmComponentSetID, StartedOn, CreatedOn, "
        "UpdatedOn) VALUES (:LocalDBID, :EnvironmentID, :ArmID, :ArmComponentSetID, :StartedOn, "
        ":CreatedOn, :UpdatedOn)",
        [&](CppSQLite3Statement& statement) {
            statement.BindInteger(":LocalDBID", localDBID);
            statement.BindInteger(":EnvironmentID", environmentID);
            statement.BindInteger(":ArmID", armID);
            statement.BindInteger(":ArmComponentSetID", componentSetID);
            statement.BindText(":StartedOn", now);
            statement.BindText(":CreatedOn", now);
            statement.BindText(":UpdatedOn", now);
        }));
}

int EndSession(cMonitoringDB& db, int32_t sessionID, const std::string& now)
{
    // The row is matched by SessionID alone: a repeated call replaces the earlier EndedOn, and an
    // unknown ID changes nothing and gives 0.
    return db.Execute(
        "UPDATE SM_Session SET EndedOn=:EndedOn, UpdatedOn=:UpdatedOn WHERE SessionID=:SessionID",
        [&](CppSQLite3Statement& statement) {
            statement.BindText(":EndedOn", now);
            statement.BindText(":UpdatedOn", now);
            statement.BindInteger(":SessionID", sessionID);
        });
}
