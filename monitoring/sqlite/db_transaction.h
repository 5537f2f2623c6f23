#pragma once
// Runs work (which returns a value) inside one write transaction of a connection:
// committed when the work returns, rolled back (a failed rollback swallowed) when
// it throws.

#include "monitoring/sqlite/sqlite3_db.h"
#include "monitoring/sqlite/sqlite3_exception.h"

template <class Work>
auto RunInTransaction(CppSQLite3DB& db, Work&& work)
{
    db.RunStatement("BEGIN IMMEDIATE TRANSACTION;");
    try {
        auto done = work();
        db.RunStatement("COMMIT TRANSACTION;");
        return done;
    } catch (...) {
        ReleaseQuietly([&] { db.RunStatement("ROLLBACK TRANSACTION;"); });
        throw;
    }
}
