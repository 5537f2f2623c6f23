#pragma once
// cLocalDB: the local-database layer of the monitoring database file: it creates
// the file with its schema and identity row, upgrades an older schema, exports a
// copy of the database and purges old rows. Each operation opens its own
// connection to the file (busy time-out 4000 ms, so short locks of other
// programs are waited for) and returns a result code, logging its failures by the
// monitoring convention with "cLocalDB::<operation>".
// Not thread-safe: one owner (the monitoring database) calls it.

#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/result_codes.h"
#include "platform/clock.h"

class CppSQLite3DB;

// How the monitoring database is kept.
struct sLocalDBSettings {
    bool bEncrypted = true;         // the file is encrypted with the monitoring database key
    std::string sInstallationGUID;  // stored in the SM_LocalDB row of a new database
};

class cLocalDB {
public:
    cLocalDB(const sLocalDBSettings& settings, platform::Clock& clock);

    const sLocalDBSettings& Settings() const { return m_Settings; }

    // The folder of the database (system form, created when missing) and the base
    // name of its file; the path becomes "<folder>\<base name>.smd".
    // ORX_ERROR_FILE_ACCESS when the folder cannot be made.
    ResultCode Initialize(uint32_t flags, const std::string& folder, const std::string& baseName);
    // Another file (system form).
    ResultCode SetDatabasePath(const std::string& path);
    const std::string& DatabasePath() const { return m_sPath; }

    // A new file with every table and an SM_LocalDB row (a new LocalDBGUID and the
    // installation GUID): 0. An existing non-empty file: ORX_ERROR_ALREADY_EXISTS,
    // unless its content is no whole database of the set form and key (Check):
    // then it is renamed aside, with its journal files, as
    // "<file name>.YYYYMMDD-hhmmss.bad" (UTC), logged with both names, and a new
    // file is made in its place. Nothing is deleted. A failed creation removes the
    // half-made file.
    ResultCode Create(uint32_t flags);
    // Adds the tables, columns and indexes the file lacks: 0, or
    // ORX_ERROR_NOTHING_TO_DO when its schema is complete.
    // Create and Upgrade also add the indicator definitions of a definitions file
    // in the database's folder (monitoring/database/indicator_definitions_file.h)
    // that the table lacks; a faulty file is logged and changes neither result.
    ResultCode Upgrade(uint32_t flags);
    // Writes a copy of the database to `path` (system form; a new file of mode
    // 0640, encrypted like the database): 0. ORX_ERROR_NOTHING_TO_DO, and no file,
    // when no session was ever recorded. The copy is written under a temporary
    // name in the same folder (".<file name>.XXXXXX", which never ends like an
    // export) and takes its name only once it is whole and passes Check, so a run
    // cut short never leaves a partial file under `path`. A file that exists
    // already is not replaced (ORX_ERROR_ALREADY_EXISTS); a failed copy removes its
    // temporary file.
    ResultCode Export(const std::string& path);
    // Removes the samples and events older than `daysToKeep` days (by their
    // UpdatedOn and CreatedOn), except the newest sample of each indicator and
    // parameter pair of an arm and the samples that raised an alert.
    ResultCode Purge(uint32_t daysToKeep);
    // Opens `path` (native form) as a database of the set form and key and has
    // SQLite check its pages (quick_check): 0 when it is whole.
    // ORX_ERROR_INVALID_FORMAT when its content is the fault (not a database,
    // another form or key, damaged or cut short); another failure code when it
    // could not be looked at (missing, busy, no access, no key).
    ResultCode Check(const std::filesystem::path& path) const;

private:
    void OpenFile(CppSQLite3DB& db, const std::filesystem::path& path) const;
    // Renames the file and its journal files aside (see Create).
    void SetAside(const std::filesystem::path& path) const;
    void AddGivenIndicatorDefinitions() const;

    sLocalDBSettings m_Settings;
    platform::Clock& m_Clock;
    std::string m_sPath;
};
