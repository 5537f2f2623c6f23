/*
 * Logs a database exception that a monitoring guard has caught and picks the result code for it.
 */
#include "monitoring/database/monitoring_guard.h"

#include "foundation/log/log.h"
#include "monitoring/database/local_db_results.h"
#include "monitoring/sqlite/sqlite3_exception.h"

bool TranslateDatabaseError(const cGuardSite& site, uint32_t& code)
{
    try {
        // Rethrows the exception being handled to test its type, so this must run inside a catch
        // block; elsewhere `throw;` ends the program.
        throw;
    } catch (const CppSQLite3Exception& e) {
        LogError("%s(%s) - %S (%ld)", site.Method(), site.Where().c_str(), e.Message(),
                 static_cast<long>(e.Code()));
        code = KeltLocalDBDLL::ResultFromSQLiteError(e.Code());
        return true;
    } catch (...) {
        // False leaves `code` untouched.
        return false;
    }
}
