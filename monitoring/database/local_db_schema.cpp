#include "monitoring/database/local_db_schema.h"

#include <set>
#include <string>

#include "monitoring/sqlite/db_transaction.h"
#include "platform/text.h"

namespace {

// The views point at string literals, which live as long as the program. `columns` is the
// comma-separated text that goes between the parentheses of CREATE INDEX.
struct sSchemaIndex {
    std::string_view name;
    std::string_view table;
    std::string_view columns;
};

// Samples are looked up by arm and indicator, environments by hash code, arms by
// their ids and component sets by arm.
const std::vector<sSchemaIndex>& MonitoringSchemaIndexes()
{
    // The order inside a column list matters: an index that starts with ArmID helps a search by
    // ArmID alone, but not one by IndicatorId alone.
    static const std::vector<sSchemaIndex> kIndexes{
        {"IX_SM_IndicatorSample_Arm", "SM_IndicatorSample", "ArmID, IndicatorId, Parameter1, Parameter2"},
        {"IX_SM_Environment_HashCode", "SM_Environment", "HashCode"},
        {"IX_SM_Arm_ASID", "SM_Arm", "ASID"},
        {"IX_SM_ArmComponent_Arm", "SM_ArmComponent", "ArmID, ComponentSetID"},
        {"IX_SM_Alert_Arm", "SM_Alert", "ArmID"},
    };
    return kIndexes;
}

// Joins the definitions with ", " and puts the table constraint last, where SQLite's grammar wants
// it: SM_Parameter ends in "UpdatedBy INTEGER, PRIMARY KEY (Topic, Name))". There is no IF NOT
// EXISTS, so the statement fails on a table that is already there.
std::string CreateTableText(const sSchemaTable& table)
{
    std::string sql = "CREATE TABLE " + std::string(table.name) + " (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i != 0) sql += ", ";
        sql += table.columns[i];
    }
    if (!table.constraint.empty()) sql += ", " + std::string(table.constraint);
    return sql + ")";
}

std::string CreateIndexText(const sSchemaIndex& index)
{
    return "CREATE INDEX " + std::string(index.name) + " ON " + std::string(index.table) + " (" +
           std::string(index.columns) + ")";
}

// Compares without regard to case because SQLite's own names work that way: a file holding
// "sm_arm" already has SM_Arm, and creating it again would fail.
bool Exists(CppSQLite3DB& db, std::string_view type, std::string_view name)
{
    CppSQLite3Statement statement = db.PrepareStatement(
        "SELECT COUNT(*) FROM sqlite_master WHERE type=:Type AND name=:Name COLLATE NOCASE");
    statement.BindText(":Type", type);
    statement.BindText(":Name", name);
    CppSQLite3Query query = statement.RunQuery();
    // COUNT(*) without GROUP BY gives exactly one row, so the value can be read without testing
    // for the end first.
    return query.ReadInteger(0, 0) != 0;
}

// The column names of a table, in upper case.
std::set<std::string> ColumnNames(CppSQLite3DB& db, std::string_view table)
{
    std::set<std::string> names;
    CppSQLite3Query query = db.RunQuery("PRAGMA table_info(" + std::string(table) + ")");
    for (; !query.AtEnd(); query.Advance()) names.insert(platform::ToUpperAscii(query.ReadText("name", "")));
    return names;
}

// Cuts the definition at its first space: "ArmID INTEGER PRIMARY KEY" gives "ArmID". Without a
// space the whole text is the name, as substr accepts npos as a length.
std::string_view ColumnName(std::string_view definition)
{
    return definition.substr(0, definition.find(' '));
}

// Adds the missing parts; true when something was added.
bool AddMissing(CppSQLite3DB& db)
{
    bool added = false;
    for (const sSchemaTable& table : MonitoringSchemaTables()) {
        if (!Exists(db, "table", table.name)) {
            db.RunStatement(CreateTableText(table));
            added = true;
            // A table created just now already has its full set of columns.
            continue;
        }
        const std::set<std::string> present = ColumnNames(db, table.name);
        for (std::string_view column : table.columns) {
            // Only the name is compared, in upper case on both sides as SQLite ignores case in
            // column names. A column that exists with another type or constraint is left alone.
            if (present.count(platform::ToUpperAscii(ColumnName(column))) != 0) continue;
            // SQLite refuses to add a PRIMARY KEY or UNIQUE column this way, and a NOT NULL one
            // without a default. A column added to the list of an existing table must therefore be
            // a plain one, or old databases fail to upgrade.
            db.RunStatement("ALTER TABLE " + std::string(table.name) + " ADD COLUMN " + std::string(column));
            added = true;
        }
    }
    // Indexes come last because they may name a column that was only just added, as
    // IX_SM_Environment_HashCode does when an old SM_Environment lacks HashCode.
    for (const sSchemaIndex& index : MonitoringSchemaIndexes()) {
        if (Exists(db, "index", index.name)) continue;
        db.RunStatement(CreateIndexText(index));
        added = true;
    }
    return added;
}

}  // namespace

const std::vector<sSchemaTable>& MonitoringSchemaTables()
{
    // A column declared INTEGER PRIMARY KEY is an alias of SQLite's row id: an insertion that
    // omits it gets a number, and the last inserted row id is then the key. CreatedOn is INTEGER
    // in SM_IndicatorSample and SM_Event but TEXT in the other tables that have it, so readers
    // must convert by table.
    static const std::vector<sSchemaTable> kTables{
        {"SM_LocalDB", {"LocalDBGUID TEXT", "KeltInstallationGUID TEXT"}, {}},
        {"SM_Arm",
         {"ArmID INTEGER PRIMARY KEY",
          "LocalDBID INTEGER",
          "ASID_UID INTEGER",
          "ASID INTEGER",
          "AAxisID INTEGER",
          "BAxisID INTEGER",
          "CAxisID INTEGER",
          "DAxisID INTEGER",
          "EAxisID INTEGER",
          "FAxisID INTEGER",
          "GAxisID INTEGER",
          "HAxisID INTEGER",
          "SerialNumber TEXT",
          "ArmType INTEGER",
          "Revision INTEGER",
          "ArmSubType INTEGER",
          "Brand INTEGER",
          "Volume INTEGER",
          "Version INTEGER",
          "PerformanceLevel INTEGER",
          "ArmAssemblyID INTEGER",
          "CreatedOn TEXT",
          "UpdatedOn TEXT"},
         {}},
        {"SM_ArmComponent",
         {"LocalDBID INTEGER", "ComponentSetID INTEGER", "Type INTEGER", "Address INTEGER", "ArmID INTEGER",
          "SubType INTEGER", "DetailedType INTEGER", "UniqueID INTEGER", "HardwareVersion REAL",
          "FirmwareVersion REAL", "BootVersion REAL", "CreatedOn TEXT", "UpdatedOn TEXT"},
         {}},
        {"SM_Environment",
         {"EnvironmentID INTEGER PRIMARY KEY", "LocalDBID INTEGER", "Network TEXT", "OperatingSystem TEXT",
          "Computer TEXT", "VideoController TEXT", "Kelt TEXT", "KeltInstallationGUID TEXT",
          "HashCode INTEGER", "CreatedOn TEXT", "UpdatedOn TEXT"},
         {}},
        {"SM_Session",
         {"SessionID INTEGER PRIMARY KEY", "LocalDBID INTEGER", "EnvironmentID INTEGER", "ArmID INTEGER",
          "ArmComponentSetID INTEGER", "StartedOn TEXT", "EndedOn TEXT", "CreatedOn TEXT", "UpdatedOn TEXT"},
         {}},
        {"SM_IndicatorDefinition",
         {"IndicatorID INTEGER PRIMARY KEY", "ShortName TEXT", "LocalDBSamplingPeriod INTEGER",
          "Enabled INTEGER", "Type INTEGER", "MinRequiredFWVersion TEXT", "MinRequiredKeltVersion TEXT",
          "ParameterID1 INTEGER", "ParameterID2 INTEGER"},
         {}},
        {"SM_IndicatorSample",
         {"SampleID INTEGER PRIMARY KEY", "LocalDBID INTEGER", "ArmID INTEGER", "IndicatorId INTEGER",
          "StartedOn INTEGER", "EndedOn INTEGER", "Value REAL", "ExtraData1 REAL", "ExtraData2 REAL",
          "SessionID INTEGER", "CreatedOn INTEGER", "UpdatedOn INTEGER", "Parameter1 INTEGER",
          "Parameter2 INTEGER"},
         {}},
        {"SM_Threshold",
         {"ThresholdID INTEGER PRIMARY KEY", "IndicatorID INTEGER", "Parameter1 INTEGER",
          "Parameter2 INTEGER", "AlertGenerationType INTEGER", "RangeComparisonType1 INTEGER",
          "RangeThresholdValue1 REAL", "RangeRearmValue1 REAL", "RangeComparisonType2 INTEGER",
          "RangeThresholdValue2 REAL", "RangeRearmValue2 REAL", "VariationValue REAL",
          "VariationTimeRangeType INTEGER", "VariationTimeRange INTEGER", "Action INTEGER", "Gravity INTEGER",
          "TimeSinceNewAlert INTEGER", "Status INTEGER"},
         {}},
        {"SM_Alert",
         {"AlertID INTEGER PRIMARY KEY", "LocalDBID INTEGER", "IndicatorID INTEGER", "ArmID INTEGER",
          "ThresholdID INTEGER", "Active INTEGER", "SampleID INTEGER", "NbOccurrences INTEGER",
          "LastDisplayedOn TEXT", "NbDisplays INTEGER", "ValidatedOn TEXT", "SessionID INTEGER",
          "CreatedOn TEXT", "UpdatedOn TEXT", "DeletedOn TEXT"},
         {}},
        {"SM_Event",
         {"EventID INTEGER PRIMARY KEY", "LocalDBID INTEGER", "GeneratedOn INTEGER", "Gravity INTEGER",
          "Description TEXT", "LogFilePortion TEXT", "EventType INTEGER", "EventEntityType INTEGER",
          "EventEntityID INTEGER", "SessionID INTEGER", "ArmID INTEGER", "CreatedOn INTEGER",
          "UpdatedOn INTEGER"},
         {}},
        {"SM_Parameter",
         {"Topic TEXT NOT NULL", "Name TEXT NOT NULL", "Value TEXT", "Comment TEXT", "CreatedOn TEXT",
          "UpdatedOn TEXT", "CreatedBy INTEGER", "UpdatedBy INTEGER"},
         "PRIMARY KEY (Topic, Name)"},
    };
    return kTables;
}

// Meant for an empty database: the first table or index that already exists makes its statement
// fail and ends the walk.
void CreateMonitoringSchema(CppSQLite3DB& db)
{
    for (const sSchemaTable& table : MonitoringSchemaTables()) db.RunStatement(CreateTableText(table));
    for (const sSchemaIndex& index : MonitoringSchemaIndexes()) db.RunStatement(CreateIndexText(index));
}

bool UpgradeMonitoringSchema(CppSQLite3DB& db)
{
    // SQLite can roll back schema changes, so a failing ALTER TABLE also takes back the tables
    // created before it, and the next attempt starts from the old schema.
    return RunInTransaction(db, [&] { return AddMissing(db); });
}
