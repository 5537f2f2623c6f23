/*
 * Keeps the life cycle of one database file: making it, upgrading it, copying it out, trimming it
 * and moving it away when its content is unusable. Every operation opens a connection of its own
 * through OpenFile, so the busy time-out and the encryption setting are applied alike, and runs
 * its body under KELT_GUARDED, which yields the result code. Create relies on Check to decide
 * whether an existing file may be set aside, and Export relies on it before a copy gets its final
 * name. A path must be set by Initialize or SetDatabasePath before the other operations use
 * m_sPath.
 */
#include "monitoring/database/local_db.h"

#include <sqlite3.h>

#include <array>
#include <random>
#include <system_error>

#include "foundation/files/text_file.h"
#include "foundation/log/log.h"
#include "monitoring/database/database_file.h"
#include "monitoring/database/file_move.h"
#include "monitoring/database/indicator_definitions_file.h"
#include "monitoring/database/local_db_schema.h"
#include "monitoring/database/monitoring_guard.h"
#include "monitoring/sqlite/db_transaction.h"
#include "monitoring/sqlite/sqlite3_db.h"
#include "monitoring/sqlite/sqlite3_exception.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/io/file_handle.h"

namespace {

constexpr int kLocalBusyTimeoutMs = 4000;
constexpr int64_t kSecondsPerDay = 86400;

// A new random identifier in the registry form {XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}.
std::string NewGuidText()
{
    std::random_device random;
    std::array<uint8_t, 16> bytes{};
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    // These two masks set the version and variant bits of a random (version 4) GUID. The high
    // digit of byte 6 becomes 4, so 0xAB turns into 0x4B; the top two bits of byte 8 become 10, so
    // 0xFF turns into 0xBF and that digit is 8, 9, A or B.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string text = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += platform::Format("%02X", bytes[i]);
    }
    return text + "}";
}

bool IsNonEmptyFile(const std::filesystem::path& path)
{
    std::error_code error;
    // On failure file_size returns the largest possible value, which is greater than 0, so the
    // error must be tested as well. A missing file therefore counts as not non-empty.
    return std::filesystem::file_size(path, error) > 0 && !error;
}

}  // namespace

cLocalDB::cLocalDB(const sLocalDBSettings& settings, platform::Clock& clock)
    : m_Settings(settings), m_Clock(clock)
{
}

void cLocalDB::OpenFile(CppSQLite3DB& db, const std::filesystem::path& path) const
{
    db.SetBusyTimeout(kLocalBusyTimeoutMs);
    OpenMonitoringFile(db, path, m_Settings.bEncrypted);
}

ResultCode cLocalDB::Initialize(uint32_t /*flags*/, const std::string& folder, const std::string& baseName)
{
    // The path is kept in system form; each use converts it with ToNativePath before it reaches
    // the file system.
    m_sPath = folder + "\\" + baseName + ".smd";
    return platform::EnsureFolder(platform::ToNativePath(folder)) ? ResultCode{0} : ORX_ERROR_FILE_ACCESS;
}

ResultCode cLocalDB::SetDatabasePath(const std::string& path)
{
    m_sPath = path;
    return 0;
}

ResultCode cLocalDB::Create(uint32_t /*flags*/)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cLocalDB::Create", result, kMonitoringGuard, [&]() -> ResultCode {
        const std::filesystem::path path = platform::ToNativePath(m_sPath);
        // A missing or empty file skips this block and is filled in place.
        if (IsNonEmptyFile(path)) {
            // Only a file whose content is the fault is replaced; one that could not
            // be looked at is left to the upgrade, which reports why.
            if (Check(path) != ORX_ERROR_INVALID_FORMAT) return ORX_ERROR_ALREADY_EXISTS;
            // If a rename fails this raises, and Create ends before a new file is begun.
            SetAside(path);
        }
        try {
            CppSQLite3DB db;
            OpenFile(db, path);
            // Schema and identity row are written in one transaction, so no other connection sees
            // tables without the SM_LocalDB row.
            RunInTransaction(db, [&] {
                CreateMonitoringSchema(db);
                CppSQLite3Statement insert = db.PrepareStatement(
                    "INSERT INTO SM_LocalDB (LocalDBGUID, KeltInstallationGUID) VALUES (:LocalDBGUID, "
                    ":KeltInstallationGUID);");
                insert.BindText(":LocalDBGUID", NewGuidText());
                insert.BindText(":KeltInstallationGUID", m_Settings.sInstallationGUID);
                return insert.Run();
            });
            db.Close();
        } catch (...) {
            // The connection is declared inside the try block and is already destroyed when the
            // half-made file is deleted.
            platform::DeleteFile(path);
            throw;
        }
        AddGivenIndicatorDefinitions();
        return 0;
    });
}

ResultCode cLocalDB::Upgrade(uint32_t /*flags*/)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cLocalDB::Upgrade", result, kMonitoringGuard, [&]() -> ResultCode {
        CppSQLite3DB db;
        OpenFile(db, platform::ToNativePath(m_sPath));
        const bool upgraded = UpgradeMonitoringSchema(db);
        db.Close();
        // Runs whether or not the schema changed, so definitions put into the file later are
        // picked up by the next Upgrade. It opens its own connection, hence the Close before it.
        AddGivenIndicatorDefinitions();
        return upgraded ? ResultCode{0} : ORX_ERROR_NOTHING_TO_DO;
    });
}

// Has a guard of its own and drops the result, so a failure in here is logged but does not reach
// the guard of Create or Upgrade.
void cLocalDB::AddGivenIndicatorDefinitions() const
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    KELT_GUARDED("cLocalDB::AddGivenIndicatorDefinitions", result, kMonitoringGuard, [&]() -> ResultCode {
        const std::filesystem::path file =
            platform::ToNativePath(m_sPath).parent_path() / kIndicatorDefinitionsFile;
        std::error_code error;
        // The file is optional; its absence is no failure.
        if (!std::filesystem::exists(file, error)) return 0;
        const std::string name = platform::FromNativePath(file);
        std::string text;
        if (!ReadTextFile(name, text)) RaiseError("'%s' cannot be read", name);
        // The whole text is parsed before the database is opened, so one bad line means that none
        // of the file's definitions are added.
        const std::vector<sIndicatorDefinitionEntry> definitions = ParseIndicatorDefinitions(text, name);
        CppSQLite3DB db;
        OpenFile(db, platform::ToNativePath(m_sPath));
        const int added = AddIndicatorDefinitions(db, definitions);
        if (added > 0) LogInfo("%d indicator definitions added from '%s'", added, name);
        return 0;
    });
}

ResultCode cLocalDB::Export(const std::string& path)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cLocalDB::Export", result, kMonitoringGuard, [&]() -> ResultCode {
        CppSQLite3DB source;
        OpenFile(source, platform::ToNativePath(m_sPath));
        if (source.RunScalarQuery("SELECT COUNT(*) FROM SM_Session", 0) == 0) return ORX_ERROR_NOTHING_TO_DO;

        const std::filesystem::path target = platform::ToNativePath(path);
        std::error_code error;
        // An early test that spares a useless copy. It does not settle the matter: a target that
        // appears during the copy is caught by MoveFileNoReplace at the end.
        if (std::filesystem::exists(target, error))
            RaiseErrorCode(result, ORX_ERROR_ALREADY_EXISTS, "'%s' already exists", path);
        // A new file of this process, whose name no export run takes for an export.
        platform::FileHandle file;
        std::filesystem::path partial;
        // The temporary file must lie in the target's folder, because the final move works by a
        // hard link, which cannot cross file systems.
        if (!file.CreatePrivate(target.parent_path(), "." + target.filename().string() + ".", partial))
            RaiseErrorCode(result, ORX_ERROR_FILE_ACCESS, "Can not create a file beside '%s' (%s)", path,
                           GetLastErrorText());
        file.Close();
        try {
            // The file gets its mode before any byte of the copy is written.
            std::filesystem::permissions(partial, std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_write |
                                                      std::filesystem::perms::group_read);
            CppSQLite3DB copy;
            // The file is still empty here, which OpenMonitoringFile accepts and turns into a
            // database of the set form.
            OpenFile(copy, partial);
            source.CopyTo(copy);
            copy.Close();
            // Check opens the file anew, so it tests what a later reader will find; the copy has
            // to be closed first.
            if (const ResultCode checked = Check(partial); checked != 0)
                RaiseErrorCode(result, checked, "The copy for '%s' is not a whole database", path);
            if (const uint32_t moved = MoveFileNoReplace(partial, target); moved != 0)
                RaiseErrorCode(
                    result,
                    moved == platform::kErrorAlreadyExists ? ORX_ERROR_ALREADY_EXISTS : ORX_ERROR_FILE_ACCESS,
                    "MoveFile -> 0x%lx (%s)", moved, GetErrorText(moved));
        } catch (...) {
            platform::DeleteFile(partial);
            throw;
        }
        return 0;
    });
}

ResultCode cLocalDB::Purge(uint32_t daysToKeep)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cLocalDB::Purge", result, kMonitoringGuard, [&]() -> ResultCode {
        CppSQLite3DB db;
        OpenFile(db, platform::ToNativePath(m_sPath));
        // The clock value is divided by 1000 to match the stored seconds. With a clock of
        // 1000000000000 and 30 days the cutoff is 1000000000 - 2592000 = 997408000. A row stamped
        // exactly with the cutoff stays, since the deletes compare with "<".
        const int64_t cutoff = m_Clock.Now() / 1000 - static_cast<int64_t>(daysToKeep) * kSecondsPerDay;
        RunInTransaction(db, [&] {
            // The IS NOT NULL filter is essential: with a NULL in the list, NOT IN is never true
            // and no sample would be deleted. GROUP BY puts NULL parameters into one group, so an
            // indicator without parameters keeps its newest sample too, newest being the highest
            // SampleID.
            CppSQLite3Statement samples = db.PrepareStatement(
                "DELETE FROM SM_IndicatorSample WHERE UpdatedOn<:Cutoff AND SampleID NOT IN (SELECT SampleID "
                "FROM "
                "SM_Alert WHERE SampleID IS NOT NULL) AND SampleID NOT IN (SELECT MAX(SampleID) FROM "
                "SM_IndicatorSample GROUP BY ArmID, IndicatorId, Parameter1, Parameter2);");
            samples.BindInteger64(":Cutoff", cutoff);
            samples.Run();
            CppSQLite3Statement events = db.PrepareStatement("DELETE FROM SM_Event WHERE CreatedOn<:Cutoff;");
            events.BindInteger64(":Cutoff", cutoff);
            return events.Run();
        });
        return 0;
    });
}

ResultCode cLocalDB::Check(const std::filesystem::path& path) const
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cLocalDB::Check", result, kMonitoringGuard, [&]() -> ResultCode {
        std::error_code error;
        // Missing and empty are told apart on purpose: Create replaces a file only for
        // ORX_ERROR_INVALID_FORMAT.
        if (!std::filesystem::exists(path, error))
            RaiseErrorCode(result, ORX_ERROR_NOT_FOUND, "'%s' is missing", path.string());
        // Opening would make an empty file a new database.
        if (!IsNonEmptyFile(path))
            RaiseErrorCode(result, ORX_ERROR_INVALID_FORMAT, "'%s' is empty", path.string());
        CppSQLite3DB db;
        OpenFile(db, path);
        // quick_check answers with a single row "ok" or with rows that describe problems; the
        // first row is enough for the verdict and the error text.
        const std::string verdict = db.RunQuery("PRAGMA quick_check").ReadText(0, "");
        if (verdict != "ok")
            throw CppSQLite3Exception(SQLITE_CORRUPT,
                                      platform::Format("'%s' is damaged: %s", path.string(), verdict));
        return 0;
    });
}

void cLocalDB::SetAside(const std::filesystem::path& path) const
{
    // Taken once, so the database and its journals share the same stamp.
    const platform::SystemTime now = m_Clock.UtcTime();
    const std::string stamp = platform::Format(".%04u%02u%02u-%02u%02u%02u.bad", now.wYear, now.wMonth,
                                               now.wDay, now.wHour, now.wMinute, now.wSecond);
    // A journal left beside the file belongs to it and goes first: a new file must
    // never take it for its own.
    for (const char* suffix : {"-journal", "-wal", "-shm", ""}) {
        const std::filesystem::path from = path.string() + suffix;
        std::error_code error;
        // symlink_status looks at the link and not at its target, so a dangling link is moved as
        // well. A status that cannot be read is not skipped either; the move then reports the
        // error.
        if (std::filesystem::symlink_status(from, error).type() == std::filesystem::file_type::not_found)
            continue;
        // SQLite finds a journal by the database name plus suffix. With the suffix after the
        // stamp, "x.smd-wal" becomes "x.smd<stamp>-wal" and still fits the renamed "x.smd<stamp>".
        const std::filesystem::path to = path.string() + stamp + suffix;
        if (const uint32_t moved = MoveFileNoReplace(from, to); moved != 0)
            RaiseError("MoveFile '%s' -> 0x%lx (%s)", from.string(), moved, GetErrorText(moved));
        if (*suffix != '\0')
            LogInfo("'%s' set aside as '%s'", from.string(), to.string());
        else
            LogError("The monitoring database '%s' can not be used -> set aside as '%s', a new one is made",
                     m_sPath, m_sPath + stamp);
    }
}
