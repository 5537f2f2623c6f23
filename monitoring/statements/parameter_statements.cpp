/*
 * Reads and writes named settings, keyed by topic and name, in whichever attached schema the
 * caller gives. SQLite cannot bind a schema name as a parameter, so it is joined into the SQL
 * after CheckedSchema has accepted it; the values themselves are bound. ParameterTableExists tells
 * whether the schema can be used at all, and a 0 from UpdateParameter tells that the row is
 * missing and needs InsertParameter.
 */
#include "monitoring/statements/parameter_statements.h"

#include "monitoring/sqlite/sqlite3_exception.h"
#include "platform/format.h"

namespace {

// The schema name as it goes into the statement text; only a plain identifier
// ("main", "temp", an attached name) may.
const std::string& CheckedSchema(const std::string& schema)
{
    // "main" and "my_db2" pass; an empty name, "2nd" and "a.b" do not. The ranges are spelled out
    // in ASCII, so the locale has no influence.
    bool plain = !schema.empty() && !(schema[0] >= '0' && schema[0] <= '9');
    for (char c : schema)
        plain =
            plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!plain)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, platform::Format("Invalid schema name '%s'", schema));
    // Returns the caller's own string, not a copy, so the result must not outlive the argument.
    return schema;
}

void BindKey(CppSQLite3Statement& statement, const std::string& topic, const std::string& name)
{
    statement.BindText(":Topic", topic);
    statement.BindText(":Name", name);
}

}  // namespace

// The name is compared as text and so case-sensitively, although SQLite ignores case in table
// names elsewhere.
bool ParameterTableExists(cMonitoringDB& db, const std::string& schema)
{
    bool found = false;
    db.Read("SELECT name FROM " + CheckedSchema(schema) +
                ".sqlite_master WHERE type='table' AND name='SM_Parameter';",
            {}, [&](const CppSQLite3Query&) { found = true; });
    return found;
}

std::optional<std::string> ReadParameter(cMonitoringDB& db, const std::string& schema,
                                         const std::string& topic, const std::string& name)
{
    std::optional<std::string> value;
    db.Read(
        "SELECT * FROM " + CheckedSchema(schema) + ".SM_Parameter WHERE Topic=:Topic AND Name=:Name",
        [&](CppSQLite3Statement& statement) { BindKey(statement, topic, name); },
        [&](const CppSQLite3Query& row) {
            // Keeps the first row; a NULL Value gives an empty string, which still differs from no
            // row at all.
            if (!value) value = row.ReadText("Value", "");
        });
    return value;
}

// Comment, CreatedOn and UpdatedBy stay as they were. SQLite counts a matched row as changed even
// when the new value equals the old one.
int UpdateParameter(cMonitoringDB& db, const std::string& schema, const std::string& topic,
                    const std::string& name, const std::string& value, const std::string& now)
{
    return db.Execute(
        "UPDATE " + CheckedSchema(schema) +
            ".SM_Parameter SET Value=:Value, UpdatedOn=:UpdatedOn WHERE Topic=:Topic AND Name=:Name",
        [&](CppSQLite3Statement& statement) {
            statement.BindText(":Value", value);
            statement.BindText(":UpdatedOn", now);
            BindKey(statement, topic, name);
        });
}

void InsertParameter(cMonitoringDB& db, const std::string& schema, const std::string& topic,
                     const std::string& name, const std::string& value, const std::string& comment,
                     const std::string& now)
{
    db.Insert("INSERT INTO " + CheckedSchema(schema) +
                  ".SM_Parameter (Topic, Name, Value, Comment, CreatedOn, UpdatedOn, CreatedBy, UpdatedBy) "
                  "VALUES(:Topic, :Name, :Value, :Comment, :CreatedOn, :UpdatedOn, 1, 1)",
              [&](CppSQLite3Statement& statement) {
                  BindKey(statement, topic, name);
                  statement.BindText(":Value", value);
                  statement.BindText(":Comment", comment);
                  statement.BindText(":CreatedOn", now);
                  statement.BindText(":UpdatedOn", now);
              });
}
