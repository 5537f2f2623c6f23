/*
 * Builds the text report in two passes over one open connection. The first walks the schema's
 * table list and counts the rows of the tables that exist. The second prints sample rows and runs
 * only if the first pass found the sample table and the caller asked for at least one row. Both
 * passes append to the same string, which is returned at the end.
 */
#include "monitoring/database/database_summary.h"

#include "foundation/system_time.h"
#include "monitoring/database/local_db_schema.h"
#include "monitoring/engine/smart_time.h"
#include "monitoring/sqlite/sql_values.h"
#include "platform/format.h"

namespace {

std::string TimeText(int64_t unixSeconds)
{
    platform::SystemTime time{};
    UnixTimeToSystemTime(static_cast<uint32_t>(unixSeconds), time);
    return FormatSmartDateTime(time);
}

std::string ParameterText(const CppSQLite3Query& row, const char* column)
{
    // NULL becomes "-", so a stored parameter of 0 still shows as "0".
    return row.IsColumnNull(column) ? "-" : std::to_string(row.ReadInteger64(column, 0));
}

}  // namespace

std::string MonitoringDatabaseSummary(CppSQLite3DB& db, int newestSamples)
{
    std::string text;
    bool samplesTable = false;
    for (const sSchemaTable& table : MonitoringSchemaTables()) {
        // Asking sqlite_master first matters because a COUNT on a table that does not exist would
        // fail when prepared and end the whole report.
        CppSQLite3Statement exists =
            db.PrepareStatement("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=:Name");
        exists.BindText(":Name", table.name);
        if (exists.RunQuery().ReadInteger(0, 0) == 0) {
            text += platform::Format("%-24s missing\n", std::string(table.name));
            continue;
        }
        // Remembered for the second pass, whose SELECT needs this table.
        samplesTable = samplesTable || table.name == "SM_IndicatorSample";
        // The names come from the schema, never from outside.
        const int count = db.RunScalarQuery("SELECT COUNT(*) FROM " + std::string(table.name), 0);
        text += platform::Format("%-24s %d\n", std::string(table.name), count);
    }
    if (!samplesTable || newestSamples <= 0) return text;

    text += platform::Format("\nNewest samples (at most %d):\n", newestSamples);
    text += platform::Format("%8s %6s %11s %6s %6s %-23s %-23s %s\n", "SampleID", "ArmID", "IndicatorID",
                             "Param1", "Param2", "StartedOn", "EndedOn", "Value");
    // Newest means highest SampleID here, not latest time.
    CppSQLite3Statement newest =
        db.PrepareStatement("SELECT * FROM SM_IndicatorSample ORDER BY SampleID DESC LIMIT :N");
    newest.BindInteger(":N", newestSamples);
    for (CppSQLite3Query row = newest.RunQuery(); !row.AtEnd(); row.Advance()) {
        text += platform::Format(
            "%8lld %6d %11lld %6s %6s %-23s %-23s %s\n", row.ReadInteger64("SampleID", 0),
            row.ReadInteger("ArmID", 0), row.ReadInteger64("IndicatorId", 0),
            ParameterText(row, "Parameter1"), ParameterText(row, "Parameter2"),
            TimeText(row.ReadInteger64("StartedOn", 0)), TimeText(row.ReadInteger64("EndedOn", 0)),
            FormatSqlDouble(row.ReadDouble("Value", 0)));
    }
    return text;
}
