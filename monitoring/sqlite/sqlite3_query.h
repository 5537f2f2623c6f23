#pragma once
// CppSQLite3Query: a forward-only result set of one prepared statement. A query
// made by the connection owns its statement and finalises it; a query made by a
// CppSQLite3Statement only steps it (the statement keeps it). Queries are moved,
// never copied: the target releases what it held and takes over the source's
// statement. Every operation but Release and the move needs a statement, else it
// throws (1000, "Null Virtual Machine pointer"). Not thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    // `atEnd`: the first step answered SQLITE_DONE; otherwise it stands on its first row.
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd, bool ownsStatement);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    ~CppSQLite3Query();  // releases; never throws

    bool AtEnd() const;
    // Steps to the next row, or to the end. A failure ends the query (its own
    // statement finalised, a borrowed one reset) and throws.
    void Advance();
    int ColumnCount() const;

    // The first column whose name is `name` in any case of its ASCII letters (SQLite's
    // rule for names), else (1000, "Invalid field name requested").
    int ColumnIndexOf(std::string_view name) const;
    // The SQLite type of column `index` (5 = NULL); a bad index throws (1000, "Invalid field index
    // requested").
    int ColumnType(int index) const;
    bool IsColumnNull(int index) const;
    bool IsColumnNull(std::string_view name) const;
    // The column's text, or null for NULL; valid until the next step.
    const char* ColumnText(std::string_view name) const;

    // Typed reads; `nullValue` when the column is NULL.
    int ReadInteger(int index, int nullValue) const;
    int ReadInteger(std::string_view name, int nullValue) const;
    int64_t ReadInteger64(int index, int64_t nullValue) const;
    int64_t ReadInteger64(std::string_view name, int64_t nullValue) const;
    double ReadDouble(int index, double nullValue) const;
    double ReadDouble(std::string_view name, double nullValue) const;
    std::string ReadText(int index, std::string_view nullValue) const;
    std::string ReadText(std::string_view name, std::string_view nullValue) const;

    // Finalises an owned statement and forgets it; a failure throws after the forget.
    void Release();

private:
    void CheckStatement() const;
    void CheckIndex(int index) const;

    sqlite3* m_pDB = nullptr;
    sqlite3_stmt* m_pStatement = nullptr;
    bool m_bAtEnd = true;
    int m_nColumns = 0;
    bool m_bOwnsStatement = false;
};
