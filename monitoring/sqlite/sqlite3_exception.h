#pragma once
// CppSQLite3Exception: every failure of the SQLite wrapper. It carries the SQLite
// result code (or 1000 for the wrapper's own errors) and the message
// "<code name>[<code>]: <detail>", for example
// "CPPSQLITE_ERROR[1000]: Database not open".

#include <exception>
#include <string>

// The wrapper's own error code.
inline constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception : public std::exception {
public:
    // `detail` may be null (an empty detail).
    CppSQLite3Exception(int code, const char* detail);
    CppSQLite3Exception(int code, const std::string& detail) : CppSQLite3Exception(code, detail.c_str()) {}

    int Code() const { return m_nCode; }
    const std::string& Message() const { return m_sMessage; }
    const char* what() const noexcept override { return m_sMessage.c_str(); }

    // "SQLITE_OK" ... "SQLITE_DONE", "CPPSQLITE_ERROR", else "UNKNOWN_ERROR".
    static const char* CodeName(int code);

private:
    int m_nCode;
    std::string m_sMessage;
};

// Runs `release` (a close, finalise or rollback) and swallows the
// CppSQLite3Exception it throws: for destructors and take-overs, which never throw.
template <class Release>
void ReleaseQuietly(Release&& release)
{
    try {
        release();
    } catch (const CppSQLite3Exception&) {
    }
}
