#pragma once
// Opening a monitoring database file. Whether the file is encrypted is a setting
// (default: encrypted), never guessed from its name. An encrypted file is keyed
// with the monitoring database key of the key file ($KELT_ROOT/keys.conf,
// "MonitoringDatabaseKey"); the key goes to SQLite's sqlite3_key only and is never
// logged, shown or stored elsewhere.

#include <filesystem>
#include <string_view>

#include "monitoring/sqlite/sqlite3_db.h"
inline constexpr std::string_view kMonitoringDatabaseKey = "MonitoringDatabaseKey";

// Opens `db` on `path`, keyed when `encrypted`, and checks that the file has the
// form asked for: a plain SQLite file where an encrypted one is expected (or the
// reverse), or a key that does not open it, throws CppSQLite3Exception with code
// 26 (SQLITE_NOTADB) and a text naming the file. A missing or empty file is
// accepted and becomes a database of the form asked for. A key that cannot be read
// from the key file, is empty, or that SQLite refuses raises its error text.
void OpenMonitoringFile(CppSQLite3DB& db, const std::filesystem::path& path, bool encrypted);
