/*
 * Runs the monitoring statements against a freshly opened database and checks both what they
 * return and what the tables then hold. Rows are mostly written through the insert functions, read
 * back through the matching find or read functions, and cross-checked with plain SQL where the
 * stored form matters. The recurring themes are how absent values map to NULL and back, which rows
 * a lookup leaves out, and that large IDs and quoted texts come back unchanged. The last two tests
 * put two threads on one connection and check row IDs and transaction boundaries.
 */
#include <unistd.h>

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <thread>

#include "monitoring/statements/alert_statements.h"
#include "monitoring/statements/arm_statements.h"
#include "monitoring/statements/environment_statements.h"
#include "monitoring/statements/event_statements.h"
#include "monitoring/statements/parameter_statements.h"
#include "monitoring/statements/sample_statements.h"
#include "monitoring/statements/session_statements.h"
#include "tests/monitoring/monitoring_fixture.h"
#include "tests/support/wait_for.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The top bit is set, so the value is negative when held in SQLite's signed 64-bit integer.
// Reading it back equal shows that the conversion keeps every bit.
constexpr uint64_t kLargeID = 0xFEDCBA9876543210ull;  // beyond the signed 64-bit range

class StatementsTest : public testsupport::MonitoringDBTest {
protected:
    StatementsTest() : m_DB(OpenDefault()) {}

    // One value of the first row of a query.
    std::string Text(const std::string& sql)
    {
        // Stays "no row" when the callback never runs, which tells an empty result apart from a
        // stored NULL, shown as "NULL".
        std::string text = "no row";
        m_DB->Read(sql, {}, [&](const CppSQLite3Query& row) { text = row.ReadText(0, "NULL"); });
        return text;
    }
    // COUNT(*) answers a row even for an empty table, so stoi gets a number. The table name is
    // pasted into the SQL and must therefore be a literal from the tests.
    int Count(const std::string& table) { return std::stoi(Text("SELECT COUNT(*) FROM " + table)); }

    std::unique_ptr<cMonitoringDB> m_DB;
};

sSMARTArm Arm()
{
    sSMARTArm arm;
    arm.ASID = kLargeID;
    arm.AAxisID = 1;
    arm.HAxisID = 8;
    arm.ArmType = 1;
    arm.Volume = 3;
    // The quote would end an SQL string literal early, so it shows whether the text is passed on
    // as data.
    arm.SerialNumber = "TV12'34";
    return arm;
}

TEST_F(StatementsTest, ArmsAreFoundByTheirIdsWithTheirSerialTextIntact)
{
    sSMARTArm arm = Arm();
    const int32_t id = InsertArm(*m_DB, 0, arm, "2024-03-05 07:08:09.250");
    EXPECT_EQ(id, 1);
    const auto found = FindArm(*m_DB, arm);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ArmID, id);
    EXPECT_EQ(found->SerialNumber, "TV12'34");
    EXPECT_EQ(found->ASID_UID, 0u);
    EXPECT_EQ(found->ArmAssemblyID, 0);
    EXPECT_EQ(Text("SELECT Version FROM SM_Arm"), "0");

    sSMARTArm other = arm;
    // The arm differs in this one ID only, so finding nothing shows that HAxisID takes part in the
    // lookup.
    other.HAxisID = 9;
    EXPECT_FALSE(FindArm(*m_DB, other));

    // One less than ASID, still beyond the signed range, so that a mix-up of the two columns would
    // be noticed.
    arm.ASID_UID = kLargeID - 1;
    EXPECT_EQ(UpdateArmUniqueID(*m_DB, arm, "2024-03-06 00:00:00.000"), 1);
    // The arm now carries the new ASID_UID and is still found.
    EXPECT_EQ(FindArm(*m_DB, arm)->ASID_UID, kLargeID - 1);
    EXPECT_EQ(Text("SELECT UpdatedOn FROM SM_Arm"), "2024-03-06 00:00:00.000");
}

TEST_F(StatementsTest, ComponentSetsComeNewestFirstInTheOrderTheyWereStored)
{
    auto component = [](uint32_t type, float firmware) {
        sSMARTArmComponent entry;
        entry.Type = type;
        entry.UniqueID = kLargeID;
        entry.HardwareVersion = 1.1f;
        entry.FirmwareVersion = firmware;
        entry.BootVersion = 1.0000004f;
        return entry;
    };
    const std::string now = "2024-03-05 07:08:09.250";
    // The third argument is the set and the fourth the arm: arm 7 gets the sets 1, 2 and 4, arm 8
    // gets set 3. Within set 2, type 30 is stored before 20, so sorting by type would give a
    // different order from storing order.
    InsertArmComponent(*m_DB, 0, 1, 7, component(10, 1.0f), now);
    InsertArmComponent(*m_DB, 0, 2, 7, component(30, 2.0f), now);
    InsertArmComponent(*m_DB, 0, 2, 7, component(20, 2.5f), now);
    InsertArmComponent(*m_DB, 0, 3, 8, component(40, 3.0f), now);
    InsertArmComponent(*m_DB, 0, 4, 7, component(50, 4.0f), now);

    // The limit of 2 counts sets, not rows: sets 4 and 2 of arm 7 give three rows. Set 1 falls
    // outside the limit and set 3 belongs to the other arm.
    const std::vector<sArmComponentRow> rows = ReadArmComponentSets(*m_DB, 7, 2);
    std::vector<std::pair<int32_t, uint32_t>> order;
    for (const sArmComponentRow& row : rows) order.emplace_back(row.ComponentSetID, row.Component.Type);
    EXPECT_THAT(order, ElementsAre(std::pair(4, 50u), std::pair(2, 30u), std::pair(2, 20u)));
    EXPECT_EQ(rows[0].Component.UniqueID, kLargeID);
    // 1.1f survives the six decimals because 1.100000 converts back to the same float.
    EXPECT_EQ(rows[0].Component.HardwareVersion, 1.1f);
    EXPECT_EQ(rows[2].Component.FirmwareVersion, 2.5f);
    // Versions are stored with six decimals.
    EXPECT_EQ(rows[0].Component.BootVersion, 1.0f);
}

TEST_F(StatementsTest, EnvironmentsAreFoundByHashAndByTheirTexts)
{
    const sEnvironmentTexts first{"Adaptator0_Desc=eth0;", "OS=1;", "Model=?;", "Name=?;", "Kelt=4.1;", "G"};
    sEnvironmentTexts second = first;
    second.Computer = "Model='quoted';";
    const std::string now = "2024-03-05 07:08:09.250";
    EXPECT_EQ(CountEnvironments(*m_DB, -5), 0);
    EXPECT_FALSE(FindEnvironmentByHash(*m_DB, -5));
    // Both environments get the hash -5 on purpose. A hash may be shared by different texts, so it
    // narrows the search but does not identify a row.
    const int32_t firstID = InsertEnvironment(*m_DB, 0, first, -5, now);
    const int32_t secondID = InsertEnvironment(*m_DB, 0, second, -5, now);
    EXPECT_EQ(CountEnvironments(*m_DB, -5), 2);
    // With two rows of the same hash, the lookup by hash alone answers the first one stored.
    EXPECT_EQ(FindEnvironmentByHash(*m_DB, -5), firstID);
    // Texts and hash must both match: the second texts select the second row, and the same texts
    // with the hash 6 find nothing.
    EXPECT_EQ(FindEnvironment(*m_DB, second, -5), secondID);
    EXPECT_FALSE(FindEnvironment(*m_DB, second, 6));
    EXPECT_EQ(Text("SELECT Computer FROM SM_Environment WHERE EnvironmentID=2"), "Model='quoted';");
}

TEST_F(StatementsTest, SessionsAreOpenedAndEnded)
{
    EXPECT_FALSE(ReadLastSession(*m_DB));
    // This session is never ended, so the reads below also show that the newest session is chosen,
    // not just one that is still open.
    InsertSession(*m_DB, 0, 1, 2, 3, "2024-03-05 07:00:00.000");
    const int32_t id = InsertSession(*m_DB, 0, 1, 2, 3, "2024-03-05 08:00:00.000");
    auto last = ReadLastSession(*m_DB);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->SessionID, id);
    EXPECT_EQ(last->StartedOn, "2024-03-05 08:00:00.000");
    // An open session has NULL in EndedOn, which is read as an empty optional rather than an empty
    // text.
    EXPECT_FALSE(last->EndedOn);
    EXPECT_EQ(EndSession(*m_DB, id, "2024-03-05 09:00:00.000"), 1);
    EXPECT_EQ(ReadLastSession(*m_DB)->EndedOn, "2024-03-05 09:00:00.000");
    EXPECT_EQ(Text("SELECT ArmComponentSetID FROM SM_Session WHERE SessionID=2"), "3");
}

TEST_F(StatementsTest, IndicatorDefinitionsAreReadWithTheirDefaults)
{
    // The second row leaves its optional columns NULL, and ParameterID2 is not set in either row.
    // A NULL text reads as "", a NULL number as 0, and a parameter counts as required only where
    // its ID column holds a value.
    m_DB->Execute(
        "INSERT INTO SM_IndicatorDefinition (IndicatorID, ShortName, LocalDBSamplingPeriod, Enabled, Type, "
        "ParameterID1) VALUES (10100, 'Resets', 60, 1, 1, 4), (90100, NULL, NULL, 0, 3, NULL)",
        {});
    const std::vector<sIndicatorDefinitionRow> rows = ReadIndicatorDefinitions(*m_DB);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ShortName, "Resets");
    EXPECT_EQ(rows[0].LocalDBSamplingPeriod, 60);
    EXPECT_TRUE(rows[0].Enabled);
    EXPECT_TRUE(rows[0].Parameter1Required);
    EXPECT_FALSE(rows[0].Parameter2Required);
    EXPECT_EQ(rows[1].ShortName, "");
    EXPECT_EQ(rows[1].LocalDBSamplingPeriod, 0);
    EXPECT_FALSE(rows[1].Enabled);
    EXPECT_EQ(rows[1].Type, 3);
    EXPECT_FALSE(rows[1].Parameter1Required);
}

sIndicatorSampleRow Sample(uint32_t indicator, uint16_t parameter1, double value, uint32_t time)
{
    sIndicatorSampleRow sample;
    sample.ArmID = 1;
    sample.IndicatorID = indicator;
    sample.Parameter1 = parameter1;
    // All four times are equal, so a test that cares which one a statement uses has to change them
    // itself.
    sample.StartedOn = sample.EndedOn = sample.CreatedOn = sample.UpdatedOn = time;
    sample.Value = value;
    sample.SessionID = 4;
    return sample;
}

TEST_F(StatementsTest, SamplesWithoutParametersAreStoredAndFoundAsNull)
{
    // 0xFFFF stands for no parameter and is stored as NULL. Parameter2 keeps its default, which
    // also reads back as 0xFFFF.
    const int64_t id = InsertIndicatorSample(*m_DB, 0, Sample(10100, 0xFFFF, 5, 1000));
    EXPECT_EQ(Text("SELECT Parameter1 FROM SM_IndicatorSample"), "NULL");
    EXPECT_EQ(Text("SELECT ExtraData1 FROM SM_IndicatorSample"), "NULL");
    // In SQL a comparison with NULL by = is never true, so the lookup has to treat an absent
    // parameter specially to find this row.
    const auto candidate = FindCandidateSample(*m_DB, 1, 10100, 0xFFFF, 0xFFFF, 1000);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->SampleID, id);
    EXPECT_EQ(candidate->Value, 5);
    // Parameter 0 is a real value and must not match a row without a parameter.
    EXPECT_FALSE(FindCandidateSample(*m_DB, 1, 10100, 0, 0xFFFF, 1000));
    EXPECT_FALSE(FindCandidateSample(*m_DB, 1, 10100, 0xFFFF, 0xFFFF, 1001));

    // Moves EndedOn from 1000 to 2000, after which the sample is found under 2000. The value is
    // rounded to six decimals here just as on insert.
    EXPECT_EQ(UpdateIndicatorSample(*m_DB, id, 2000, 6.0000004, 2001), 1);
    const auto updated = FindCandidateSample(*m_DB, 1, 10100, 0xFFFF, 0xFFFF, 2000);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->EndedOn, 2000u);
    EXPECT_EQ(updated->Value, 6.0);  // six decimals
}

TEST_F(StatementsTest, TheInitialValueOfEachPairIsItsNewestRow)
{
    InsertIndicatorSample(*m_DB, 0, Sample(20100, 1, 1, 100));
    sIndicatorSampleRow extra = Sample(20100, 1, 2, 200);
    // Only ExtraData2 is set, so that ExtraData1 must come back as NaN, the in-memory form of a
    // NULL.
    extra.ExtraData2 = 0.25;
    InsertIndicatorSample(*m_DB, 0, extra);
    InsertIndicatorSample(*m_DB, 0, Sample(20100, 2, 7, 150));
    // The newest row of all, but for arm 2. Were the arm ignored, parameter 1 would read 9 instead
    // of 2.
    sIndicatorSampleRow otherArm = Sample(20100, 1, 9, 300);
    otherArm.ArmID = 2;
    InsertIndicatorSample(*m_DB, 0, otherArm);

    std::map<uint16_t, sIndicatorSampleRow> byParameter;
    for (const sIndicatorSampleRow& row : ReadInitialIndicatorValues(*m_DB, 1))
        byParameter[row.Parameter1] = row;
    ASSERT_EQ(byParameter.size(), 2u);
    EXPECT_EQ(byParameter[1].Value, 2);
    // IDs follow the order of insertion, so 2 is the row with the value 2 written at time 200, not
    // the earlier one with the value 1.
    EXPECT_EQ(byParameter[1].SampleID, 2);
    EXPECT_EQ(byParameter[1].UpdatedOn, 200u);
    EXPECT_TRUE(std::isnan(byParameter[1].ExtraData1));
    EXPECT_EQ(byParameter[1].ExtraData2, 0.25);
    EXPECT_EQ(byParameter[1].Parameter2, 0xFFFF);
    EXPECT_EQ(byParameter[2].Value, 7);
}

TEST_F(StatementsTest, ANonFiniteValueIsRefusedAndNothingWritten)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // An infinity is used for the extra value because NaN is how an absent one is expressed, and
    // that is stored as NULL without complaint.
    sIndicatorSampleRow withExtra = Sample(1, 0, 1, 1);
    withExtra.ExtraData1 = infinity;
    for (const sIndicatorSampleRow& sample : {Sample(1, 0, nan, 1), Sample(1, 0, -infinity, 1), withExtra})
        EXPECT_THROW(InsertIndicatorSample(*m_DB, 0, sample), CppSQLite3Exception);
    const int64_t id = InsertIndicatorSample(*m_DB, 0, Sample(1, 0, 1, 1));
    // The update must fail before it changes the row: the count stays at 1 and the stored value at
    // 1.0.
    EXPECT_THROW(UpdateIndicatorSample(*m_DB, id, 2, nan, 2), CppSQLite3Exception);
    EXPECT_EQ(Count("SM_IndicatorSample"), 1);
    EXPECT_EQ(Text("SELECT Value FROM SM_IndicatorSample"), "1.0");
}

TEST_F(StatementsTest, ActiveThresholdsAreReadWithTheirIndicatorType)
{
    m_DB->Execute(
        "INSERT INTO SM_IndicatorDefinition (IndicatorID, Type) VALUES (90200, 2);"
        "",
        {});
    // Threshold 1 is active and has a definition, 2 has status 1 and is left out, and 3 is active
    // but names indicator 555, which has no definition. Parameter2 and the second rearm value are
    // not listed, so they are NULL in all three rows.
    m_DB->Execute(
        "INSERT INTO SM_Threshold (ThresholdID, IndicatorID, Parameter1, AlertGenerationType, "
        "RangeComparisonType1, "
        "RangeThresholdValue1, RangeRearmValue1, RangeComparisonType2, VariationValue, Action, Gravity, "
        "TimeSinceNewAlert, Status) VALUES (1, 90200, 2, 1, 2, 0.5, 0.7, 1, NULL, 2, 4, 600, 2), (2, 90200, "
        "NULL, 1, "
        "2, 0.3, NULL, 1, 0, 0, 0, 0, 1), (3, 555, NULL, 2, 1, 0, NULL, 1, 5, 0, 1, 0, 2)",
        {});
    const std::vector<sThresholdRow> rows = ReadActiveThresholds(*m_DB);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ThresholdID, 1);
    EXPECT_EQ(rows[0].Parameter1, 2);
    // A NULL parameter reads as -1, a NULL rearm value as an empty optional, and a NULL variation
    // as 0, so only the rearm value keeps the difference between unset and zero.
    EXPECT_EQ(rows[0].Parameter2, -1);
    EXPECT_EQ(rows[0].RangeRearmValue1, 0.7);
    EXPECT_FALSE(rows[0].RangeRearmValue2);
    EXPECT_EQ(rows[0].VariationValue, 0);
    EXPECT_EQ(rows[0].TimeSinceNewAlert, 600);
    EXPECT_EQ(rows[0].IndicatorType, 2);
    EXPECT_EQ(rows[1].ThresholdID, 3);
    EXPECT_EQ(rows[1].Parameter1, -1);
    // A threshold without a definition is still returned, with type 0; an inner join would have
    // dropped it.
    EXPECT_EQ(rows[1].IndicatorType, 0);
}

TEST_F(StatementsTest, AlertsAreCreatedCountedAndValidated)
{
    sNewAlert alert;
    alert.IndicatorID = 90200;
    alert.ArmID = 1;
    alert.ThresholdID = 3;
    alert.SampleID = 12;
    alert.SessionID = 4;
    alert.CreatedOn = alert.UpdatedOn = "2024-03-05 07:08:09.250";
    const int32_t id = InsertAlert(*m_DB, 0, alert);
    // In SQL, joining text with a NULL makes the whole result NULL, so each nullable column goes
    // through ifnull first.
    EXPECT_EQ(
        Text("SELECT NbDisplays || '/' || ifnull(LastDisplayedOn, 'NULL') || '/' || ifnull(ValidatedOn, "
             "'NULL') || '/' || ifnull(DeletedOn, 'NULL') FROM SM_Alert"),
        "0/NULL/NULL/NULL");
    // The occurrence count is replaced by the given number, not increased by it. Both updates
    // return the number of rows changed.
    EXPECT_EQ(UpdateAlertOccurrences(*m_DB, id, 2, "2024-03-05 08:00:00.000"), 1);
    EXPECT_EQ(ValidateAlert(*m_DB, id, 2, "2024-03-05 09:00:00.000", "2024-03-05 09:00:00.000", 2), 1);

    const std::vector<sAlertRow> rows = ReadAlerts(*m_DB, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].AlertID, id);
    EXPECT_EQ(rows[0].ThresholdID, 3);
    EXPECT_EQ(rows[0].Active, 2);
    EXPECT_EQ(rows[0].NbOccurrences, 2);
    // CreatedOn keeps its first value through both updates, while UpdatedOn holds the time of the
    // later one.
    EXPECT_EQ(rows[0].CreatedOn, "2024-03-05 07:08:09.250");
    EXPECT_EQ(rows[0].UpdatedOn, "2024-03-05 09:00:00.000");
    EXPECT_EQ(Text("SELECT ValidatedOn FROM SM_Alert"), "2024-03-05 09:00:00.000");
    EXPECT_TRUE(ReadAlerts(*m_DB, 2).empty());
}

TEST_F(StatementsTest, EventsStoreNoneAsNull)
{
    sEventRow event;
    event.Time = 1709622489;
    // A gravity of -1 means none and becomes NULL, but the -1 in EventEntityID below is stored as
    // it is.
    event.Gravity = -1;
    // An empty description is a value of its own. quote() makes it visible as '' in the result,
    // unlike the NULL that an unset optional gives.
    event.Description = "";
    event.EventType = 22;
    event.EventEntityType = 4;
    event.EventEntityID = -1;
    event.ArmID = 1;
    const int64_t id = InsertEvent(*m_DB, 0, event);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(
        Text("SELECT ifnull(Gravity, 'NULL') || '/' || quote(Description) || '/' || ifnull(LogFilePortion, "
             "'NULL') || '/' || ifnull(SessionID, 'NULL') || '/' || EventEntityID || '/' || GeneratedOn || "
             "'/' || UpdatedOn FROM SM_Event"),
        "NULL/''/NULL/NULL/-1/1709622489/1709622489");
    event.Gravity = 4;
    // An unset description is stored as NULL, in contrast to the empty one of the first event.
    event.Description.reset();
    event.LogFilePortion = "line one\r\nline 'two'\r\n";
    event.SessionID = 7;
    InsertEvent(*m_DB, 0, event);
    EXPECT_EQ(
        Text("SELECT Gravity || '/' || ifnull(Description, 'NULL') || '/' || SessionID FROM SM_Event WHERE "
             "EventID=2"),
        "4/NULL/7");
    EXPECT_EQ(Text("SELECT LogFilePortion FROM SM_Event WHERE EventID=2"), "line one\r\nline 'two'\r\n");
}

TEST_F(StatementsTest, ParametersAreReadInsertedAndUpdated)
{
    const std::string now = "2024-03-05 07:08:09.250";
    EXPECT_TRUE(ParameterTableExists(*m_DB, "main"));
    EXPECT_FALSE(ReadParameter(*m_DB, "main", "ArmComponents", "LastID"));
    // An update of a parameter that does not exist changes nothing and returns 0. It does not
    // create the row, so the caller can use the 0 to decide on an insert.
    EXPECT_EQ(UpdateParameter(*m_DB, "main", "ArmComponents", "LastID", "1", now), 0);
    InsertParameter(*m_DB, "main", "ArmComponents", "LastID", "1", "Auto generated ID", now);
    EXPECT_EQ(ReadParameter(*m_DB, "main", "ArmComponents", "LastID"), "1");
    EXPECT_EQ(UpdateParameter(*m_DB, "main", "ArmComponents", "LastID", "it's 2", "2024-03-06 00:00:00.000"),
              1);
    EXPECT_EQ(ReadParameter(*m_DB, "main", "ArmComponents", "LastID"), "it's 2");
    // The update replaces the value and UpdatedOn but leaves the comment and CreatedOn alone. The
    // final 11 is CreatedBy and UpdatedBy, each 1.
    EXPECT_EQ(
        Text("SELECT Comment || '/' || CreatedOn || '/' || UpdatedOn || '/' || CreatedBy || UpdatedBy FROM "
             "SM_Parameter"),
        "Auto generated ID/" + now + "/2024-03-06 00:00:00.000/11");

    // The attached database is empty, so the lookup must look in the schema it is given and not
    // find the table of main.
    m_DB->Execute("ATTACH DATABASE ':memory:' AS other", {});
    EXPECT_FALSE(ParameterTableExists(*m_DB, "other"));
    // SQL has no bound parameter for a schema name, so a name that is not a plain identifier is
    // refused with an exception instead of being run.
    for (const char* schema : {"main.SM_Parameter; --", "", "1main", "ma in"})
        EXPECT_THROW(ParameterTableExists(*m_DB, schema), CppSQLite3Exception) << schema;
}

TEST_F(StatementsTest, TwoThreadsInsertingAtOnceEachGetTheirOwnRowIds)
{
    // SQLite keeps the last inserted row ID per connection, and both threads share one. Were the
    // insert and the reading of its ID not a single step, a thread could pick up the ID of the
    // other's row.
    constexpr int kRows = 30;
    auto insert = [&](int32_t arm) {
        std::vector<int64_t> ids;
        for (int i = 0; i < kRows; ++i) {
            sIndicatorSampleRow sample = Sample(static_cast<uint32_t>(i), 0, i, 1);
            sample.ArmID = arm;
            ids.push_back(InsertIndicatorSample(*m_DB, 0, sample));
        }
        return ids;
    };
    auto first = std::async(std::launch::async, insert, 1);
    auto second = std::async(std::launch::async, insert, 2);
    const std::map<int32_t, std::vector<int64_t>> ids{{1, first.get()}, {2, second.get()}};

    std::map<int64_t, int32_t> armOfRow;
    // The callback runs once per row and records which arm each stored row belongs to,
    // independently of the IDs the inserts returned.
    m_DB->Read("SELECT SampleID, ArmID FROM SM_IndicatorSample", {}, [&](const CppSQLite3Query& row) {
        armOfRow[row.ReadInteger64(0, 0)] = row.ReadInteger(1, 0);
    });
    ASSERT_EQ(armOfRow.size(), 2u * kRows);
    for (const auto& [arm, rows] : ids) {
        std::set<int64_t> distinct(rows.begin(), rows.end());
        // Distinct IDs alone would not be enough, as two threads could have swapped theirs; the
        // loop below checks that each ID leads to a row of the thread's own arm.
        EXPECT_EQ(distinct.size(), rows.size());
        for (int64_t id : rows) EXPECT_EQ(armOfRow[id], arm) << "row " << id;
    }
}

// Whether the thread `tid` of this process sleeps (waits for a lock, say).
bool Sleeps(pid_t tid)
{
    // If the file cannot be read, the line stays empty and the function answers false.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The state follows the parenthesised name, which may itself hold ") ".
    const std::size_t name = line.rfind(')');
    // The state letter stands two places after the last parenthesis: in "12 (a) b) S 1" that
    // parenthesis follows b, and skipping it and the blank gives S. The length check covers a line
    // that ends early.
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

TEST_F(StatementsTest, AnotherThreadsWriteNeverFallsInsideATransaction)
{
    // Declared outside the transaction because the destructor of a future from std::async waits
    // for its thread. Inside, it would wait for an insert that itself waits for the transaction to
    // end.
    std::future<int64_t> other;
    EXPECT_THROW(m_DB->RunTransaction([&]() -> int {
        InsertIndicatorSample(*m_DB, 0, Sample(1, 0, 1, 1));
        std::promise<pid_t> aboutToWrite;
        other = std::async(std::launch::async, [&] {
            // Hands over the thread's ID before the insert, since afterwards the thread may be
            // blocked and unable to report it.
            aboutToWrite.set_value(static_cast<pid_t>(gettid()));
            return InsertIndicatorSample(*m_DB, 0, Sample(2, 0, 2, 2));
        });
        // The other thread is about to write: its insert either goes through at once
        // (inside this transaction: the fault) or it waits for the transaction's end.
        const pid_t writer = aboutToWrite.get_future().get();
        const auto written = [&] {
            return other.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        // Waits for either outcome instead of a fixed time, so the check below is made once the
        // other thread has written or gone to sleep.
        EXPECT_TRUE(testsupport::WaitFor([&] { return written() || Sleeps(writer); }));
        EXPECT_FALSE(written());
        // The rollback must not take the waiting insert along.
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "rolled back");
    }),
                 CppSQLite3Exception);
    // Only now, with the transaction over, can the insert finish. get() waits for it and would
    // rethrow an exception from it.
    other.get();
    // Indicator 1 went with the rollback and indicator 2, written by the other thread, remains.
    EXPECT_EQ(Text("SELECT group_concat(IndicatorID) FROM SM_IndicatorSample"), "2");
}

}  // namespace
