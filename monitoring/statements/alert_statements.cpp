/*
 * Reads the thresholds in force and the alerts of an arm, and records how an alert begins, repeats
 * and is validated. A function hands cMonitoringDB one SQL text, a callback that binds the named
 * parameters if there are any and, for reads, a callback that copies the current row into a
 * struct. The AlertID that InsertAlert or ReadAlerts gives is the key for UpdateAlertOccurrences
 * and ValidateAlert. Nothing is kept between calls, and grouping several writes into a transaction
 * is up to the caller.
 */
#include "monitoring/statements/alert_statements.h"

#include "monitoring/sqlite/sql_values.h"

namespace {

// Asks for NULL first, because ReadDouble would answer its default 0 and a missing value would
// look like a stored 0.
std::optional<double> ReadOptionalDouble(const CppSQLite3Query& row, const char* column)
{
    if (row.IsColumnNull(column)) return std::nullopt;
    return row.ReadDouble(column, 0);
}

}  // namespace

std::vector<sThresholdRow> ReadActiveThresholds(cMonitoringDB& db)
{
    std::vector<sThresholdRow> rows;
    // The LEFT JOIN keeps a threshold whose indicator has no definition; its IndicatorType is then
    // NULL and reads as 0. Status has no table prefix, so only one of the two tables may have a
    // column of that name, or SQLite rejects the query as ambiguous.
    db.Read(
        "SELECT T.*, IndDef.Type AS IndicatorType FROM SM_Threshold T LEFT JOIN SM_IndicatorDefinition "
        "IndDef ON "
        "IndDef.IndicatorID = T.IndicatorID WHERE Status=2",
        {}, [&](const CppSQLite3Query& row) {
            sThresholdRow& threshold = rows.emplace_back();
            threshold.ThresholdID = row.ReadInteger("ThresholdID", 0);
            threshold.IndicatorID = row.ReadInteger("IndicatorID", 0);
            // NULL becomes -1 here, so that a stored 0 stays a parameter value of its own.
            threshold.Parameter1 = row.ReadInteger("Parameter1", -1);
            threshold.Parameter2 = row.ReadInteger("Parameter2", -1);
            threshold.AlertGenerationType = row.ReadInteger("AlertGenerationType", 0);
            threshold.RangeComparisonType1 = row.ReadInteger("RangeComparisonType1", 0);
            threshold.RangeThresholdValue1 = row.ReadDouble("RangeThresholdValue1", 0);
            threshold.RangeRearmValue1 = ReadOptionalDouble(row, "RangeRearmValue1");
            threshold.RangeComparisonType2 = row.ReadInteger("RangeComparisonType2", 0);
            threshold.RangeThresholdValue2 = row.ReadDouble("RangeThresholdValue2", 0);
            threshold.RangeRearmValue2 = ReadOptionalDouble(row, "RangeRearmValue2");
            threshold.VariationValue = row.ReadDouble("VariationValue", 0);
            threshold.VariationTimeRangeType = row.ReadInteger("VariationTimeRangeType", 0);
            threshold.VariationTimeRange = row.ReadInteger("VariationTimeRange", 0);
            threshold.Action = row.ReadInteger("Action", 0);
            threshold.Gravity = row.ReadInteger("Gravity", 0);
            threshold.TimeSinceNewAlert = row.ReadInteger("TimeSinceNewAlert", 0);
            threshold.IndicatorType = row.ReadInteger("IndicatorType", 0);
        });
    return rows;
}

std::vector<sAlertRow> ReadAlerts(cMonitoringDB& db, int32_t armID)
{
    std::vector<sAlertRow> rows;
    db.Read(
        "SELECT * FROM SM_Alert WHERE ArmID=:ArmID",
        [&](CppSQLite3Statement& statement) { statement.BindInteger(":ArmID", armID); },
        [&](const CppSQLite3Query& row) {
            // Filled by position: the five numbers share one type, so reordering them here or in
            // sAlertRow alone would swap values without a compile error.
            rows.push_back(sAlertRow{row.ReadInteger("AlertID", 0), row.ReadInteger("IndicatorID", 0),
                                     row.ReadInteger("ThresholdID", 0), row.ReadInteger("Active", 0),
                                     row.ReadInteger("NbOccurrences", 0), row.ReadText("CreatedOn", ""),
                                     row.ReadText("UpdatedOn", "")});
        });
    return rows;
}

int32_t InsertAlert(cMonitoringDB& db, int32_t localDBID, const sNewAlert& alert)
{
    return static_cast<int32_t>(db.Insert(
        "INSERT INTO SM_Alert (LocalDBID, IndicatorID, ArmID, ThresholdID, Active, SampleID, NbOccurrences, "
        "LastDisplayedOn, NbDisplays, ValidatedOn, SessionID, CreatedOn, UpdatedOn, DeletedOn) VALUES "
        "(:LocalDBID, "
        ":IndicatorID, :ArmID, :ThresholdID, :Active, :SampleID, :NbOccurrences, NULL, 0, :ValidatedOn, "
        ":SessionID, "
        ":CreatedOn, :UpdatedOn, NULL)",
        [&](CppSQLite3Statement& statement) {
            // A misspelt parameter name throws, but a parameter that is never bound is stored as
            // NULL without complaint, so a new column needs both its place in the SQL and a line
            // here.
            statement.BindInteger(":LocalDBID", localDBID);
            statement.BindInteger(":IndicatorID", alert.IndicatorID);
            statement.BindInteger(":ArmID", alert.ArmID);
            statement.BindInteger(":ThresholdID", alert.ThresholdID);
            statement.BindInteger(":Active", alert.Active);
            statement.BindInteger64(":SampleID", alert.SampleID);
            statement.BindInteger(":NbOccurrences", alert.NbOccurrences);
            BindTextOrNull(statement, ":ValidatedOn", alert.ValidatedOn);
            statement.BindInteger(":SessionID", alert.SessionID);
            statement.BindText(":CreatedOn", alert.CreatedOn);
            statement.BindText(":UpdatedOn", alert.UpdatedOn);
        }));
}

// Stores the count as given and adds nothing: to go from 3 to 4 the caller passes 4. An unknown
// alertID changes no row and returns 0 without throwing.
int UpdateAlertOccurrences(cMonitoringDB& db, int32_t alertID, int32_t nbOccurrences,
                           const std::string& updatedOn)
{
    return db.Execute(
        "UPDATE SM_Alert SET UpdatedOn=:UpdatedOn, NbOccurrences=:NbOccurrences WHERE AlertID=:AlertID",
        [&](CppSQLite3Statement& statement) {
            statement.BindText(":UpdatedOn", updatedOn);
            statement.BindInteger(":NbOccurrences", nbOccurrences);
            statement.BindInteger(":AlertID", alertID);
        });
}

// Sets state, dates and count in one statement, so an alert cannot be left half validated. The
// validation date is a plain string here, not the optional by which sNewAlert can leave it out.
int ValidateAlert(cMonitoringDB& db, int32_t alertID, int32_t active, const std::string& validatedOn,
                  const std::string& updatedOn, int32_t nbOccurrences)
{
    return db.Execute(
        "UPDATE SM_Alert SET Active=:Active, ValidatedOn=:ValidatedOn, UpdatedOn=:UpdatedOn, "
        "NbOccurrences=:NbOccurrences WHERE AlertID=:AlertID",
        [&](CppSQLite3Statement& statement) {
            statement.BindInteger(":Active", active);
            statement.BindText(":ValidatedOn", validatedOn);
            statement.BindText(":UpdatedOn", updatedOn);
            statement.BindInteger(":NbOccurrences", nbOccurrences);
            statement.BindInteger(":AlertID", alertID);
        });
}
