/*
 * Drives arm selection, component sets, sessions, events and parameters through m_Smart, and
 * checks the results both with its getters and with SQL on the stored rows. Both fixtures open the
 * database in their constructor but select no arm. A test then calls SelectArm for the arm alone,
 * or Connect, after which a session is running as well. Times come from a fake clock that the
 * tests move with Advance, so dates can be compared exactly.
 */
#include <gmock/gmock.h>

#include <chrono>

#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/smart_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

class SmartArmTest : public testsupport::SmartTest {
protected:
    SmartArmTest() { Open(); }
    // Reads the last component set number from the table itself. The result is text, so the tests
    // compare it with strings such as "7".
    std::string LastID()
    {
        return Text("SELECT Value FROM SM_Parameter WHERE Topic='ArmComponents' AND Name='LastID'");
    }
};

TEST_F(SmartArmTest, ANewArmGetsItsRowAndItsFirstComponentSet)
{
    ASSERT_EQ(m_Smart->SelectArm(Arm(), Components()), 0u);
    EXPECT_THAT(Rows("SELECT ArmID, SerialNumber, ArmType, Version FROM SM_Arm"),
                ElementsAre(ElementsAre("1", "TV1234", "7", "0")));
    EXPECT_EQ(m_Smart->GetSelectedArm().iArmID, 1);
    EXPECT_EQ(m_Smart->GetArmComponents().ComponentSetID, 1);
    EXPECT_EQ(LastID(), "1");
    // RowId order is the order of insertion. The first firmware version was given as 17.001, whose
    // nearest single precision value is about 17.0009995, hence the stored digits.
    EXPECT_THAT(
        Rows("SELECT ComponentSetID, Type, UniqueID, FirmwareVersion FROM SM_ArmComponent ORDER BY RowId"),
        ElementsAre(ElementsAre("1", "0", "0", "17.000999"), ElementsAre("1", "4", "23041", "2.5")));
    EXPECT_TRUE(m_Smart->Events().IsSet(LOCALDB_ARM_ADDED));
}

TEST_F(SmartArmTest, ComponentSetsAreFoundAmongTheFiveNewestWithinTheirTolerance)
{
    struct Case {
        float firmware;
        int32_t set;  // the set the arm gets
    };
    const Case cases[] = {
        {17.001f, 1},   // the same arm again
        {17.0015f, 1},  // 0.0005 is within the tolerance
        {17.011f, 2},   // 0.01 is not: a new set with the next id
        {17.001f, 1},   // the first set is still among the five newest
    };
    // The cases share one database and depend on their order, because each selection is compared
    // with the sets stored by those before it.
    for (const Case& c : cases) {
        ASSERT_EQ(m_Smart->SelectArm(Arm(), Components(c.firmware)), 0u);
        EXPECT_EQ(m_Smart->GetArmComponents().ComponentSetID, c.set) << c.firmware;
    }
    // Selecting the same arm again finds its row instead of adding another.
    EXPECT_EQ(Count("SM_Arm"), 1);
    // These four versions become sets 3 to 6, so the five newest are then 2 to 6. Version 17.001
    // is 0.01 away from set 2, which is too far, and so it is stored as set 7.
    for (float firmware : {18.0f, 19.0f, 20.0f, 21.0f})
        ASSERT_EQ(m_Smart->SelectArm(Arm(), Components(firmware)), 0u);
    // Set 1 is now the sixth newest: not compared, so stored again.
    ASSERT_EQ(m_Smart->SelectArm(Arm(), Components()), 0u);
    EXPECT_EQ(m_Smart->GetArmComponents().ComponentSetID, 7);
    EXPECT_EQ(LastID(), "7");
}

TEST_F(SmartArmTest, TheRowsOfASetAreComparedInTheOrderTheyWereStored)
{
    // Rows of two sets stored interleaved, and an index (another program's) with
    // which SQLite would give the rows of a set in another order if left to choose.
    m_Smart->DB().Execute("CREATE INDEX IX_Other ON SM_ArmComponent (ComponentSetID, Type)", {});
    // Each tuple gives set, type, arm and unique id. Set 1 therefore owns the second and fourth
    // rows, with types 0 and 4, in the same order as the components built below.
    for (const char* values : {"(2, 5, 1, 9)", "(1, 0, 1, 0)", "(2, 6, 1, 9)", "(1, 4, 1, 23041)"})
        m_Smart->DB().Execute(
            std::string("INSERT INTO SM_ArmComponent (ComponentSetID, Type, ArmID, UniqueID) VALUES ") +
                values,
            {});
    sSMARTComponentSet set;
    set.Count = 2;
    set.Components[0].Type = 0;
    set.Components[1].Type = 4;
    set.Components[1].UniqueID = 23041;
    sSMARTArm arm = Arm();
    // The arm must already have a row that SelectArm recognises by these ids, because the
    // component rows above refer to arm 1.
    m_Smart->DB().Execute(
        "INSERT INTO SM_Arm (ASID, AAxisID, BAxisID, CAxisID, DAxisID, EAxisID, FAxisID, GAxisID, "
        "HAxisID) VALUES (72623859790382856, 11, 12, 0, 0, 0, 0, 0, 0)",
        {});
    ASSERT_EQ(m_Smart->SelectArm(arm, set), 0u);
    EXPECT_EQ(m_Smart->GetArmComponents().ComponentSetID, 1);
    // A set that was not recognised would have added two rows and made this 6.
    EXPECT_EQ(Count("SM_ArmComponent"), 4);
}

TEST_F(SmartArmTest, AMissingUniqueIdIsCompletedButAKnownOneNeverChanges)
{
    sSMARTArm arm = Arm();
    ASSERT_EQ(m_Smart->SelectArm(arm, Components()), 0u);
    EXPECT_EQ(Text("SELECT ASID_UID FROM SM_Arm"), "0");
    // A stored 0 counts as missing, so the first real id replaces it.
    arm.ASID_UID = 77;
    ASSERT_EQ(m_Smart->SelectArm(arm, Components()), 0u);
    EXPECT_EQ(Text("SELECT ASID_UID FROM SM_Arm"), "77");
    // Now that 77 is stored, a different id is ignored without an error.
    arm.ASID_UID = 78;
    ASSERT_EQ(m_Smart->SelectArm(arm, Components()), 0u);
    EXPECT_EQ(Text("SELECT ASID_UID FROM SM_Arm"), "77");
}

TEST_F(SmartArmTest, ASerialTextWithAnApostropheIsStoredAsItIs)
{
    sSMARTArm arm = Arm();
    arm.SerialNumber = "TV1'); DELETE FROM SM_Arm; --";
    ASSERT_EQ(m_Smart->SelectArm(arm, Components()), 0u);
    // The first call inserts the text and the second has to find the arm again by the same data.
    // One row with ArmID 1 shows that both treat the text as a value and not as SQL.
    ASSERT_EQ(m_Smart->SelectArm(arm, Components()), 0u);
    EXPECT_THAT(Rows("SELECT ArmID, SerialNumber FROM SM_Arm"),
                ElementsAre(ElementsAre("1", arm.SerialNumber)));
}

TEST_F(SmartArmTest, SessionsAreRecordedWithTheirEvents)
{
    EXPECT_EQ(m_Smart->StartSession(), ORX_ERROR_NOT_INITIALIZED);  // no arm selected
    Connect();
    EXPECT_EQ(m_Smart->GetSessionID(), 1);
    // Connect has already started session 1, and a second start is refused until that one is
    // stopped.
    EXPECT_EQ(m_Smart->StartSession(), ORX_ERROR_UNKNOWN);  // "Close session first!"
    EXPECT_EQ(m_Smart->StopSession(), 0u);
    EXPECT_EQ(m_Smart->StopSession(), ORX_ERROR_NOT_FOUND);
    // EndedOn is reduced to 1 or 0, so the check doesn't depend on the date. The refused start and
    // the second stop add neither a session nor an event.
    EXPECT_THAT(
        Rows(
            "SELECT SessionID, EnvironmentID, ArmID, ArmComponentSetID, EndedOn IS NOT NULL FROM SM_Session"),
        ElementsAre(ElementsAre("1", "1", "1", "1", "1")));
    EXPECT_THAT(Rows("SELECT EventType, Gravity, EventEntityType, EventEntityID, Description, SessionID FROM "
                     "SM_Event"),
                ElementsAre(ElementsAre("1", "1", "0", "-1", "Session started", "1"),
                            ElementsAre("2", "1", "0", "-1", "Session stopped", "1")));
}

TEST_F(SmartArmTest, ASessionLeftOpenByAStoppedServiceIsReportedAtTheNextStart)
{
    Connect();
    // The process ends without stopping its session.
    m_Smart->Close();
    // The old object is destroyed first, so that the new one knows the open session only from the
    // database.
    m_Smart.reset();
    Open();
    // Capturing starts after the first Connect, so the log holds only what the second start
    // reports.
    testsupport::GlobalLogCapture log;
    Connect();
    EXPECT_THAT(log.Text(),
                HasSubstr("Error|Session 1 started on 2024/03/05 07:08:09:250 abnormally stopped!"));
    EXPECT_THAT(Rows("SELECT EventType, Gravity, Description, SessionID FROM SM_Event WHERE EventType != 1"),
                ElementsAre(ElementsAre("3", "4", "Session abnormally stopped", "1")));
    EXPECT_EQ(m_Smart->GetSessionID(), 2);
    // The broken session is reported but not given an end date, as its real end is unknown. Text
    // returns "NULL" for an SQL null.
    EXPECT_EQ(Text("SELECT EndedOn FROM SM_Session WHERE SessionID=1"), "NULL");
}

TEST_F(SmartArmTest, AMotherboardResetIsSeenWhenItsCounterFallsToZero)
{
    Define(10100, 0);
    Connect();
    // Count takes whatever may follow FROM, so a condition can be added to the table name.
    const auto resets = [&] { return Count("SM_Event WHERE EventType=22"); };
    ASSERT_EQ(Push(10100, 0), 0u);  // the first value: nothing to compare with
    ASSERT_EQ(Push(10100, 0), 0u);
    EXPECT_EQ(resets(), 0);
    // Neither the rise from 0 to 5 nor the fall from 5 to 3 counts as a reset. Only the later step
    // from 3 to 0 does, since it goes from a nonzero value to zero.
    ASSERT_EQ(Push(10100, 5), 0u);
    ASSERT_EQ(Push(10100, 3), 0u);
    EXPECT_EQ(resets(), 0);
    ASSERT_EQ(Push(10100, 0), 0u);
    EXPECT_THAT(
        Rows("SELECT Gravity, EventEntityType, EventEntityID, Description, SessionID FROM SM_Event WHERE "
             "EventType=22"),
        ElementsAre(ElementsAre("4", "4", "1", "", "1")));
}

TEST_F(SmartArmTest, UnselectingForgetsTheArmsValuesAndAlerts)
{
    Define(10700, 0);
    Connect();
    ASSERT_EQ(Push(10700, 3), 0u);
    ASSERT_EQ(m_Smart->UnselectArm(), 0u);
    sSMARTIndicatorSample value;
    // Only the values held in memory are dropped. The rows stay in the database, which is how the
    // later selection can bring back the 3.
    EXPECT_FALSE(m_Smart->GetCurrentValue(10700, kNoParameter, kNoParameter, value));
    EXPECT_EQ(m_Smart->PushIndicator(10700, 1, 0, kNoParameter, kNoParameter), ORX_ERROR_NOT_INITIALIZED);
    // Selecting the arm again loads its newest values.
    ASSERT_EQ(m_Smart->SelectArm(Arm(), Components()), 0u);
    ASSERT_TRUE(m_Smart->GetCurrentValue(10700, kNoParameter, kNoParameter, value));
    EXPECT_EQ(value.Value, 3);
}

TEST_F(SmartArmTest, SelectingTheArmLoadsTheNewestRowOfEachPairWhateverTheIndexes)
{
    Define(10700, 0);
    Connect();
    // An index (another program's) with which SQLite would walk the rows of a pair by
    // value, so that a plain grouping would hand over the row of the largest value.
    m_Smart->DB().Execute(
        "CREATE INDEX IX_Other ON SM_IndicatorSample (ArmID, IndicatorID, Parameter1, Parameter2, Value "
        "DESC)",
        {});
    // The newest value, 3, is neither the largest nor the smallest, so picking a row by value
    // would give 5 or 1. Moving the clock after each push gives the rows different times.
    for (double value : {1.0, 5.0, 3.0}) {
        ASSERT_EQ(Push(10700, value), 0u);
        Advance(1s);
    }
    // The comparison means something only if each push stored a row of its own.
    ASSERT_EQ(Count("SM_IndicatorSample WHERE IndicatorID=10700"), 3);
    ASSERT_EQ(m_Smart->UnselectArm(), 0u);
    ASSERT_EQ(m_Smart->SelectArm(Arm(), Components()), 0u);
    sSMARTIndicatorSample value;
    ASSERT_TRUE(m_Smart->GetCurrentValue(10700, kNoParameter, kNoParameter, value));
    EXPECT_EQ(value.Value, 3);
    EXPECT_EQ(value.SampleID, 3);
}

class SmartEventsTest : public testsupport::SmartTest {
protected:
    SmartEventsTest() { Open(); }
};

TEST_F(SmartEventsTest, EventsTakeTheCurrentSessionAndKeepTheirTexts)
{
    Connect();
    int32_t id = 0;
    // A gravity of -1 and an absent description are stored as NULL, and a session of -1 stands for
    // the current one, here 1.
    ASSERT_EQ(m_Smart->CreateSMEvent(7, -1, 2, 9, &id, std::nullopt, std::string("log"), -1), 0u);
    EXPECT_EQ(id, 2);  // after "Session started"
    // An empty description stays an empty text, distinct from NULL. Session 5 is stored as given
    // although only session 1 exists, and the caller may pass no pointer for the new id.
    ASSERT_EQ(m_Smart->CreateSMEvent(8, 2, 0, -1, nullptr, std::string(), std::nullopt, 5), 0u);
    EXPECT_THAT(
        Rows("SELECT Gravity, Description, LogFilePortion, SessionID, ArmID, GeneratedOn FROM SM_Event "
             "WHERE EventType IN (7, 8)"),
        ElementsAre(ElementsAre("NULL", "NULL", "log", "1", "1", std::to_string(UnixNow())),
                    ElementsAre("2", "", "NULL", "5", "1", std::to_string(UnixNow()))));
    EXPECT_TRUE(m_Smart->Events().IsSet(LOCALDB_EVENTS_CHANGED));
}

TEST_F(SmartEventsTest, ParametersAreInsertedOnceAndThenUpdated)
{
    std::string value = "old";
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(m_Smart->GetParameter("T", "N", value), ORX_ERROR_NOT_FOUND);
    // A failed lookup clears the caller's string, so the "old" set above must not survive.
    EXPECT_EQ(value, "");
    EXPECT_THAT(log.Text(), HasSubstr("Error|cSMARTThread::GetParameter("));
    EXPECT_THAT(log.Text(), HasSubstr("Parameter not found!"));

    ASSERT_EQ(m_Smart->SetParameter("T", "N", "it's 1"), 0u);
    // Two seconds separate the insert from the update, so UpdatedOn moves from 09.250 to 11.250
    // while CreatedOn stays.
    Advance(2s);
    ASSERT_EQ(m_Smart->SetParameter("T", "N", "2"), 0u);
    EXPECT_THAT(
        Rows("SELECT Value, Comment, CreatedOn, UpdatedOn, CreatedBy, UpdatedBy FROM SM_Parameter WHERE "
             "Topic='T'"),
        ElementsAre(ElementsAre("2", "Auto generated ID", "2024-03-05 07:08:09.250",
                                "2024-03-05 07:08:11.250", "1", "1")));
    ASSERT_EQ(m_Smart->GetParameter("T", "N", value), 0u);
    EXPECT_EQ(value, "2");
}

}  // namespace
