/*
 * Sorts SQLite's failure codes into the program's broader result codes, so that a caller can react
 * to a kind of failure without knowing SQLite.
 */
#include "monitoring/database/local_db_results.h"

#include <sqlite3.h>

#include "monitoring/sqlite/sqlite3_exception.h"

namespace KeltLocalDBDLL {

ResultCode ResultFromSQLiteError(int code)
{
    // The whole value is compared, so an extended code such as SQLITE_BUSY_SNAPSHOT (517) does not
    // count as SQLITE_BUSY (5) and ends in the default.
    switch (code) {
        case SQLITE_OK:
            return 0;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ORX_ERROR_TIMEOUT;
        case SQLITE_NOMEM:
            return ORX_ERROR_MEMORY_ALLOCATION;
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
            return ORX_ERROR_ACCESS_DENIED;
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_NOLFS:
            return ORX_ERROR_FILE_ACCESS;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
            return ORX_ERROR_INVALID_FORMAT;
        case SQLITE_NOTFOUND:
            return ORX_ERROR_NOT_FOUND;
        case SQLITE_CONSTRAINT:
            return ORX_ERROR_BAD_INPUT_DATA;
        case SQLITE_TOOBIG:
        case SQLITE_MISMATCH:
        case SQLITE_RANGE:
            return ORX_ERROR_BAD_ARGUMENT;
        case CPPSQLITE_ERROR:
            return ORX_ERROR_INTERNAL;
        // SQLITE_ERROR, which SQLite gives for bad SQL or a missing table, has no case of its own
        // and lands here too.
        default:
            return ORX_ERROR_API;
    }
}

}  // namespace KeltLocalDBDLL
