/*
 * Opens the monitoring database and runs its statements over one locked connection. OpenDB lets
 * the local-database layer create or upgrade the file, then opens this class's own connection to
 * it and reads the identity record, so it has to succeed before the statement methods are used.
 * Execute, Insert and Read take the recursive lock and go through Prepare, which takes none
 * itself. The methods that return a ResultCode turn exceptions into codes by their guard, while
 * the statement methods let them pass to the caller.
 */
#include "monitoring/database/monitoring_db.h"

#include <sqlite3.h>

#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "monitoring/database/database_file.h"
#include "monitoring/database/monitoring_guard.h"
#include "platform/folders.h"
#include "platform/format.h"

namespace {

// How long SQLite keeps retrying while another connection holds the file. After that the statement
// fails with SQLITE_BUSY, which the guard turns into ORX_ERROR_TIMEOUT.
constexpr int kBusyTimeoutMs = 4000;

}  // namespace

cMonitoringDB::cMonitoringDB(const sMonitoringDBSettings& settings, const ILoggingLevel& level,
                             platform::Clock& clock)
    : m_Settings(settings), m_Level(level), m_LocalDB(settings.LocalDB, clock)
{
}

ResultCode cMonitoringDB::OpenDB(const std::string* path)
{
    static constexpr const char* kMethod = "cSMARTThread::OpenDB";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (m_Level.IsLoggingLevelAtLeast10()) LogTrace("%s...", kMethod);
        std::lock_guard lock(m_csDB);
        // Compares the header used at compile time with the library that is running; the two can
        // differ when SQLite is linked as a separate library.
        if (std::strcmp(sqlite3_sourceid(), SQLITE_SOURCE_ID) != 0)
            RaiseError("SQLite header and source version mismatch\n%hs\n%hs\n", sqlite3_sourceid(),
                       SQLITE_SOURCE_ID);
        LogInfo("SQLite: Header v%S, Library v%S", SQLITE_VERSION, sqlite3_libversion());

        const std::string file =
            path != nullptr ? *path : platform::Format("%s\\%s", m_Settings.sSmdFolder, "current.smd");
        if (const ResultCode r = m_LocalDB.Initialize(0, m_Settings.sSmdFolder, "current"); r != 0)
            RaiseErrorCode(result, r, "m_LocalDB.Initialize -> 0x%lx (%s)", r, GetErrorText(r));
        // Set after Initialize, which was given the default folder and name, so that the layer
        // works on the same file that is opened below even when `path` names another one.
        m_LocalDB.SetDatabasePath(file);
        // ORX_ERROR_ALREADY_EXISTS is the normal answer for an existing file and the only one that
        // leads to an upgrade. ORX_ERROR_NOTHING_TO_DO from the upgrade counts as success as well.
        if (const ResultCode created = m_LocalDB.Create(0); created == ORX_ERROR_ALREADY_EXISTS) {
            LogInfo("LocalDB already exists -> Upgrade it if needed");
            const ResultCode upgraded = m_LocalDB.Upgrade(0);
            if (upgraded == ORX_ERROR_NOTHING_TO_DO)
                LogInfo("LocalDB schema is up to date");
            else if (upgraded == 0)
                LogInfo("LocalDB successfully upgraded");
            else
                RaiseErrorCode(result, upgraded, "LocalDB.Upgrade -> 0x%lx (%s)", upgraded,
                               GetErrorText(upgraded));
        } else if (created != 0) {
            RaiseErrorCode(result, created, "LocalDB.Create -> 0x%lx (%s)", created, GetErrorText(created));
        }

        // Opened only after the creation or upgrade has succeeded, so statements prepared on this
        // connection find the complete schema.
        OpenMonitoringFile(m_DB, platform::ToNativePath(file), m_Settings.LocalDB.bEncrypted);
        m_DB.SetBusyTimeout(kBusyTimeoutMs);
        if (m_Level.IsLoggingLevelAtLeast30()) {
            LogInfo("sqlite3_busy_timeout=%d", kBusyTimeoutMs);
            LogInfo("PRE-TXN AUTO COMMIT=%S", m_DB.IsInAutoCommit() ? "Y" : "N");
            LogInfo("sqlite3_threadsafe=%S", sqlite3_threadsafe() != 0 ? "Y" : "N");
        }
        // Takes m_csDB again on the same thread, which only a recursive mutex allows.
        if (const ResultCode r = GetLocalDBRecord(); r != 0)
            RaiseErrorCode(result, r, "GetLocalDBRecord -> 0x%lx (%s)", r, GetErrorText(r));
        if (m_Level.IsLoggingLevelAtLeast40()) LogTrace("%s OK", kMethod);
        return 0;
    });
}

ResultCode cMonitoringDB::CloseDB()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cSMARTThread::CloseDB", result, kMonitoringGuard, [&]() -> ResultCode {
        std::lock_guard lock(m_csDB);
        m_DB.Close();
        return 0;
    });
}

ResultCode cMonitoringDB::GetLocalDBRecord()
{
    static constexpr const char* kMethod = "cSMARTThread::GetLocalDBRecord";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (m_Level.IsLoggingLevelAtLeast10()) LogTrace("%s ...", kMethod);
        std::string localDBGUID;
        std::string installationGUID;
        bool found = false;
        Read("SELECT LocalDBGUID, KeltInstallationGUID FROM SM_LocalDB LIMIT 1", {},
             [&](const CppSQLite3Query& row) {
                 localDBGUID = row.ReadText(0, "");
                 installationGUID = row.ReadText(1, "");
                 found = true;
             });
        if (!found) RaiseError("SM_LocalDB is empty!");
        {
            // Read has released the lock by now, so it is taken again: the getters may copy these
            // strings on another thread at the same moment.
            std::lock_guard lock(m_csDB);
            m_sLocalDBGUID = localDBGUID;
            m_sInstallationGUID = installationGUID;
        }
        if (m_Level.IsLoggingLevelAtLeast40())
            LogTrace("LocalDBGUID='%s', KeltInstallationGUID='%s'", localDBGUID, installationGUID);
        return 0;
    });
}

// Returns a copy made under the lock; a reference would still be in use after the lock is gone.
std::string cMonitoringDB::LocalDBGUID() const
{
    std::lock_guard lock(m_csDB);
    return m_sLocalDBGUID;
}

std::string cMonitoringDB::InstallationGUID() const
{
    std::lock_guard lock(m_csDB);
    return m_sInstallationGUID;
}

// The caller must hold m_csDB, and keep it until the returned statement has run and is destroyed.
CppSQLite3Statement cMonitoringDB::Prepare(const std::string& sql, const Binder& bind)
{
    if (m_Level.IsLoggingLevelAtLeast40()) LogTrace("%hs", sql);
    CppSQLite3Statement statement = m_DB.PrepareStatement(sql);
    // GetLocalDBRecord passes {} for a query without parameters; calling an empty std::function
    // would throw std::bad_function_call.
    if (bind) bind(statement);
    return statement;
}

int cMonitoringDB::Execute(const std::string& sql, const Binder& bind)
{
    std::lock_guard lock(m_csDB);
    // The temporary statement is destroyed at the end of this expression, before the lock is
    // released.
    return Prepare(sql, bind).Run();
}

int64_t cMonitoringDB::Insert(const std::string& sql, const Binder& bind)
{
    std::lock_guard lock(m_csDB);
    Prepare(sql, bind).Run();
    return m_DB.GetLastInsertedRowId();
}

// `row` is called with the lock held and the query still open. It may run further statements on
// the same thread, but a slow one holds up the other threads. The query is destroyed before the
// statement it came from.
void cMonitoringDB::Read(const std::string& sql, const Binder& bind, const RowReader& row)
{
    std::lock_guard lock(m_csDB);
    CppSQLite3Statement statement = Prepare(sql, bind);
    for (CppSQLite3Query query = statement.RunQuery(); !query.AtEnd(); query.Advance()) row(query);
}
