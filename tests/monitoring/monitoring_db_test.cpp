/*
 * Opens monitoring databases through cMonitoringDB and then inspects the files over a second, raw
 * SQLite connection, so that what was written is not judged by the code that wrote it. The tests
 * cover a new file, an older schema that is upgraded in place, encryption by setting, a missing
 * LocalDB record and the definitions file read at opening. Many follow one path: prepare a file in
 * the temporary folder, open it, then check the result code, the log, and the tables and rows. The
 * raw connection needs the same key as the database, or an empty one for a plain file.
 */
#include <gmock/gmock.h>

#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "monitoring/sqlite/sqlite3_db.h"
#include "monitoring/statements/sample_statements.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/monitoring_fixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testsupport::ConfiguredMonitoringKey;
using testsupport::FileHeader;
using testsupport::OpenRaw;
using testsupport::PlainSQLiteHeader;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class MonitoringOpenTest : public testsupport::MonitoringDBTest {};

// The tables and columns that the statements of self-monitoring use.
const std::map<std::string, std::vector<std::string>>& ExpectedTables()
{
    // Built at the first call and kept, so the returned reference stays valid. The list is a
    // minimum: a table may have further columns, and the case of a name does not matter, since
    // both sides are put in upper case before they are compared.
    static const std::map<std::string, std::vector<std::string>> kTables{
        {"SM_LocalDB", {"LocalDBGUID", "KeltInstallationGUID"}},
        {"SM_Arm", {"ArmID",        "LocalDBID",        "ASID_UID",      "ASID",       "AAxisID",  "BAxisID",
                    "CAxisID",      "DAxisID",          "EAxisID",       "FAxisID",    "GAxisID",  "HAxisID",
                    "SerialNumber", "ArmType",          "Revision",      "ArmSubType", "Brand",    "Volume",
                    "Version",      "PerformanceLevel", "ArmAssemblyID", "CreatedOn",  "UpdatedOn"}},
        {"SM_ArmComponent",
         {"LocalDBID", "ComponentSetID", "Type", "Address", "ArmID", "SubType", "DetailedType", "UniqueID",
          "HardwareVersion", "FirmwareVersion", "BootVersion", "CreatedOn", "UpdatedOn"}},
        {"SM_Environment",
         {"EnvironmentID", "LocalDBID", "Network", "OperatingSystem", "Computer", "VideoController", "Kelt",
          "KeltInstallationGUID", "HashCode", "CreatedOn", "UpdatedOn"}},
        {"SM_Session",
         {"SessionID", "LocalDBID", "EnvironmentID", "ArmID", "ArmComponentSetID", "StartedOn", "EndedOn",
          "CreatedOn", "UpdatedOn"}},
        {"SM_IndicatorDefinition",
         {"IndicatorID", "ShortName", "LocalDBSamplingPeriod", "Enabled", "Type", "MinRequiredFWVersion",
          "MinRequiredKeltVersion", "ParameterID1", "ParameterID2"}},
        {"SM_IndicatorSample",
         {"SampleID", "LocalDBID", "ArmID", "IndicatorId", "StartedOn", "EndedOn", "Value", "ExtraData1",
          "ExtraData2", "SessionID", "CreatedOn", "UpdatedOn", "Parameter1", "Parameter2"}},
        {"SM_Threshold",
         {"ThresholdID", "IndicatorID", "Parameter1", "Parameter2", "AlertGenerationType",
          "RangeComparisonType1", "RangeComparisonType2", "RangeThresholdValue1", "RangeThresholdValue2",
          "RangeRearmValue1", "RangeRearmValue2", "VariationValue", "VariationTimeRangeType",
          "VariationTimeRange", "Action", "Gravity", "TimeSinceNewAlert", "Status"}},
        {"SM_Alert",
         {"AlertID", "LocalDBID", "IndicatorID", "ArmID", "ThresholdID", "Active", "SampleID",
          "NbOccurrences", "LastDisplayedOn", "NbDisplays", "ValidatedOn", "SessionID", "CreatedOn",
          "UpdatedOn", "DeletedOn"}},
        {"SM_Event",
         {"LocalDBID", "GeneratedOn", "Gravity", "Description", "LogFilePortion", "EventType",
          "EventEntityType", "EventEntityID", "SessionID", "ArmID", "CreatedOn", "UpdatedOn"}},
        {"SM_Parameter",
         {"Topic", "Name", "Value", "Comment", "CreatedOn", "UpdatedOn", "CreatedBy", "UpdatedBy"}},
    };
    return kTables;
}

// The columns of a table in upper case; empty when there is no such table.
std::set<std::string> Columns(CppSQLite3DB& db, const std::string& table)
{
    std::set<std::string> names;
    for (CppSQLite3Query row = db.RunQuery("PRAGMA table_info(" + table + ")"); !row.AtEnd(); row.Advance())
        names.insert(platform::ToUpperAscii(row.ReadText("name", "")));
    return names;
}

// A table that is missing altogether shows up as one failure for each of its columns, because
// Columns then returns an empty set.
void ExpectEveryTableAndColumn(CppSQLite3DB& db)
{
    for (const auto& [table, columns] : ExpectedTables()) {
        const std::set<std::string> present = Columns(db, table);
        for (const std::string& column : columns)
            EXPECT_EQ(present.count(platform::ToUpperAscii(column)), 1u) << table << "." << column;
    }
}

// Returns 0 when the file opens and SQLite's error code when it does not. The connection is local,
// so it is closed again either way and does not disturb later openings.
int OpenFailureCode(const std::filesystem::path& path, const std::string& key)
{
    try {
        CppSQLite3DB db;
        OpenRaw(db, path, key);
    } catch (const CppSQLite3Exception& e) {
        return e.Code();
    }
    return 0;
}

TEST_F(MonitoringOpenTest, AFreshRootGetsAnEncryptedDatabaseWithEveryTable)
{
    auto db = OpenDefault();
    EXPECT_EQ(db->InstallationGUID(), "G");
    // A random GUID of version 4 in braces and upper case: the third group starts with 4, and the
    // fourth with 8, 9, A or B.
    EXPECT_THAT(db->LocalDBGUID(),
                testing::MatchesRegex("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                      "[0-9A-F]{12}\\}"));
    // Closed first, so that the checks below see the finished file.
    EXPECT_EQ(db->CloseDB(), 0u);

    ASSERT_TRUE(std::filesystem::exists(DatabaseFile()));
    EXPECT_NE(FileHeader(DatabaseFile()), PlainSQLiteHeader());
    // 26 is SQLITE_NOTADB, which SQLite reports when the first page makes no sense with the given
    // key. The empty key tries the file as a plain one.
    EXPECT_EQ(OpenFailureCode(DatabaseFile(), ""), 26);
    // This key differs from the configured one in its last character only, so a near miss must
    // fail just like no key.
    EXPECT_EQ(OpenFailureCode(DatabaseFile(), "Rxn.375-"), 26);
    CppSQLite3DB raw;
    OpenRaw(raw, DatabaseFile(), ConfiguredMonitoringKey());
    ExpectEveryTableAndColumn(raw);
    // Opening a new file writes exactly one record that identifies the database.
    EXPECT_EQ(raw.RunScalarQuery("SELECT COUNT(*) FROM SM_LocalDB", 0), 1);
}

TEST_F(MonitoringOpenTest, TheKeyIsTheSystemsValueKeptInTheKeyFile)
{
    OpenDefault();
    std::ifstream keys(platform::KeltRoot() / "keys.conf");
    std::ostringstream keysText;
    keysText << keys.rdbuf();
    const std::string text = keysText.str();
    // The line breaks on both sides make sure that the entry fills a whole line. The value is
    // spelled out instead of taken from ConfiguredMonitoringKey, so a change of the configured key
    // fails here; existing files could not be opened with a changed key.
    EXPECT_THAT(text, HasSubstr("\nMonitoringDatabaseKey=Rxn.375+\n"));
    CppSQLite3DB raw;
    EXPECT_NO_THROW(OpenRaw(raw, DatabaseFile(), "Rxn.375+"));
}

TEST_F(MonitoringOpenTest, OpeningLogsTheLibraryAndTheConnectionButNeverTheKey)
{
    testsupport::GlobalLogCapture log;
    auto db = OpenDefault();
    const std::string text = log.Text();
    // The text stops after the major version, so an update of the library does not break the test.
    EXPECT_THAT(text, HasSubstr("Info|SQLite: Header v3."));
    // The timeout is in milliseconds: a connection that meets a lock waits up to 4 seconds before
    // it gives up.
    EXPECT_THAT(text, HasSubstr("Info|sqlite3_busy_timeout=4000\n"));
    EXPECT_THAT(text, HasSubstr("Info|PRE-TXN AUTO COMMIT=Y\n"));
    EXPECT_THAT(text, HasSubstr("Info|sqlite3_threadsafe=Y\n"));
    EXPECT_THAT(text, HasSubstr("LocalDBGUID='{"));
    EXPECT_THAT(text, HasSubstr("Trace|cSMARTThread::OpenDB OK\n"));
    EXPECT_THAT(text, Not(HasSubstr(ConfiguredMonitoringKey())));
    EXPECT_EQ(db->CloseDB(), 0u);
    // A second close finds nothing open and still reports success, so callers need not keep track.
    EXPECT_EQ(db->CloseDB(), 0u);
}

TEST_F(MonitoringOpenTest, EncryptionFollowsTheSettingAndNeverTheFileName)
{
    // Settings left at their defaults must give an encrypted file.
    EXPECT_TRUE(sLocalDBSettings{}.bEncrypted);
    struct Case {
        bool encrypted;
        const char* file;
    };
    // The names are chosen to mislead: a plain file with the ending used for monitoring databases,
    // an encrypted one with another ending, a name that is only an ending, and one with the ending
    // in the middle.
    for (const Case& c : {Case{false, "current.smd"}, Case{true, "current.db"}, Case{true, ".smd"},
                          Case{false, "old.smd.bak"}}) {
        const std::filesystem::path path = m_Folder.Path() / c.file;
        cMonitoringDB db(Settings(c.encrypted), m_Level, m_Clock);
        const std::string systemPath = path.string();
        // A path given here is opened in place of the default one; the tests that pass nullptr get
        // the default file in the settings' folder.
        EXPECT_EQ(db.OpenDB(&systemPath), 0u) << c.file;
        EXPECT_EQ(db.CloseDB(), 0u);
        // Compares two truth values, so it covers both directions: a plain header exactly when no
        // encryption was asked for.
        EXPECT_EQ(FileHeader(path) == PlainSQLiteHeader(), !c.encrypted) << c.file;
        EXPECT_EQ(OpenFailureCode(path, c.encrypted ? ConfiguredMonitoringKey() : ""), 0) << c.file;
    }

    // An encrypted file where a plain one is expected is set aside for a new one.
    testsupport::GlobalLogCapture log;
    // This file was made by the second case of the loop, with encryption on.
    const std::string encrypted = (m_Folder.Path() / "current.db").string();
    // Read before the opening, because afterwards this path holds the new file. The same bytes
    // must then be found under the set-aside name.
    const std::string bytes = FileHeader(encrypted);
    cMonitoringDB plain(Settings(false), m_Level, m_Clock);
    EXPECT_EQ(plain.OpenDB(&encrypted), 0u);
    EXPECT_EQ(plain.CloseDB(), 0u);
    EXPECT_THAT(log.Text(),
                HasSubstr("is not a plain SQLite file, but the monitoring database is set to be plain"));
    // The suffix is the test clock's start, 2024-03-05 07:08:09, written as date and time.
    EXPECT_THAT(log.Text(), HasSubstr("set aside as '" + encrypted + ".20240305-070809.bad'"));
    EXPECT_EQ(FileHeader(encrypted + ".20240305-070809.bad"), bytes);
    EXPECT_EQ(FileHeader(encrypted), PlainSQLiteHeader());
}

TEST_F(MonitoringOpenTest, AnOlderSchemaIsUpgradedAndItsRowsKept)
{
    {
        CppSQLite3DB older;
        OpenRaw(older, DatabaseFile(), ConfiguredMonitoringKey());
        // Extra is a column that the current schema does not know; the upgrade must leave it in
        // place.
        older.RunStatement(
            "CREATE TABLE SM_LocalDB (LocalDBGUID TEXT, KeltInstallationGUID TEXT, Extra TEXT)");
        older.RunStatement("INSERT INTO SM_LocalDB VALUES ('{OLD}', 'INSTALL', 'x')");
        // This sample table lacks ExtraData1, ExtraData2, Parameter1 and Parameter2, and the other
        // tables do not exist yet, so the upgrade has to add both columns and tables.
        older.RunStatement(
            "CREATE TABLE SM_IndicatorSample (SampleID INTEGER PRIMARY KEY, LocalDBID INTEGER, ArmID "
            "INTEGER, "
            "IndicatorId INTEGER, StartedOn INTEGER, EndedOn INTEGER, Value REAL, SessionID INTEGER, "
            "CreatedOn "
            "INTEGER, UpdatedOn INTEGER)");
        older.RunStatement(
            "INSERT INTO SM_IndicatorSample (ArmID, IndicatorId, Value) VALUES (3, 10100, 5.5)");
    }
    testsupport::GlobalLogCapture log;
    auto db = OpenDefault();
    EXPECT_THAT(log.Text(), HasSubstr("Info|LocalDB already exists -> Upgrade it if needed\n"
                                      "Info|LocalDB successfully upgraded\n"));
    // Both GUIDs come from the stored record. The installation GUID stays 'INSTALL' although a new
    // database would get "G", so existing rows keep their identity.
    EXPECT_EQ(db->LocalDBGUID(), "{OLD}");
    EXPECT_EQ(db->InstallationGUID(), "INSTALL");
    EXPECT_EQ(db->CloseDB(), 0u);

    CppSQLite3DB raw;
    OpenRaw(raw, DatabaseFile(), ConfiguredMonitoringKey());
    ExpectEveryTableAndColumn(raw);
    CppSQLite3Query row = raw.RunQuery("SELECT ArmID, Value, Parameter1 FROM SM_IndicatorSample");
    EXPECT_EQ(row.ReadInteger(0, 0), 3);
    // 5.5 has an exact binary form, so a plain comparison of doubles is enough here.
    EXPECT_EQ(row.ReadDouble(1, 0), 5.5);
    // A column added by the upgrade is NULL in the rows that were there before.
    EXPECT_TRUE(row.IsColumnNull(2));
    EXPECT_EQ(Columns(raw, "SM_LocalDB").count("EXTRA"), 1u);
    // An unfinished statement keeps sqlite3_close from closing the connection, so the query is
    // released before Close.
    row.Release();
    raw.Close();

    // Opening once more must find nothing left to do, which shows that the upgrade reached the
    // full schema and is not repeated each time.
    testsupport::GlobalLogCapture again;
    OpenDefault();
    EXPECT_THAT(again.Text(), HasSubstr("Info|LocalDB schema is up to date\n"));
}

TEST_F(MonitoringOpenTest, AnEmptyLocalDBRecordFailsTheOpening)
{
    OpenDefault();
    {
        CppSQLite3DB raw;
        OpenRaw(raw, DatabaseFile(), ConfiguredMonitoringKey());
        // The table stays and only its record goes, so this is neither a new database nor one with
        // an older schema.
        raw.RunStatement("DELETE FROM SM_LocalDB");
    }
    testsupport::GlobalLogCapture log;
    cMonitoringDB db(Settings(), m_Level, m_Clock);
    // An existing table without a record is an error, and the opening does not quietly write a new
    // identity into it.
    EXPECT_EQ(db.OpenDB(nullptr), ORX_ERROR_UNKNOWN);
    EXPECT_THAT(log.Text(), HasSubstr("SM_LocalDB is empty!"));
    EXPECT_THAT(log.Text(), HasSubstr("GetLocalDBRecord -> 0x25145e00 (Unknown error)"));
    // Closing after a failed opening must work too, because callers may close in any case.
    EXPECT_EQ(db.CloseDB(), 0u);
}

// The definitions file beside the database: its definitions are added to a new
// database and, on later openings, those the table lacks; rows the table holds
// already (the tool box's) are left as they are.
TEST_F(MonitoringOpenTest, GivenIndicatorDefinitionsAreAddedToANewOrUpgradedDatabase)
{
    // A comment and a blank line may come before the header. Columns are separated by tabs, so an
    // empty one still needs its tab.
    const std::string header =
        "# "
        "comment\n\nIndicatorID\tShortName\tLocalDBSamplingPeriod\tEnabled\tType\tParameterID1\tParameterID2"
        "\n";
    // The first row ends in CR LF and has an empty last column, the second ends in LF alone. The
    // CR must not end up in ParameterID2, which is expected to be NULL.
    std::ofstream(m_Folder.Path() / "IndicatorDefinitions.txt")
        << header << "20100\tBoardTemperature\t60\t1\t0\t1\t\r\n110100\tErrors\t0\t1\t1\t1\t1\n";
    testsupport::GlobalLogCapture log;
    OpenDefault()->CloseDB();
    EXPECT_THAT(log.Text(), HasSubstr("Info|2 indicator definitions added from '"));
    // Opens the file afresh at each call, so it reports what is stored at that moment. Each row
    // becomes one text with commas, in the order of IndicatorID, and an empty column reads as
    // "NULL".
    const auto definitions = [&] {
        CppSQLite3DB raw;
        OpenRaw(raw, DatabaseFile(), ConfiguredMonitoringKey());
        std::vector<std::string> rows;
        for (CppSQLite3Query row = raw.RunQuery(
                 "SELECT IndicatorID, ShortName, LocalDBSamplingPeriod, Enabled, Type, ParameterID1, "
                 "ParameterID2 FROM SM_IndicatorDefinition ORDER BY IndicatorID");
             !row.AtEnd(); row.Advance()) {
            std::string text;
            for (int i = 0; i < 7; ++i) text += (i ? "," : "") + row.ReadText(i, "NULL");
            rows.push_back(text);
        }
        return rows;
    };
    EXPECT_THAT(definitions(),
                testing::ElementsAre("20100,BoardTemperature,60,1,0,1,NULL", "110100,Errors,0,1,1,1,1"));

    {
        CppSQLite3DB raw;
        OpenRaw(raw, DatabaseFile(), ConfiguredMonitoringKey());
        // Stands for a change made by the tool box, which the next opening must not undo.
        raw.RunStatement("UPDATE SM_IndicatorDefinition SET Enabled=0 WHERE IndicatorID=20100");
    }
    // 20100 is given again with another name, period and Enabled value, and all of them must be
    // ignored. 10700 is new and must be added, while 110100 is no longer in the file and must
    // still stay in the table.
    std::ofstream(m_Folder.Path() / "IndicatorDefinitions.txt")
        << header << "20100\tOther\t1\t1\t0\t\t\n10700\tMotherBoardTemperature\t60\t1\t0\t\t\n";
    OpenDefault()->CloseDB();
    EXPECT_THAT(definitions(),
                testing::ElementsAre("10700,MotherBoardTemperature,60,1,0,NULL,NULL",
                                     "20100,BoardTemperature,60,0,0,1,NULL", "110100,Errors,0,1,1,1,1"));
}

// A faulty definitions file is logged with its line and adds nothing; the
// database opens all the same.
TEST_F(MonitoringOpenTest, AFaultyDefinitionsFileIsLoggedAndAddsNothing)
{
    const std::string header =
        "IndicatorID\tShortName\tLocalDBSamplingPeriod\tEnabled\tType\tParameterID1\tParameterID2\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "' cannot be read"},
        {"# only a comment\n", "IndicatorDefinitions.txt' line 1: no header line"},
        {"IndicatorId\tShortName\tLocalDBSamplingPeriod\tEnabled\tType\tParameterID1\tParameterID2\n",
         "IndicatorDefinitions.txt' line 1: column 1 is 'IndicatorId' where 'IndicatorID' is expected"},
        {header + "10700\tT\t60\t1\t0\t\n",
         "IndicatorDefinitions.txt' line 2: 6 columns where 7 are expected"},
        {header + "10700\tT\t60\t1\t0\t\t\n10800\tT\t60 s\t1\t0\t\t\n",
         "IndicatorDefinitions.txt' line 3: LocalDBSamplingPeriod '60 s' is no number"},
        {header + "x10700\tT\t60\t1\t0\t\t\n", "line 2: IndicatorID 'x10700' is no number"},
        {header + "10700\tT\t60\t1\t0\t\t-\n", "line 2: ParameterID2 '-' is no number"},
    };
    // All cases open the same database file in turn, so a definition that one of them let through
    // would also show up in the counts of the later ones.
    for (const auto& c : cases) {
        std::ofstream(m_Folder.Path() / "IndicatorDefinitions.txt", std::ios::trunc) << c.text;
        testsupport::GlobalLogCapture log;
        cMonitoringDB db(Settings(), m_Level, m_Clock);
        // A faulty file costs the definitions only; the opening itself still succeeds.
        EXPECT_EQ(db.OpenDB(nullptr), 0u) << c.message;
        EXPECT_EQ(db.CloseDB(), 0u);
        EXPECT_THAT(log.Text(), HasSubstr("Error|cLocalDB::AddGivenIndicatorDefinitions(")) << c.message;
        EXPECT_THAT(log.Text(), HasSubstr(c.message)) << c.message;
        CppSQLite3DB raw;
        OpenRaw(raw, DatabaseFile(), ConfiguredMonitoringKey());
        EXPECT_EQ(raw.RunScalarQuery("SELECT COUNT(*) FROM SM_IndicatorDefinition", -1), 0) << c.message;
    }
}

// A new database spells the sample table's indicator column "IndicatorId"; a
// database of earlier builds ("IndicatorID") or of another program spelling its
// columns in another case keeps its samples and definitions readable.
TEST_F(MonitoringOpenTest, ColumnsAreReadWhateverTheCaseOfTheirNames)
{
    {
        auto db = OpenDefault();
        CppSQLite3DB raw;
        OpenRaw(raw, DatabaseFile(), ConfiguredMonitoringKey());
        std::vector<std::string> names;
        // The names are read here as they are stored. Columns would not do, because it turns them
        // into upper case and hides the difference this test is about.
        for (CppSQLite3Query row = raw.RunQuery("PRAGMA table_info(SM_IndicatorSample)"); !row.AtEnd();
             row.Advance())
            names.push_back(row.ReadText("name", ""));
        EXPECT_THAT(names, testing::Contains("IndicatorId"));
        EXPECT_THAT(names, Not(testing::Contains("IndicatorID")));
    }
    for (const char* spelling : {"IndicatorID", "INDICATORID", "indicatorid"}) {
        // Each spelling needs a database of its own. The earlier connections are closed by then,
        // because they end with their block or with the pass of the loop.
        std::filesystem::remove(DatabaseFile());
        {
            CppSQLite3DB raw;
            OpenRaw(raw, DatabaseFile(), ConfiguredMonitoringKey());
            raw.RunStatement("CREATE TABLE SM_LocalDB (LocalDBGUID TEXT, KeltInstallationGUID TEXT)");
            // Without this record the opening would fail, as an empty SM_LocalDB is an error.
            raw.RunStatement("INSERT INTO SM_LocalDB VALUES ('{OLD}', 'INSTALL')");
            raw.RunStatement(
                std::string("CREATE TABLE SM_IndicatorSample (SampleID INTEGER PRIMARY KEY, ArmID "
                            "INTEGER, ") +
                spelling + " INTEGER, Value REAL, Parameter1 INTEGER, Parameter2 INTEGER)");
            // The other columns vary in case as well, so the definitions cannot be read by
            // matching the indicator column alone.
            raw.RunStatement(std::string("CREATE TABLE SM_IndicatorDefinition (") + spelling +
                             " INTEGER PRIMARY KEY, shortname TEXT, ENABLED INTEGER, ParameterId1 INTEGER)");
            // SQLite ignores case in column names, so this one statement fits all three spellings.
            // Case matters only where code looks up a result column by the name that SQLite
            // reports.
            raw.RunStatement(
                "INSERT INTO SM_IndicatorSample (ArmID, IndicatorId, Value, Parameter1) VALUES (1, 20100, "
                "20.5, "
                "3)");
            raw.RunStatement("INSERT INTO SM_IndicatorDefinition VALUES (20100, 'T', 1, 1)");
        }
        // Goes through the upgrade as well, which must not take a column in another case for a
        // missing one.
        auto db = OpenDefault();
        // The second argument is the ArmID of the row inserted above.
        const std::vector<sIndicatorSampleRow> samples = ReadInitialIndicatorValues(*db, 1);
        ASSERT_EQ(samples.size(), 1u) << spelling;
        EXPECT_EQ(samples[0].IndicatorID, 20100u) << spelling;
        EXPECT_EQ(samples[0].Value, 20.5) << spelling;
        EXPECT_EQ(samples[0].Parameter1, 3) << spelling;
        const std::vector<sIndicatorDefinitionRow> definitions = ReadIndicatorDefinitions(*db);
        ASSERT_EQ(definitions.size(), 1u) << spelling;
        EXPECT_EQ(definitions[0].IndicatorID, 20100) << spelling;
        EXPECT_EQ(definitions[0].ShortName, "T") << spelling;
        EXPECT_TRUE(definitions[0].Enabled) << spelling;
        // A ParameterId1 of 1 in the table is read as a flag: samples of this indicator need their
        // first parameter.
        EXPECT_TRUE(definitions[0].Parameter1Required) << spelling;
    }
}

}  // namespace
