/*
 * Builds the message of a wrapper failure once, in the constructor, from the code's name, its
 * number and the detail; what() and Message() then only hand out the stored text.
 */
#include "monitoring/sqlite/sqlite3_exception.h"

#include <sqlite3.h>

#include <utility>

#include "platform/format.h"

// The detail is copied into the message, so the caller may free its buffer afterwards. Code 5 with
// a null detail gives "SQLITE_BUSY[5]: ".
CppSQLite3Exception::CppSQLite3Exception(int code, const char* detail)
    : m_nCode(code),
      m_sMessage(platform::Format("%s[%d]: %s", CodeName(code), code, detail != nullptr ? detail : ""))
{
}

const char* CppSQLite3Exception::CodeName(int code)
{
    // The names are string literals, so the returned pointer stays valid for the life of the
    // program. A code added here changes only the message text, not the code that callers test.
    static constexpr std::pair<int, const char*> kNames[] = {
        {SQLITE_OK, "SQLITE_OK"},
        {SQLITE_ERROR, "SQLITE_ERROR"},
        {SQLITE_INTERNAL, "SQLITE_INTERNAL"},
        {SQLITE_PERM, "SQLITE_PERM"},
        {SQLITE_ABORT, "SQLITE_ABORT"},
        {SQLITE_BUSY, "SQLITE_BUSY"},
        {SQLITE_LOCKED, "SQLITE_LOCKED"},
        {SQLITE_NOMEM, "SQLITE_NOMEM"},
        {SQLITE_READONLY, "SQLITE_READONLY"},
        {SQLITE_INTERRUPT, "SQLITE_INTERRUPT"},
        {SQLITE_IOERR, "SQLITE_IOERR"},
        {SQLITE_CORRUPT, "SQLITE_CORRUPT"},
        {SQLITE_NOTFOUND, "SQLITE_NOTFOUND"},
        {SQLITE_FULL, "SQLITE_FULL"},
        {SQLITE_CANTOPEN, "SQLITE_CANTOPEN"},
        {SQLITE_PROTOCOL, "SQLITE_PROTOCOL"},
        {SQLITE_EMPTY, "SQLITE_EMPTY"},
        {SQLITE_SCHEMA, "SQLITE_SCHEMA"},
        {SQLITE_TOOBIG, "SQLITE_TOOBIG"},
        {SQLITE_CONSTRAINT, "SQLITE_CONSTRAINT"},
        {SQLITE_MISMATCH, "SQLITE_MISMATCH"},
        {SQLITE_MISUSE, "SQLITE_MISUSE"},
        {SQLITE_NOLFS, "SQLITE_NOLFS"},
        {SQLITE_AUTH, "SQLITE_AUTH"},
        {SQLITE_FORMAT, "SQLITE_FORMAT"},
        {SQLITE_RANGE, "SQLITE_RANGE"},
        {SQLITE_ROW, "SQLITE_ROW"},
        {SQLITE_DONE, "SQLITE_DONE"},
        {CPPSQLITE_ERROR, "CPPSQLITE_ERROR"},
    };
    // Codes are compared whole: an extended SQLite code such as 517 matches no entry, although its
    // low byte is 5 (SQLITE_BUSY), and gives "UNKNOWN_ERROR[517]: ...". The number in the message
    // still identifies it.
    for (const auto& [value, name] : kNames)
        if (value == code) return name;
    return "UNKNOWN_ERROR";
}
