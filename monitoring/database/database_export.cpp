/*
 * Runs the two periodic database jobs, each in the same pattern: take the time, decide under the
 * settings lock whether the job is due, then work on the local database with the lock released.
 * StartRun makes that decision for both and records the run. An export is written to Temp and then
 * moved to Outcoming, after files left by earlier runs have been tried again.
 */
#include "monitoring/database/database_export.h"

#include <system_error>

#include "foundation/error_raising.h"
#include "foundation/system_time.h"
#include "monitoring/database/file_move.h"
#include "monitoring/database/monitoring_guard.h"
#include "platform/folders.h"
#include "platform/format.h"

namespace {

// Exports and their folders are shared with the `kelt` group; new files take the
// group of the folder.
constexpr unsigned kExportFolderMode = 02770;

// The installation GUID comes from the database: it must not be able to lead the
// file anywhere else.
bool CanNameAFile(const std::string& text)
{
    // Export joins its paths with backslashes and converts them to native ones, so both separators
    // are refused. The cast keeps bytes from 0x80 up from counting as negative, which would refuse
    // them as control characters.
    for (char c : text)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

}  // namespace

// Only references are kept, so the database, the settings and the clock must outlive this object.
cDatabaseExportPurge::cDatabaseExportPurge(cMonitoringDB& db, CKeltSettings& settings, platform::Clock& clock)
    : m_DB(db), m_Settings(settings), m_Clock(clock)
{
}

// The caller must hold the settings lock, since `lastRun` refers to a field of the shared SMART
// settings. A run is due only when more than the period has passed: with 60 minutes, 3600 seconds
// is too early and 3601 is enough.
bool cDatabaseExportPurge::StartRun(uint32_t periodMinutes, platform::SystemTime& lastRun,
                                    const platform::SystemTime& now)
{
    // An unreadable last run counts as none.
    if (IsSystemTimeSet(lastRun) && SystemTimeDiffSeconds(lastRun, now) / 60.0 <= periodMinutes) return false;
    lastRun = now;
    bool failed = false;
    const bool written =
        KELT_GUARDED("CKeltSettings::WriteSMART", failed, [&] { return m_Settings.WriteSMART(); });
    // A failed write does not stop the job. The new time still stands in memory and holds back the
    // next run.
    if (!written) LogError("KeltSettings.WriteSMART -> FALSE");
    return true;
}

void cDatabaseExportPurge::MoveLeftExports(const std::filesystem::path& tempFolder,
                                           const std::filesystem::path& outFolder)
{
    std::error_code error;
    // With the error_code form, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(tempFolder, error)) {
        if (!entry.is_regular_file(error) || entry.path().extension() != ".smc") continue;
        if (m_DB.LocalDB().Check(entry.path()) != 0) {
            LogWarn("'%s' is not a whole export -> left in Temp", entry.path().string());
            continue;
        }
        const std::filesystem::path target = outFolder / entry.path().filename();
        LogTrace("Move to '%s'...", target.string());
        // A failed move is only logged, so the remaining files still get their turn and the new
        // export still goes ahead.
        if (const uint32_t code = MoveFileNoReplace(entry.path(), target); code != 0)
            LogError("MoveFile -> 0x%lx (%s)", code, GetErrorText(code));
    }
}

ResultCode cDatabaseExportPurge::Export()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cSMARTThread::Export", result, kMonitoringGuard, [&]() -> ResultCode {
        // Read once, so the stored last-run time and the time in the file name are the same.
        const platform::SystemTime now = m_Clock.UtcTime();
        std::string smdFolder;
        {
            // The lock covers only the decision and the copy of the folder name; the slow export
            // must not hold up other users of the settings.
            std::lock_guard lock(m_Settings.Lock());
            sSMARTSettings& smart = m_Settings.m_SMART;
            if (smart.dwExportationPeriod == 0) return ORX_ERROR_NOTHING_TO_DO;
            if (!StartRun(smart.dwExportationPeriod, smart.stExportationLastRunDateTime, now))
                return ORX_ERROR_NOTHING_TO_DO;
            smdFolder = m_Settings.m_Directories.sSmdFiles;
        }

        const std::string guid = m_DB.InstallationGUID();
        if (!CanNameAFile(guid))
            RaiseErrorCode(result, ORX_ERROR_BAD_INPUT_DATA,
                           "Installation GUID '%s' can not be part of a file name", guid);
        // The fields run from year to second with leading zeros, so names of one installation sort
        // by time.
        const std::string name = platform::Format("%s %04u%02u%02u %02u%02u%02u.smc", guid, now.wYear,
                                                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
        const std::string tempFolder = smdFolder + "\\Temp";
        const std::string outFolder = smdFolder + "\\Outcoming";
        platform::EnsureFolder(platform::ToNativePath(tempFolder), kExportFolderMode);
        platform::EnsureFolder(platform::ToNativePath(outFolder), kExportFolderMode);
        // Done before the new export, so older files are moved even when there is nothing new to
        // export.
        MoveLeftExports(platform::ToNativePath(tempFolder), platform::ToNativePath(outFolder));

        const std::string tempPath = tempFolder + "\\" + name;
        const std::string outPath = outFolder + "\\" + name;
        LogTrace("Exporting to '%s'...", tempPath);
        const ResultCode exported = m_DB.LocalDB().Export(tempPath);
        // Counts as a completed run, so the caller gets 0 and not the code that means no export
        // was due.
        if (exported == ORX_ERROR_NOTHING_TO_DO) {
            LogTrace("Nothing to export");
            return 0;
        }
        if (exported != 0)
            RaiseErrorCode(result, exported, "m_LocalDB.Export -> 0x%lx (%s)", exported,
                           GetErrorText(exported));
        LogTrace("Move to '%s'...", outPath);
        if (const uint32_t moved =
                MoveFileNoReplace(platform::ToNativePath(tempPath), platform::ToNativePath(outPath));
            moved != 0)
            RaiseErrorCode(result, moved, "MoveFile -> 0x%lx (%s)", moved, GetErrorText(moved));
        LogTrace("Export successful");
        return 0;
    });
}

ResultCode cDatabaseExportPurge::Purge()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cSMARTThread::Purge", result, kMonitoringGuard, [&]() -> ResultCode {
        const platform::SystemTime now = m_Clock.UtcTime();
        uint32_t days = 0;
        {
            std::lock_guard lock(m_Settings.Lock());
            sSMARTSettings& smart = m_Settings.m_SMART;
            // Copied under the lock because the purge below uses it after the lock is released.
            days = smart.dwPurgeNbDaysToKeepCalibration;
            // Checked before StartRun, so a purge that is switched off leaves its last-run time
            // untouched.
            if (days == 0 || smart.dwPurgePeriod == 0) return 0;
            if (!StartRun(smart.dwPurgePeriod, smart.stPurgeLastRunDateTime, now))
                return ORX_ERROR_NOTHING_TO_DO;
        }
        LogTrace("Purging database...");
        if (const ResultCode purged = m_DB.LocalDB().Purge(days); purged != 0)
            RaiseErrorCode(result, purged, "m_LocalDB.Purge -> 0x%lx (%s)", purged, GetErrorText(purged));
        LogTrace("Purge successful");
        return 0;
    });
}
