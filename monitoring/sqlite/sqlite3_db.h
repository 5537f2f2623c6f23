#pragma once
// CppSQLite3DB: one SQLite connection. It keeps no state beyond the handle and
// its busy time-out, and takes no locks: a caller that shares the connection
// between threads serialises its use. Every failure throws CppSQLite3Exception;
// an operation that needs the connection throws (1000, "Database not open")
// before Open. Destruction closes the connection and never throws.

#include <cstdint>
#include <string>

#include "monitoring/sqlite/sqlite3_query.h"
#include "monitoring/sqlite/sqlite3_statement.h"

struct sqlite3;
struct sqlite3_stmt;

class CppSQLite3DB {
public:
    CppSQLite3DB() = default;
    ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Opens (or creates) the file; does nothing while a connection is held.
    // Applies the stored busy time-out.
    void Open(const std::string& file);
    // Closes the connection when one is held; a refused close throws
    // (1000, "Unable to close database") and keeps it.
    void Close();
    bool IsOpen() const { return m_pDB != nullptr; }
    // Stores the time-out (60,000 ms at first) and hands it to an open connection.
    void SetBusyTimeout(int milliseconds);
    // sqlite3_key: its answer as it is; no exception but "Database not open".
    int ApplyKey(const void* key, int length);
    bool IsInAutoCommit() const;

    // Runs SQL without results; returns the changed rows.
    int RunStatement(const std::string& sql);
    // A query that owns its statement, on its first row or at its end.
    CppSQLite3Query RunQuery(const std::string& sql);
    // Column 0 of the first row (`nullValue` for NULL); no row, or no column,
    // throws (1000, "Invalid scalar query").
    int RunScalarQuery(const std::string& sql, int nullValue);
    CppSQLite3Statement PrepareStatement(const std::string& sql);
    int64_t GetLastInsertedRowId() const;
    // Copies the whole database into the open connection `target` (same page
    // format: an encrypted copy needs the same key).
    void CopyTo(CppSQLite3DB& target) const;

private:
    void CheckDB() const;
    // sqlite3_prepare_v2 of the whole text; null for a text without a statement.
    sqlite3_stmt* Prepare(const std::string& sql) const;

    sqlite3* m_pDB = nullptr;
    int m_nBusyTimeoutMs = 60000;
};
