#pragma once
// The periodic export and purge of the monitoring database, run by the
// monitoring loop. Each job runs at most once per period of the SMART settings
// (ExportationPeriod, PurgePeriod, in minutes; 0 switches the job off); its
// last-run time is stored in the settings before the work, so a failed run waits
// for the next period too.
//
// Export files are named "<installation GUID> YYYYMMDD hhmmss.smc" (UTC), written
// into the Temp subfolder of the SmdFiles folder (mode 0640; the group of the
// folder, `kelt`) and moved, never over an existing file, into its Outcoming
// subfolder for other programs to take. An export gets its ".smc" name only once
// it is whole (cLocalDB::Export), so a run cut short leaves no ".smc" behind. A
// file whose move failed stays in Temp and is moved by the next export run when it
// opens as a whole database; any other ".smc" there (a partial file of an older
// version) is logged and left where it is.
// Both jobs run on the monitoring thread only.

#include <filesystem>

#include "foundation/result_codes.h"
#include "foundation/settings/kelt_settings.h"
#include "monitoring/database/monitoring_db.h"
#include "platform/clock.h"

class cDatabaseExportPurge {
public:
    cDatabaseExportPurge(cMonitoringDB& db, CKeltSettings& settings, platform::Clock& clock);

    // ORX_ERROR_NOTHING_TO_DO when no export was due (the loop may purge then); 0
    // after an export run, also when there was nothing to export; else the failure
    // code, the Win32 error of a failed move among them.
    ResultCode Export();
    // 0 after a purge run or when purging is off (PurgePeriod or
    // PurgeNbDaysToKeepCalibration 0), ORX_ERROR_NOTHING_TO_DO when none was due,
    // else the failure code. Keeps PurgeNbDaysToKeepCalibration days of rows.
    ResultCode Purge();

private:
    // True when a job of `periodMinutes` last run at `lastRun` is due at `now`;
    // then `lastRun` becomes `now` and the SMART settings are written.
    bool StartRun(uint32_t periodMinutes, platform::SystemTime& lastRun, const platform::SystemTime& now);
    // Moves the whole exports that an earlier failed move left in `tempFolder`.
    void MoveLeftExports(const std::filesystem::path& tempFolder, const std::filesystem::path& outFolder);

    cMonitoringDB& m_DB;
    CKeltSettings& m_Settings;
    platform::Clock& m_Clock;
};
