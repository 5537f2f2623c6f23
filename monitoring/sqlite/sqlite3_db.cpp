/*
 * Wraps one SQLite handle: SQL is run at once, compiled for later binding, or stepped to its first
 * row and handed over as a result set. Open must come first; where a key is used, ApplyKey belongs
 * directly after it, before any SQL reads the database. Error codes become exceptions, except in
 * ApplyKey, and each message is copied into the exception before the handle or buffer that holds
 * it is released.
 */
#include "monitoring/sqlite/sqlite3_db.h"

#include <sqlite3.h>

#include "monitoring/sqlite/sqlite3_exception.h"

CppSQLite3DB::~CppSQLite3DB()
{
    // The v2 close never refuses: a statement still alive keeps the connection
    // until it is finalised.
    if (m_pDB != nullptr) sqlite3_close_v2(m_pDB);
}

void CppSQLite3DB::CheckDB() const
{
    if (m_pDB == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

void CppSQLite3DB::Open(const std::string& file)
{
    if (m_pDB != nullptr) return;
    sqlite3* db = nullptr;
    if (const int rc = sqlite3_open(file.c_str(), &db); rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it holds the error text;
        // the exception must copy that text before the close. Without a handle, the general text
        // of the code is used.
        CppSQLite3Exception failure(rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw failure;
    }
    m_pDB = db;
    // Needs m_pDB to be set already, otherwise the time-out would only be stored and not reach the
    // new connection.
    SetBusyTimeout(m_nBusyTimeoutMs);
}

void CppSQLite3DB::Close()
{
    if (m_pDB == nullptr) return;
    // SQLite refuses this close while a statement is not finalised. The handle is kept then, so
    // the caller can release its queries and statements and call Close again.
    if (sqlite3_close(m_pDB) != SQLITE_OK)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database");
    m_pDB = nullptr;
}

void CppSQLite3DB::SetBusyTimeout(int milliseconds)
{
    m_nBusyTimeoutMs = milliseconds;
    if (m_pDB != nullptr) sqlite3_busy_timeout(m_pDB, milliseconds);
}

int CppSQLite3DB::ApplyKey(const void* key, int length)
{
    CheckDB();
    return sqlite3_key(m_pDB, key, length);
}

bool CppSQLite3DB::IsInAutoCommit() const
{
    CheckDB();
    return sqlite3_get_autocommit(m_pDB) != 0;
}

int CppSQLite3DB::RunStatement(const std::string& sql)
{
    CheckDB();
    char* error = nullptr;
    if (const int rc = sqlite3_exec(m_pDB, sql.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
        // The exception copies the text, so the buffer allocated by sqlite3_exec can be freed
        // before the throw.
        CppSQLite3Exception failure(rc, error);
        sqlite3_free(error);
        throw failure;
    }
    // The count belongs to the latest INSERT, UPDATE or DELETE of the connection; after other SQL,
    // such as BEGIN, it is still the earlier count.
    return sqlite3_changes(m_pDB);
}

sqlite3_stmt* CppSQLite3DB::Prepare(const std::string& sql) const
{
    CheckDB();
    sqlite3_stmt* statement = nullptr;
    // The null tail argument drops what follows the first statement: of "A; B" only A is compiled.
    if (const int rc = sqlite3_prepare_v2(m_pDB, sql.c_str(), -1, &statement, nullptr); rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_pDB));
    return statement;
}

CppSQLite3Query CppSQLite3DB::RunQuery(const std::string& sql)
{
    sqlite3_stmt* statement = Prepare(sql);
    if (statement == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    const int rc = sqlite3_step(statement);
    // The first step is already done here, so the query starts on row one or at its end; from now
    // on it owns the statement.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return CppSQLite3Query(m_pDB, statement, rc == SQLITE_DONE, true);
    // Finalising returns the error of the failed step and frees the statement, which no query has
    // taken over yet.
    const int finalized = sqlite3_finalize(statement);
    throw CppSQLite3Exception(finalized, sqlite3_errmsg(m_pDB));
}

int CppSQLite3DB::RunScalarQuery(const std::string& sql, int nullValue)
{
    CppSQLite3Query query = RunQuery(sql);
    if (query.AtEnd() || query.ColumnCount() < 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
    const int value = query.ReadInteger(0, nullValue);
    // Released by hand so that a failure is thrown; the destructor would swallow it.
    query.Release();
    return value;
}

CppSQLite3Statement CppSQLite3DB::PrepareStatement(const std::string& sql)
{
    return CppSQLite3Statement(m_pDB, Prepare(sql));
}

int64_t CppSQLite3DB::GetLastInsertedRowId() const
{
    CheckDB();
    return sqlite3_last_insert_rowid(m_pDB);
}

void CppSQLite3DB::CopyTo(CppSQLite3DB& target) const
{
    CheckDB();
    target.CheckDB();
    sqlite3_backup* backup = sqlite3_backup_init(target.m_pDB, "main", m_pDB, "main");
    if (backup == nullptr)
        throw CppSQLite3Exception(sqlite3_errcode(target.m_pDB), sqlite3_errmsg(target.m_pDB));
    // -1 copies all pages in one step. The backup is finished before either result is tested, so
    // that it is freed on failure too; a busy or locked step shows only in `rc`, not in the result
    // of the finish.
    const int rc = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw CppSQLite3Exception(rc, sqlite3_errstr(rc));
    if (finished != SQLITE_OK) throw CppSQLite3Exception(finished, sqlite3_errmsg(target.m_pDB));
}
