#pragma once
// The schema of the monitoring database: its tables with their columns and its
// indexes. A new database gets all of it; an older one is upgraded by adding the
// tables, columns and indexes it lacks (rows and extra columns stay as they are).

#include <string_view>
#include <vector>

#include "monitoring/sqlite/sqlite3_db.h"

struct sSchemaTable {
    std::string_view name;
    // "Name TYPE" definitions; the first one holds the key when the table has one.
    std::vector<std::string_view> columns;
    std::string_view constraint;  // a table constraint, or empty
};

const std::vector<sSchemaTable>& MonitoringSchemaTables();

// Creates every table and index (the connection must be inside a transaction
// for an all-or-nothing creation).
void CreateMonitoringSchema(CppSQLite3DB& db);
// Adds what the database lacks, in one transaction; false when nothing was missing.
bool UpgradeMonitoringSchema(CppSQLite3DB& db);
