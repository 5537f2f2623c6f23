/*
 * Walks the rows of a statement that its maker has already stepped once: callers read columns
 * while AtEnd is false, then call Advance. Reads by name look up the index and go on to the read
 * by index, which checks the statement and the range before SQLite is asked. The ownership flag
 * decides whether ending the query finalises the statement or leaves it to the CppSQLite3Statement
 * that lent it. A null statement pointer marks a query that was released, moved from or ended by a
 * failure.
 */
#include "monitoring/sqlite/sqlite3_query.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "monitoring/sqlite/sqlite3_exception.h"

namespace {

// SQLite's rule for names: equal when equal but for the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The length test comes first because std::equal reads as many characters from `b` as `a` has.
    // Bytes outside A-Z, UTF-8 ones included, must match exactly.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd, bool ownsStatement)
    : m_pDB(db),
      m_pStatement(statement),
      m_bAtEnd(atEnd),
      m_nColumns(statement != nullptr ? sqlite3_column_count(statement) : 0),
      m_bOwnsStatement(ownsStatement)
{
}

// The member defaults (no statement, nothing owned) make the release inside the assignment do
// nothing.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
{
    *this = std::move(other);
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    if (this == &other) return *this;
    // Must run before the members are overwritten, since Release uses the old handle, statement
    // and ownership flag. Its failure is swallowed because the move is noexcept.
    ReleaseQuietly([&] { Release(); });
    m_pDB = other.m_pDB;
    // Emptying the source leaves one owner, so the statement is not finalised twice.
    m_pStatement = std::exchange(other.m_pStatement, nullptr);
    m_bAtEnd = other.m_bAtEnd;
    m_nColumns = other.m_nColumns;
    m_bOwnsStatement = other.m_bOwnsStatement;
    return *this;
}

CppSQLite3Query::~CppSQLite3Query()
{
    ReleaseQuietly([&] { Release(); });
}

void CppSQLite3Query::CheckStatement() const
{
    if (m_pStatement == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

void CppSQLite3Query::CheckIndex(int index) const
{
    CheckStatement();
    // Indexes run from 0 to m_nColumns - 1; with no columns, every index is refused.
    if (index < 0 || index > m_nColumns - 1)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
}

bool CppSQLite3Query::AtEnd() const
{
    CheckStatement();
    return m_bAtEnd;
}

void CppSQLite3Query::Advance()
{
    CheckStatement();
    // Call this only while AtEnd is false: SQLite starts a finished statement again on its next
    // step.
    const int rc = sqlite3_step(m_pStatement);
    if (rc == SQLITE_DONE) {
        m_bAtEnd = true;
        return;
    }
    if (rc == SQLITE_ROW) return;
    // The pointer is cleared first, so the destructor does not release the statement a second time
    // and later reads throw. Both finalise and reset return the error code of the failed step.
    sqlite3_stmt* statement = std::exchange(m_pStatement, nullptr);
    const int ended = m_bOwnsStatement ? sqlite3_finalize(statement) : sqlite3_reset(statement);
    throw CppSQLite3Exception(ended, sqlite3_errmsg(m_pDB));
}

int CppSQLite3Query::ColumnCount() const
{
    CheckStatement();
    return m_nColumns;
}

int CppSQLite3Query::ColumnIndexOf(std::string_view name) const
{
    CheckStatement();
    for (int index = 0; index < m_nColumns; ++index) {
        const char* column = sqlite3_column_name(m_pStatement, index);
        // With columns "Id" and "ID", either spelling finds the one further left; a query with
        // such duplicates needs aliases or reads by index.
        if (column != nullptr && SameName(name, column)) return index;
    }
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

int CppSQLite3Query::ColumnType(int index) const
{
    CheckIndex(index);
    return sqlite3_column_type(m_pStatement, index);
}

bool CppSQLite3Query::IsColumnNull(int index) const
{
    return ColumnType(index) == SQLITE_NULL;
}

bool CppSQLite3Query::IsColumnNull(std::string_view name) const
{
    return IsColumnNull(ColumnIndexOf(name));
}

const char* CppSQLite3Query::ColumnText(std::string_view name) const
{
    const int index = ColumnIndexOf(name);
    return reinterpret_cast<const char*>(sqlite3_column_text(m_pStatement, index));
}

int CppSQLite3Query::ReadInteger(int index, int nullValue) const
{
    // The null test also checks statement and index, so it must come first. SQLite converts other
    // types, and an integer wider than 32 bits keeps its low 32 bits: 2^32 + 5 reads as 5.
    // ReadInteger64 avoids that.
    return IsColumnNull(index) ? nullValue : sqlite3_column_int(m_pStatement, index);
}

int CppSQLite3Query::ReadInteger(std::string_view name, int nullValue) const
{
    return ReadInteger(ColumnIndexOf(name), nullValue);
}

int64_t CppSQLite3Query::ReadInteger64(int index, int64_t nullValue) const
{
    return IsColumnNull(index) ? nullValue : sqlite3_column_int64(m_pStatement, index);
}

int64_t CppSQLite3Query::ReadInteger64(std::string_view name, int64_t nullValue) const
{
    return ReadInteger64(ColumnIndexOf(name), nullValue);
}

double CppSQLite3Query::ReadDouble(int index, double nullValue) const
{
    return IsColumnNull(index) ? nullValue : sqlite3_column_double(m_pStatement, index);
}

double CppSQLite3Query::ReadDouble(std::string_view name, double nullValue) const
{
    return ReadDouble(ColumnIndexOf(name), nullValue);
}

std::string CppSQLite3Query::ReadText(int index, std::string_view nullValue) const
{
    if (IsColumnNull(index)) return std::string(nullValue);
    // The type was asked before this call because the conversion to text can change it. The byte
    // count is read after it, so it is the length of the converted text, and embedded zero bytes
    // are kept.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_pStatement, index));
    // The column is not NULL here, so a null pointer means that SQLite could not supply the text,
    // for example for lack of memory.
    if (text == nullptr) return std::string();
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_pStatement, index)));
}

std::string CppSQLite3Query::ReadText(std::string_view name, std::string_view nullValue) const
{
    return ReadText(ColumnIndexOf(name), nullValue);
}

void CppSQLite3Query::Release()
{
    if (m_pStatement == nullptr) return;
    sqlite3_stmt* statement = std::exchange(m_pStatement, nullptr);
    // A borrowed statement is neither finalised nor reset here; its owner must rewind it before
    // binding new values.
    if (!m_bOwnsStatement) return;
    if (const int rc = sqlite3_finalize(statement); rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_pDB));
}
