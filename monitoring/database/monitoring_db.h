#pragma once
// cMonitoringDB: the database of self-monitoring: the one connection to the
// monitoring database file, the local-database layer that creates, upgrades,
// exports and purges the file, and the identity read from SM_LocalDB.
//
// Threads: the connection is shared by every thread that enters self-monitoring.
// Each statement runs under the database lock (recursive) together with the row
// id it inserted, and a transaction holds the lock from its start to its end, so
// no thread reads another's row id and no thread's writes fall inside another
// thread's transaction. The statements of the tables are free functions over this
// class (monitoring/*_statements.h); they bind every value as a parameter and
// throw CppSQLite3Exception on failure. At logging level 40 each statement text
// is logged (Trace) before it runs; the texts never hold values.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/log/logging_level.h"
#include "foundation/result_codes.h"
#include "monitoring/database/local_db.h"
#include "monitoring/sqlite/db_transaction.h"
#include "monitoring/sqlite/sqlite3_db.h"
#include "platform/clock.h"

struct sMonitoringDBSettings {
    std::string sSmdFolder;    // the Smd data folder (system form): "current.smd" and the exports
    sLocalDBSettings LocalDB;  // encryption and the installation GUID
};

class cMonitoringDB {
public:
    cMonitoringDB(const sMonitoringDBSettings& settings, const ILoggingLevel& level, platform::Clock& clock);
    cMonitoringDB(const cMonitoringDB&) = delete;
    cMonitoringDB& operator=(const cMonitoringDB&) = delete;

    // Creates or upgrades the file, opens and checks the connection and reads
    // SM_LocalDB. `path`: another file (system form), or null for
    // "<Smd folder>\current.smd". A failure may leave the connection open; CloseDB
    // closes it.
    ResultCode OpenDB(const std::string* path);
    // Closes the connection; nothing when none is open.
    ResultCode CloseDB();
    // Reads LocalDBGUID and KeltInstallationGUID of SM_LocalDB; an empty table
    // raises "SM_LocalDB is empty!" and keeps the previous values.
    ResultCode GetLocalDBRecord();

    std::string LocalDBGUID() const;
    std::string InstallationGUID() const;
    const sMonitoringDBSettings& Settings() const { return m_Settings; }
    cLocalDB& LocalDB() { return m_LocalDB; }

    using Binder = std::function<void(CppSQLite3Statement&)>;
    using RowReader = std::function<void(const CppSQLite3Query&)>;
    // Prepares `sql`, binds its parameters and runs it; returns the changed rows.
    int Execute(const std::string& sql, const Binder& bind);
    // The same for an insertion; returns the row id it inserted.
    int64_t Insert(const std::string& sql, const Binder& bind);
    // Runs a query and hands each row to `row`.
    void Read(const std::string& sql, const Binder& bind, const RowReader& row);
    // Runs `work` (which returns a value) in one transaction under the lock:
    // committed when it returns, rolled back when it throws.
    template <class Work>
    auto RunTransaction(Work&& work)
    {
        std::lock_guard lock(m_csDB);
        return RunInTransaction(m_DB, std::forward<Work>(work));
    }

private:
    CppSQLite3Statement Prepare(const std::string& sql, const Binder& bind);

    const sMonitoringDBSettings m_Settings;
    const ILoggingLevel& m_Level;
    mutable std::recursive_mutex m_csDB;
    CppSQLite3DB m_DB;
    cLocalDB m_LocalDB;
    std::string m_sLocalDBGUID;
    std::string m_sInstallationGUID;
};
