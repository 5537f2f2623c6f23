#pragma once
// A look inside a monitoring database for people: the row count of every table
// of the schema and the newest indicator samples, as text. Reads only.

#include <string>

#include "monitoring/sqlite/sqlite3_db.h"

// One line per table ("<table> <count>", or "<table> missing"), then the
// `newestSamples` samples with the highest SampleID, newest first (times in UTC,
// "-" for a parameter that is none).
// Failures throw CppSQLite3Exception.
std::string MonitoringDatabaseSummary(CppSQLite3DB& db, int newestSamples);
