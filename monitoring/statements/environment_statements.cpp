/*
 * Keeps the known computer environments and looks up their ids, first by hash and then by full
 * text. CountEnvironments tells how many rows share a hash; with one, FindEnvironmentByHash is
 * enough, with more, FindEnvironment compares the texts too. InsertEnvironment adds a row when the
 * caller has found none. The hash is computed by the caller and must be made the same way each
 * time, or stored rows are no longer found.
 */
#include "monitoring/statements/environment_statements.h"

namespace {

// Shared by FindEnvironment and InsertEnvironment, so what is searched is bound just as it was
// stored. A new text needs its parameter in both statements, otherwise the bind throws.
void BindTexts(CppSQLite3Statement& statement, const sEnvironmentTexts& texts, int32_t hashCode)
{
    statement.BindText(":Network", texts.Network);
    statement.BindText(":OperatingSystem", texts.OperatingSystem);
    statement.BindText(":Computer", texts.Computer);
    statement.BindText(":VideoController", texts.VideoController);
    statement.BindText(":Kelt", texts.Kelt);
    statement.BindText(":KeltInstallationGUID", texts.KeltInstallationGUID);
    statement.BindInteger(":HashCode", hashCode);
}

// The SQL must yield an EnvironmentID column. The test is on whether id is set, not on its value,
// so a first id of 0 is kept.
std::optional<int32_t> FirstEnvironmentID(cMonitoringDB& db, const std::string& sql,
                                          const cMonitoringDB::Binder& bind)
{
    std::optional<int32_t> id;
    db.Read(sql, bind, [&](const CppSQLite3Query& row) {
        if (!id) id = row.ReadInteger("EnvironmentID", 0);
    });
    return id;
}

}  // namespace

int CountEnvironments(cMonitoringDB& db, int32_t hashCode)
{
    int count = 0;
    db.Read(
        "SELECT COUNT(*) FROM SM_Environment WHERE HashCode=:HashCode",
        [&](CppSQLite3Statement& statement) { statement.BindInteger(":HashCode", hashCode); },
        [&](const CppSQLite3Query& row) { count = row.ReadInteger(0, 0); });
    return count;
}

std::optional<int32_t> FindEnvironmentByHash(cMonitoringDB& db, int32_t hashCode)
{
    return FirstEnvironmentID(
        db, "SELECT * FROM SM_Environment WHERE HashCode=:HashCode",
        [&](CppSQLite3Statement& statement) { statement.BindInteger(":HashCode", hashCode); });
}

std::optional<int32_t> FindEnvironment(cMonitoringDB& db, const sEnvironmentTexts& texts, int32_t hashCode)
{
    return FirstEnvironmentID(
        db,
        "SELECT * FROM SM_Environment WHERE Network=:Network AND OperatingSystem=:OperatingSystem AND "
        "Computer=:Computer AND VideoController=:VideoController AND Kelt=:Kelt AND "
        "KeltInstallationGUID=:KeltInstallationGUID AND HashCode=:HashCode;",
        [&](CppSQLite3Statement& statement) { BindTexts(statement, texts, hashCode); });
}

int32_t InsertEnvironment(cMonitoringDB& db, int32_t localDBID, const sEnvironmentTexts& texts,
                          int32_t hashCode, const std::string& now)
{
    return static_cast<int32_t>(db.Insert(
        "INSERT INTO SM_Environment (LocalDBID, Network, OperatingSystem, Computer, VideoController, Kelt, "
        "KeltInstallationGUID, HashCode, CreatedOn, UpdatedOn) VALUES (:LocalDBID, :Network, "
        ":OperatingSystem, "
        ":Computer, :VideoController, :Kelt, :KeltInstallationGUID, :HashCode, :CreatedOn, :UpdatedOn);",
        [&](CppSQLite3Statement& statement) {
            statement.BindInteger(":LocalDBID", localDBID);
            BindTexts(statement, texts, hashCode);
            statement.BindText(":CreatedOn", now);
            statement.BindText(":UpdatedOn", now);
        }));
}
