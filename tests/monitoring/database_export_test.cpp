/*
 * Runs the export and purge jobs of cDatabaseExportPurge on a real monitoring database in a
 * temporary folder, with a test clock that decides what is due and how files are named. An export
 * is written to Temp and then moved to Outcoming, while a purge deletes rows in the database
 * itself. The fixture and the jobs share one settings object: tests set periods and last run times
 * in it, and the jobs record their runs there. Outcomes are judged by result code, log text,
 * folder contents and the rows left, and exported copies are opened again with the configured key.
 */
#include <gmock/gmock.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "foundation/system_time.h"
#include "monitoring/database/database_export.h"
#include "monitoring/statements/alert_statements.h"
#include "monitoring/statements/event_statements.h"
#include "monitoring/statements/sample_statements.h"
#include "monitoring/statements/session_statements.h"
#include "platform/folders.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/monitoring_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// The installation GUID "G" followed by the test clock's start, 2024-03-05 07:08:09.
constexpr const char* kFirstExport = "G 20240305 070809.smc";

// Members are built in the order of their declaration, so m_DB and m_Settings must stand before
// m_Jobs, which is built from both. The constructor body runs later still, yet its values reach
// the jobs, because they work on m_Settings itself and not on a copy.
class DatabaseExportTest : public testsupport::MonitoringDBTest {
protected:
    DatabaseExportTest()
    {
        m_Settings.m_Directories.sSmdFiles = SmdFolder();
        // Periods are in minutes: 1440 is 24 hours, so a run 23 h 59 min after the last one is not
        // yet due.
        m_Settings.m_SMART.dwExportationPeriod = 1440;
        m_Settings.m_SMART.dwPurgePeriod = 1440;
        m_Settings.m_SMART.dwPurgeNbDaysToKeepCalibration = 30;
    }

    std::filesystem::path Temp() const { return m_Folder.Path() / "Temp"; }
    std::filesystem::path Outcoming() const { return m_Folder.Path() / "Outcoming"; }
    // A folder that does not exist gives an empty set, because the iterator reports the failure in
    // `error` instead of throwing. The set sorts the names, so ElementsAre can list them in a
    // fixed order.
    static std::set<std::string> Files(const std::filesystem::path& folder)
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The time `ago` before the clock's now.
    platform::SystemTime Before(std::chrono::minutes ago)
    {
        // A negative `ago` gives a time after now, as the "clock set back" case needs.
        return platform::UnixMillisToSystemTime(m_Clock.Now() - std::chrono::milliseconds(ago).count());
    }
    uint32_t UnixNow() { return static_cast<uint32_t>(m_Clock.Now() / 1000); }
    // One session row is enough to give Export something to write; a new database without it has
    // nothing to export.
    void RecordSession() { InsertSession(*m_DB, 0, 1, 1, 1, "2024-03-05 07:00:00.000"); }
    // Rows enough for a database of many pages.
    void Fill()
    {
        // 64 rows of 500 letters are 32,000 bytes of text, so a file cut in half loses whole pages
        // and not just a few bytes.
        m_DB->Execute("CREATE TABLE Filler (Text TEXT)", {});
        for (int i = 0; i < 64; ++i)
            m_DB->Execute("INSERT INTO Filler VALUES (:Text)", [&](CppSQLite3Statement& insert) {
                insert.BindText(":Text", std::string(500, static_cast<char>('a' + i % 26)));
            });
    }
    // Whether `file` opens with the key as a whole database.
    static bool OpensWhole(const std::filesystem::path& file)
    {
        // A file with another key, or one that is no database, makes SQLite throw, which counts as
        // not whole. On a database without faults quick_check returns the single row "ok".
        try {
            CppSQLite3DB db;
            testsupport::OpenRaw(db, file, testsupport::ConfiguredMonitoringKey());
            return db.RunQuery("PRAGMA quick_check").ReadText(0, "") == std::string("ok");
        } catch (const CppSQLite3Exception&) {
            return false;
        }
    }

    std::unique_ptr<cMonitoringDB> m_DB = OpenDefault();
    CKeltSettings m_Settings;
    cDatabaseExportPurge m_Jobs{*m_DB, m_Settings, m_Clock};
};

TEST_F(DatabaseExportTest, AnExportIsNamedFromTheClockWrittenInTempAndMovedToOutcoming)
{
    RecordSession();
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(m_Jobs.Export(), 0u);

    EXPECT_THAT(Files(Temp()), IsEmpty());
    EXPECT_THAT(Files(Outcoming()), ElementsAre(kFirstExport));
    // The log gives paths in the system's form with backslashes, while the checks on disk use the
    // real folders.
    const std::string temp = SmdFolder() + "\\Temp\\" + kFirstExport;
    const std::string out = SmdFolder() + "\\Outcoming\\" + kFirstExport;
    // One search string spans all three messages, so they must follow each other in this order
    // with nothing between them.
    EXPECT_THAT(log.Text(), HasSubstr("Trace|Exporting to '" + temp + "'...\nTrace|Move to '" + out +
                                      "'...\nTrace|Export successful\n"));
    EXPECT_THAT(log.Text(), Not(HasSubstr(testsupport::ConfiguredMonitoringKey())));

    const std::filesystem::path file = Outcoming() / kFirstExport;
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask drops the file type bits. 0640 lets the owner read and write, the group read, and
    // others do nothing.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // New files take the group of their folder, which is the kelt group's when it exists.
    struct stat folder {};
    ASSERT_EQ(stat(Temp().c_str(), &folder), 0);
    // The set-group-ID bit on Temp gives new files the folder's group, and a move by rename keeps
    // it, so the file in Outcoming still has the group of Temp.
    EXPECT_NE(folder.st_mode & S_ISGID, 0u);
    EXPECT_EQ(info.st_gid, folder.st_gid);
    // The id is negative where the system has no such group; only the comparison with the folder
    // applies then.
    if (platform::KeltGroupId() >= 0) {
        EXPECT_EQ(static_cast<long>(info.st_gid), platform::KeltGroupId());
    }
    // An encrypted copy of the database.
    EXPECT_NE(testsupport::FileHeader(file), testsupport::PlainSQLiteHeader());
    CppSQLite3DB copy;
    testsupport::OpenRaw(copy, file, testsupport::ConfiguredMonitoringKey());
    EXPECT_EQ(copy.RunScalarQuery("SELECT COUNT(*) FROM SM_Session", 0), 1);

    // The run is recorded in the stored settings.
    EXPECT_EQ(m_Settings.m_SMART.stExportationLastRunDateTime, m_Clock.UtcTime());
    // A second settings object reads the area afresh, which shows that the run was saved and not
    // just set in memory.
    CKeltSettings stored;
    stored.Read(SETTINGS_AREA_SMART);
    EXPECT_EQ(stored.m_SMART.stExportationLastRunDateTime.wDay, 5);
    EXPECT_EQ(stored.m_SMART.stExportationLastRunDateTime.wSecond, 9);
}

TEST_F(DatabaseExportTest, AnExportIsDueOnlyOnceItsPeriodHasPassed)
{
    RecordSession();
    struct Case {
        const char* name;
        uint32_t period;
        std::optional<std::chrono::minutes> lastRunAgo;
        ResultCode result;
    };
    // The two cases without a last run differ only in their period, so "switched off" is held back
    // by the period 0 alone. A last run of -1 min ago lies one minute in the future and must not
    // count as due.
    const std::vector<Case> cases{
        {"switched off", 0, std::nullopt, ORX_ERROR_NOTHING_TO_DO},
        {"23 h 59 min ago", 1440, 23h + 59min, ORX_ERROR_NOTHING_TO_DO},
        {"clock set back", 1440, -1min, ORX_ERROR_NOTHING_TO_DO},
        {"24 h 1 min ago", 1440, 24h + 1min, 0},
        {"never", 1440, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // The clock stands still in this loop, so the last two cases export under the same name.
        // Without this removal the second of them would find its name taken and fail.
        std::filesystem::remove_all(Outcoming());
        m_Settings.m_SMART.dwExportationPeriod = c.period;
        // The zero time stands for a job that has never run.
        const platform::SystemTime lastRun = c.lastRunAgo ? Before(*c.lastRunAgo) : kZeroSystemTime;
        m_Settings.m_SMART.stExportationLastRunDateTime = lastRun;
        EXPECT_EQ(m_Jobs.Export(), c.result) << c.name;
        EXPECT_EQ(Files(Outcoming()).size(), c.result == 0 ? 1u : 0u) << c.name;
        // A run that was not due must leave the last run time alone, or the period would start
        // again at each attempt.
        EXPECT_EQ(m_Settings.m_SMART.stExportationLastRunDateTime,
                  c.result == 0 ? m_Clock.UtcTime() : lastRun)
            << c.name;
    }
}

TEST_F(DatabaseExportTest, ADatabaseWithNothingToExportGivesNoFile)
{
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(m_Jobs.Export(), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("Trace|Nothing to export\n"));
    EXPECT_THAT(Files(Temp()), IsEmpty());
    EXPECT_THAT(Files(Outcoming()), IsEmpty());
    // An export with nothing to write still counts as a run, so the next one is due only after a
    // full period.
    EXPECT_EQ(m_Settings.m_SMART.stExportationLastRunDateTime, m_Clock.UtcTime());
}

TEST_F(DatabaseExportTest, AFailedMoveIsReportedAndTheFileMovedByTheNextExport)
{
    RecordSession();
    std::filesystem::create_directories(Outcoming());
    std::ofstream(Outcoming() / kFirstExport) << "taken";
    testsupport::GlobalLogCapture log;
    // 183, or 0xb7 in the log, is the Windows code ERROR_ALREADY_EXISTS. The file already in
    // Outcoming must not be overwritten, and the new export waits in Temp.
    EXPECT_EQ(m_Jobs.Export(), 183u);
    EXPECT_THAT(log.Text(), HasSubstr("MoveFile -> 0xb7 ("));
    EXPECT_THAT(Files(Temp()), ElementsAre(kFirstExport));
    std::ifstream kept(Outcoming() / kFirstExport);
    std::ostringstream keptText;
    keptText << kept.rdbuf();
    EXPECT_EQ(keptText.str(), "taken");

    std::filesystem::remove(Outcoming() / kFirstExport);
    // Passing the period makes the next export due and gives it a name of its own, so both files
    // can lie in Outcoming.
    m_Clock.Advance(24h + 1min);
    EXPECT_EQ(m_Jobs.Export(), 0u);
    EXPECT_THAT(Files(Temp()), IsEmpty());
    EXPECT_THAT(Files(Outcoming()), ElementsAre(kFirstExport, "G 20240306 070909.smc"));
}

// Seen from the folder: the copy is written under a name that does not end in
// ".smc", and the export's name appears only once the copy is whole, so a run cut
// short at any point leaves no partial ".smc".
TEST_F(DatabaseExportTest, AnExportIsWrittenUnderAnotherNameAndNamedOnlyWhenWhole)
{
    RecordSession();
    Fill();
    std::filesystem::create_directories(Temp());
    // The watch has to be in place before the export starts, and Temp must exist before it can be
    // watched. IN_NONBLOCK makes read fail once the queue is empty, which ends the loop below
    // instead of blocking it.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, Temp().c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO), 0);
    EXPECT_EQ(m_Jobs.Export(), 0u);

    std::vector<std::string> written;
    std::vector<std::string> created;
    // The buffer is read through inotify_event pointers, so it needs that type's alignment.
    alignas(inotify_event) char buffer[65536];
    for (ssize_t size; (size = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const std::string name = event->len > 0 ? event->name : "";
            ((event->mask & IN_MODIFY) != 0 ? written : created).push_back(name);
            // Events vary in size: `len` counts the name with its padding zeros, so header plus
            // `len` leads to the next event.
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    // Without this the loop over `written` would also pass when no write had been seen at all.
    EXPECT_THAT(written, Not(IsEmpty()));
    for (const std::string& name : written) EXPECT_THAT(name, Not(testing::EndsWith(".smc")));
    // `created` also receives names that a rename brings into Temp, which is how the finished
    // export gets its name.
    EXPECT_THAT(created, testing::Contains(kFirstExport));
    EXPECT_THAT(Files(Temp()), IsEmpty());
    EXPECT_TRUE(OpensWhole(Outcoming() / kFirstExport));
}

// What a run cut short by an older version left in Temp: only whole exports move.
TEST_F(DatabaseExportTest, OnlyWholeExportsLeftInTempAreMoved)
{
    RecordSession();
    Fill();
    ASSERT_EQ(m_Jobs.Export(), 0u);
    const std::string whole = testsupport::FileBytes(Outcoming() / kFirstExport);
    ASSERT_GT(whole.size(), 8 * 4096u);
    std::filesystem::remove(Outcoming() / kFirstExport);
    struct Left {
        const char* name;
        std::string bytes;
        bool moves;
    };
    // SQLite takes a file of no bytes for a new empty database, so opening it would not be enough
    // to reject the third entry. The last entry has the form of a copy still being written.
    const std::vector<Left> left{
        {"G 20240304 050000.smc", whole, true},
        {"G 20240304 060000.smc", whole.substr(0, whole.size() / 2), false},
        {"G 20240304 063000.smc", "", false},
        {"G 20240304 064500.smc", std::string(5000, 'z'), false},
        {".G 20240304 070000.smc.Ab12Cd", whole.substr(0, whole.size() / 2), false},
    };
    for (const Left& file : left) std::ofstream(Temp() / file.name, std::ios::binary) << file.bytes;

    // The export above was recorded as a run, so the clock must pass the period before leftovers
    // are looked at again.
    m_Clock.Advance(24h + 1min);
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(m_Jobs.Export(), 0u);

    std::set<std::string> moved{"G 20240306 070909.smc"};
    std::set<std::string> stayed;
    for (const Left& file : left) {
        (file.moves ? moved : stayed).insert(file.name);
        const std::filesystem::path now = (file.moves ? Outcoming() : Temp()) / file.name;
        EXPECT_EQ(testsupport::FileBytes(now), file.bytes) << file.name;
        // The entry that does not end in ".smc" is no finished export by its name, so no warning
        // is expected for it.
        if (!file.moves && std::string_view(file.name).ends_with(".smc")) {
            EXPECT_THAT(log.Text(), HasSubstr("Warn|'" + (Temp() / file.name).string() +
                                              "' is not a whole export -> left in Temp\n"));
        }
    }
    EXPECT_EQ(Files(Outcoming()), moved);
    EXPECT_EQ(Files(Temp()), stayed);
    for (const std::string& name : moved) EXPECT_TRUE(OpensWhole(Outcoming() / name)) << name;
}

TEST(DatabaseExportGuidTest, AnInstallationGuidThatWouldLeadTheFileElsewhereIsRefused)
{
    testsupport::TempFolder smd("kelt-smd");
    cLoggingLevel level;
    platform::FakeClock clock(testsupport::MonitoringTestStart());
    // Seen from Temp, this GUID climbs two levels and would put the file beside the database
    // folder, which is where the last check looks.
    cMonitoringDB db(sMonitoringDBSettings{smd.Path().string(), sLocalDBSettings{true, "..\\..\\elsewhere"}},
                     level, clock);
    ASSERT_EQ(db.OpenDB(nullptr), 0u);
    // With a row to export, the refusal can only come from the GUID.
    InsertSession(db, 0, 1, 1, 1, "2024-03-05 07:00:00.000");
    CKeltSettings settings;
    settings.m_Directories.sSmdFiles = smd.Path().string();
    cDatabaseExportPurge jobs(db, settings, clock);
    EXPECT_EQ(jobs.Export(), ORX_ERROR_BAD_INPUT_DATA);
    // The GUID is refused before any folder is made.
    EXPECT_FALSE(std::filesystem::exists(smd.Path() / "Temp"));
    EXPECT_FALSE(std::filesystem::exists(smd.Path().parent_path() / "elsewhere 20240305 070809.smc"));
}

TEST_F(DatabaseExportTest, APurgeKeepsItsDaysTheNewestSampleOfEachPairAndAlertedSamples)
{
    auto sample = [&](uint32_t indicator, uint32_t daysAgo) {
        sIndicatorSampleRow row;
        row.ArmID = 1;
        row.IndicatorID = indicator;
        // Times are in Unix seconds, and 86400 of them make a day.
        row.StartedOn = row.EndedOn = row.CreatedOn = row.UpdatedOn = UnixNow() - daysAgo * 86400;
        return InsertIndicatorSample(*m_DB, 0, row);
    };
    // The samples get the IDs 1 to 5 in this order, and 30 days are kept. 1 (40 days) and 3 (31
    // days) go; 2 stays for its alert, 4 for its 29 days, and 5 as the newest of its pair.
    sample(1, 40);
    const int64_t alerted = sample(1, 35);
    sample(1, 31);
    sample(1, 29);
    sample(2, 60);  // the only, so the newest, of its pair
    sNewAlert alert;
    alert.SampleID = alerted;
    InsertAlert(*m_DB, 0, alert);
    sEventRow event;
    event.Time = UnixNow() - 31 * 86400;
    InsertEvent(*m_DB, 0, event);
    event.Time = UnixNow() - 29 * 86400;
    InsertEvent(*m_DB, 0, event);

    testsupport::GlobalLogCapture log;
    EXPECT_EQ(m_Jobs.Purge(), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("Trace|Purging database...\nTrace|Purge successful\n"));
    std::vector<int64_t> kept;
    m_DB->Read("SELECT SampleID FROM SM_IndicatorSample ORDER BY SampleID", {},
               [&](const CppSQLite3Query& row) { kept.push_back(row.ReadInteger64(0, 0)); });
    EXPECT_THAT(kept, ElementsAre(2, 4, 5));
    std::vector<uint32_t> events;
    m_DB->Read("SELECT CreatedOn FROM SM_Event", {}, [&](const CppSQLite3Query& row) {
        events.push_back(static_cast<uint32_t>(row.ReadInteger64(0, 0)));
    });
    EXPECT_THAT(events, ElementsAre(UnixNow() - 29 * 86400));
    EXPECT_EQ(m_Settings.m_SMART.stPurgeLastRunDateTime, m_Clock.UtcTime());

    // Not due again before its period.
    m_Clock.Advance(1439min);
    // 1439 minutes is one short of the period of 1440.
    EXPECT_EQ(m_Jobs.Purge(), ORX_ERROR_NOTHING_TO_DO);
}

TEST_F(DatabaseExportTest, ASwitchedOffPurgeRemovesNothing)
{
    sIndicatorSampleRow row;
    InsertIndicatorSample(*m_DB, 0, row);
    InsertIndicatorSample(*m_DB, 0, row);
    // A zero in either setting switches the purge off. Unlike Export, which answers
    // ORX_ERROR_NOTHING_TO_DO, Purge then returns 0, and no run is recorded.
    for (auto [period, days] : {std::pair(0u, 30u), std::pair(1440u, 0u)}) {
        m_Settings.m_SMART.dwPurgePeriod = period;
        m_Settings.m_SMART.dwPurgeNbDaysToKeepCalibration = days;
        EXPECT_EQ(m_Jobs.Purge(), 0u);
        EXPECT_FALSE(IsSystemTimeSet(m_Settings.m_SMART.stPurgeLastRunDateTime));
    }
    std::string count;
    m_DB->Read("SELECT COUNT(*) FROM SM_IndicatorSample", {},
               [&](const CppSQLite3Query& result) { count = result.ReadText(0, ""); });
    EXPECT_EQ(count, "2");
}

}  // namespace
