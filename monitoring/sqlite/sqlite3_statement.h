#pragma once
// CppSQLite3Statement: one prepared statement with parameters bound by position
// (from 1) or by name with its leading colon (":LocalDBID"). Every value reaches
// SQLite as a bound parameter, never as text inside the SQL. The statement is
// finalised when the object goes (failures swallowed); moved, never copied.
// Every operation but Rewind and Release throws (1000, "Null Virtual Machine
// pointer") without a statement; Run and RunQuery also need the connection,
// else (1000, "Database not open"). Not thread-safe.

#include <cstdint>
#include <string_view>

#include "monitoring/sqlite/sqlite3_query.h"

struct sqlite3;
struct sqlite3_stmt;

class CppSQLite3Statement {
public:
    CppSQLite3Statement() = default;
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement);
    CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
    ~CppSQLite3Statement();

    void BindInteger(int index, int value);
    void BindInteger(std::string_view name, int value);
    void BindInteger64(int index, int64_t value);
    void BindInteger64(std::string_view name, int64_t value);
    void BindDouble(int index, double value);
    void BindDouble(std::string_view name, double value);
    // The text is copied by SQLite.
    void BindText(int index, std::string_view text);
    void BindText(std::string_view name, std::string_view text);
    void BindNullValue(int index);
    void BindNullValue(std::string_view name);
    // The position of ":Name"; a name the statement lacks throws
    // (1000, "Parameter ':Name' is not valid for this statement").
    int ParameterIndexOf(std::string_view name) const;

    // Steps once to the end; returns the changed rows and rewinds. A statement that
    // answers a row, or fails, is rewound and throws the rewind's answer.
    int Run();
    // A query over this statement's rows; the statement stays this object's.
    CppSQLite3Query RunQuery();
    // sqlite3_reset; bindings stay.
    void Rewind();
    // Finalises and forgets the statement; a failure throws after the forget.
    void Release();

private:
    void CheckStatement() const;
    void CheckDB() const;
    void Check(int rc, const char* failure) const;

    sqlite3* m_pDB = nullptr;
    sqlite3_stmt* m_pStatement = nullptr;
};
