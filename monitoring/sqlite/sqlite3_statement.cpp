/*
 * Binds values to a compiled statement and runs it, as often as needed. The usual cycle is bind,
 * then Run, which resets the statement itself, or RunQuery, whose rows are read before Rewind
 * makes the statement ready for new values. Binding by name looks up the index and goes on to
 * binding by index. The statement is owned here and finalised once; queries made from it only
 * borrow it.
 */
#include "monitoring/sqlite/sqlite3_statement.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "monitoring/sqlite/sqlite3_exception.h"
#include "platform/format.h"

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement)
    : m_pDB(db), m_pStatement(statement)
{
}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
{
    *this = std::move(other);
}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept
{
    if (this == &other) return *this;
    // Finalises the statement held so far while m_pDB still names its connection; a failure can't
    // leave a noexcept move and is swallowed.
    ReleaseQuietly([&] { Release(); });
    m_pDB = other.m_pDB;
    m_pStatement = std::exchange(other.m_pStatement, nullptr);
    return *this;
}

CppSQLite3Statement::~CppSQLite3Statement()
{
    ReleaseQuietly([&] { Release(); });
}

void CppSQLite3Statement::CheckStatement() const
{
    // The pointer is null after Release, after a move away, or when the SQL text held no
    // statement, such as an empty text or a mere comment.
    if (m_pStatement == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

void CppSQLite3Statement::CheckDB() const
{
    if (m_pDB == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

void CppSQLite3Statement::Check(int rc, const char* failure) const
{
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, failure);
}

void CppSQLite3Statement::BindInteger(int index, int value)
{
    CheckStatement();
    // SQLite counts parameters from 1, so index 0 fails. Binding also fails while the statement
    // stands on a row: Rewind must come first.
    Check(sqlite3_bind_int(m_pStatement, index, value), "Error binding int param");
}

void CppSQLite3Statement::BindInteger(std::string_view name, int value)
{
    BindInteger(ParameterIndexOf(name), value);
}

void CppSQLite3Statement::BindInteger64(int index, int64_t value)
{
    CheckStatement();
    Check(sqlite3_bind_int64(m_pStatement, index, value), "Error binding int64 param");
}

void CppSQLite3Statement::BindInteger64(std::string_view name, int64_t value)
{
    BindInteger64(ParameterIndexOf(name), value);
}

void CppSQLite3Statement::BindDouble(int index, double value)
{
    CheckStatement();
    Check(sqlite3_bind_double(m_pStatement, index, value), "Error binding double param");
}

void CppSQLite3Statement::BindDouble(std::string_view name, double value)
{
    BindDouble(ParameterIndexOf(name), value);
}

void CppSQLite3Statement::BindText(int index, std::string_view text)
{
    CheckStatement();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the
    // run. The explicit size means no closing zero is needed. A view whose data pointer is null is
    // bound as NULL, not as empty text.
    Check(sqlite3_bind_text64(m_pStatement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
          "Error binding string param");
}

void CppSQLite3Statement::BindText(std::string_view name, std::string_view text)
{
    BindText(ParameterIndexOf(name), text);
}

void CppSQLite3Statement::BindNullValue(int index)
{
    CheckStatement();
    Check(sqlite3_bind_null(m_pStatement, index), "Error binding NULL param");
}

void CppSQLite3Statement::BindNullValue(std::string_view name)
{
    BindNullValue(ParameterIndexOf(name));
}

int CppSQLite3Statement::ParameterIndexOf(std::string_view name) const
{
    CheckStatement();
    // The copy supplies the closing zero that SQLite's look-up needs and a view may lack. The name
    // includes its prefix character, as in ":id".
    const std::string text(name);
    const int index = sqlite3_bind_parameter_index(m_pStatement, text.c_str());
    // 0 means not found, since real indexes start at 1.
    if (index == 0)
        throw CppSQLite3Exception(CPPSQLITE_ERROR,
                                  platform::Format("Parameter '%s' is not valid for this statement", text));
    return index;
}

// For SQL that yields no rows: only SQLITE_DONE counts as success.
int CppSQLite3Statement::Run()
{
    CheckStatement();
    CheckDB();
    const int rc = sqlite3_step(m_pStatement);
    if (rc == SQLITE_DONE) {
        const int changes = sqlite3_changes(m_pDB);
        // The reset makes the next Run possible but keeps the bound values, so a parameter that is
        // not bound again goes in with its old value.
        if (const int reset = sqlite3_reset(m_pStatement); reset != SQLITE_OK)
            throw CppSQLite3Exception(reset, sqlite3_errmsg(m_pDB));
        return changes;
    }
    // After a failed step, the reset returns that step's error code and leaves the statement ready
    // for another try.
    const int reset = sqlite3_reset(m_pStatement);
    throw CppSQLite3Exception(reset, sqlite3_errmsg(m_pDB));
}

CppSQLite3Query CppSQLite3Statement::RunQuery()
{
    CheckStatement();
    CheckDB();
    const int rc = sqlite3_step(m_pStatement);
    // `false` lends the statement: this object must keep it alive, and not run or rewind it, while
    // the query is being read.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return CppSQLite3Query(m_pDB, m_pStatement, rc == SQLITE_DONE, false);
    const int reset = sqlite3_reset(m_pStatement);
    throw CppSQLite3Exception(reset, sqlite3_errmsg(m_pDB));
}

void CppSQLite3Statement::Rewind()
{
    if (m_pStatement == nullptr) return;
    // Ends a read that was left half-way, which also lets go of the read lock it may hold; bound
    // values stay.
    if (const int rc = sqlite3_reset(m_pStatement); rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_pDB));
}

void CppSQLite3Statement::Release()
{
    if (m_pStatement == nullptr) return;
    // The pointer is cleared even when finalising reports an error, so a later Release or the
    // destructor finds nothing to do.
    const int rc = sqlite3_finalize(std::exchange(m_pStatement, nullptr));
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(m_pDB));
}
