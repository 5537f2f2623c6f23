/*
 * Exercises the SQLite wrapper against a real database file: connection, prepared statement, query
 * cursor, exception, and the helpers that turn doubles into SQL values. Most failure tests run an
 * action through one helper that turns the exception into its message, so they compare the error
 * name, the code and the text together. The tests on closed or empty objects need no database; the
 * others share a fixture that opens a fresh file with a single table. Together they fix when a
 * NULL yields the caller's default, when an error is raised, and who owns a statement.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "monitoring/sqlite/sql_values.h"
#include "monitoring/sqlite/sqlite3_db.h"
#include "monitoring/sqlite/sqlite3_exception.h"
#include "tests/support/temp_folder.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The message of what `action` throws, or "no exception".
std::string Thrown(const std::function<void()>& action)
{
    // Only the wrapper's own exception is turned into text. Another type passes through and fails
    // the test, so "no exception" really means that the action returned normally.
    try {
        action();
    } catch (const CppSQLite3Exception& e) {
        return e.Message();
    }
    return "no exception";
}

class SQLiteWrapperTest : public testing::Test {
protected:
    SQLiteWrapperTest()
    {
        // File() reads m_Folder, which is already built here because members are constructed
        // before the constructor's body runs.
        m_DB.Open(File("wrapper.db"));
        m_DB.RunStatement(
            "CREATE TABLE SM_Arm (ArmID INTEGER PRIMARY KEY, SerialNumber TEXT, Volume INTEGER);");
    }
    std::string File(const char* name) const { return (m_Folder.Path() / name).string(); }

    // Must stay declared before m_DB: members are destroyed in reverse order, so the connection
    // goes before the folder that holds its file.
    testsupport::TempFolder m_Folder{"kelt-wrapper"};
    CppSQLite3DB m_DB;
};

TEST(SQLiteWrapperClosedTest, EveryOperationOnAClosedConnectionSaysSo)
{
    CppSQLite3DB db;
    const std::string notOpen = "CPPSQLITE_ERROR[1000]: Database not open";
    // Each action captures db by reference and runs later, in the loop, on the same connection
    // that was never opened.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"RunStatement", [&] { db.RunStatement("SELECT 1"); }},
        {"RunQuery", [&] { db.RunQuery("SELECT 1"); }},
        {"RunScalarQuery", [&] { db.RunScalarQuery("SELECT 1", 0); }},
        {"PrepareStatement", [&] { db.PrepareStatement("SELECT 1"); }},
        {"GetLastInsertedRowId", [&] { db.GetLastInsertedRowId(); }},
        {"IsInAutoCommit", [&] { db.IsInAutoCommit(); }},
        {"ApplyKey", [&] { db.ApplyKey("k", 1); }},
    };
    for (const auto& [name, action] : cases) EXPECT_EQ(Thrown(action), notOpen) << name;
    EXPECT_EQ(Thrown([&] { db.Close(); }), "no exception");
    EXPECT_FALSE(db.IsOpen());
}

TEST(SQLiteWrapperClosedTest, ObjectsWithoutAStatementSaySo)
{
    // Default-constructed statements and queries hold no statement; using them must raise the
    // wrapper's error rather than hand a null pointer to SQLite.
    const std::string noStatement = "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer";
    CppSQLite3Statement statement;
    CppSQLite3Query query;
    EXPECT_EQ(Thrown([&] { statement.BindInteger(1, 5); }), noStatement);
    EXPECT_EQ(Thrown([&] { statement.BindText(":Name", "x"); }), noStatement);
    EXPECT_EQ(Thrown([&] { statement.Run(); }), noStatement);
    EXPECT_EQ(Thrown([&] { query.AtEnd(); }), noStatement);
    EXPECT_EQ(Thrown([&] { query.ReadInteger(0, 0); }), noStatement);
    // Rewind and Release of nothing do nothing.
    EXPECT_EQ(Thrown([&] { statement.Rewind(); }), "no exception");
    EXPECT_EQ(Thrown([&] { statement.Release(); }), "no exception");
    EXPECT_EQ(Thrown([&] { query.Release(); }), "no exception");
}

TEST_F(SQLiteWrapperTest, OpeningTwiceKeepsTheFirstFileAndClosingTwiceIsHarmless)
{
    // The second Open is ignored without an error. The insert below succeeds because SM_Arm exists
    // in wrapper.db, and other.db is never created.
    m_DB.Open(File("other.db"));
    m_DB.RunStatement("INSERT INTO SM_Arm (SerialNumber) VALUES ('TV1')");
    EXPECT_EQ(m_DB.RunScalarQuery("SELECT COUNT(*) FROM SM_Arm", -1), 1);
    m_DB.Close();
    EXPECT_EQ(Thrown([&] { m_DB.Close(); }), "no exception");
    EXPECT_FALSE(std::filesystem::exists(File("other.db")));
}

TEST_F(SQLiteWrapperTest, ScalarQueries)
{
    EXPECT_EQ(m_DB.RunScalarQuery("SELECT COUNT(*) FROM SM_Arm", -1), 0);
    // A NULL result yields the caller's default, here 7, whereas a query that answers no row at
    // all is an error and does not fall back to the default.
    EXPECT_EQ(m_DB.RunScalarQuery("SELECT NULL", 7), 7);
    EXPECT_EQ(Thrown([&] { m_DB.RunScalarQuery("SELECT ArmID FROM SM_Arm", 0); }),
              "CPPSQLITE_ERROR[1000]: Invalid scalar query");
}

TEST_F(SQLiteWrapperTest, LibraryFailuresCarryTheirCodeNameAndText)
{
    m_DB.RunStatement("CREATE UNIQUE INDEX IX ON SM_Arm (SerialNumber)");
    m_DB.RunStatement("INSERT INTO SM_Arm (SerialNumber) VALUES ('TV1')");
    // The unique index makes the second 'TV1' fail inside SQLite, so the message carries the
    // library's code 19 instead of the wrapper's 1000.
    EXPECT_THAT(Thrown([&] { m_DB.RunStatement("INSERT INTO SM_Arm (SerialNumber) VALUES ('TV1')"); }),
                StartsWith("SQLITE_CONSTRAINT[19]: "));
    EXPECT_THAT(Thrown([&] { m_DB.PrepareStatement("SELECT * FROM Nowhere"); }),
                StartsWith("SQLITE_ERROR[1]: no such table"));
    // A statement that answers a row is not something Run runs.
    CppSQLite3Statement select = m_DB.PrepareStatement("SELECT * FROM SM_Arm");
    // The table holds one row, so the SELECT does answer one. No library call has failed, which is
    // why the message names SQLITE_OK although an exception is thrown.
    EXPECT_EQ(Thrown([&] { select.Run(); }), "SQLITE_OK[0]: not an error");
}

TEST_F(SQLiteWrapperTest, ParametersAreBoundByPositionOrName)
{
    // SQLite gives :SerialNumber the number 1 as the first parameter, and ?2 asks for number 2
    // explicitly, so names and positions can be mixed in one statement.
    CppSQLite3Statement insert =
        m_DB.PrepareStatement("INSERT INTO SM_Arm (SerialNumber, Volume) VALUES (:SerialNumber, ?2)");
    insert.BindText(":SerialNumber", "TV'1\"; DROP TABLE SM_Arm;");
    insert.BindInteger(2, 3);
    EXPECT_EQ(insert.Run(), 1);
    EXPECT_EQ(m_DB.GetLastInsertedRowId(), 1);
    // Binding again right after Run works only because Run leaves the statement reset; SQLite
    // refuses to bind to one that is still being stepped.
    insert.BindNullValue(":SerialNumber");
    EXPECT_EQ(insert.Run(), 1);
    EXPECT_EQ(Thrown([&] { insert.BindInteger(":Missing", 1); }),
              "CPPSQLITE_ERROR[1000]: Parameter ':Missing' is not valid for this statement");

    CppSQLite3Query rows = m_DB.RunQuery("SELECT * FROM SM_Arm ORDER BY ArmID");
    EXPECT_EQ(rows.ReadText("SerialNumber", ""), "TV'1\"; DROP TABLE SM_Arm;");
    rows.Advance();
    EXPECT_TRUE(rows.IsColumnNull("SerialNumber"));
    // ColumnText exposes a NULL as a null pointer, while the Read methods replace it by the
    // default given. Callers of ColumnText have to check for it.
    EXPECT_EQ(rows.ColumnText("SerialNumber"), nullptr);
    EXPECT_EQ(rows.ReadText("SerialNumber", ""), "");
    EXPECT_EQ(rows.ReadInteger("SerialNumber", 0), 0);
    rows.Advance();
    EXPECT_TRUE(rows.AtEnd());
}

// Names are compared as SQLite compares them: the case of ASCII letters aside.
TEST_F(SQLiteWrapperTest, ColumnsAreFoundByNameInAnyCaseAndByValidIndex)
{
    m_DB.RunStatement("INSERT INTO SM_Arm (SerialNumber, Volume) VALUES ('TV1', 4)");
    CppSQLite3Query row = m_DB.RunQuery("SELECT * FROM SM_Arm");
    EXPECT_EQ(row.ColumnCount(), 3);
    for (const char* name : {"ArmID", "armid", "ARMID", "ArmId"})
        EXPECT_EQ(row.ColumnIndexOf(name), 0) << name;
    EXPECT_EQ(row.ReadText("serialnumber", ""), "TV1");
    // A shorter prefix, a longer name, a non-ASCII letter and an empty name must all miss: the
    // whole name has to match.
    for (const char* name : {"Arm", "ArmIDs", "ArmİD", ""})
        EXPECT_EQ(Thrown([&] { row.ColumnIndexOf(name); }),
                  "CPPSQLITE_ERROR[1000]: Invalid field name requested")
            << name;
    // Three columns have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(Thrown([&] { row.ColumnType(3); }), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    EXPECT_EQ(Thrown([&] { row.ReadInteger(-1, 0); }),
              "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    EXPECT_EQ(row.ReadInteger64("Volume", 0), 4);
    EXPECT_EQ(row.ReadDouble("Volume", 0), 4.0);
}

TEST_F(SQLiteWrapperTest, AMovedQueryKeepsItsStatementAndAStatementQueryLeavesItToTheStatement)
{
    m_DB.RunStatement("INSERT INTO SM_Arm (SerialNumber) VALUES ('TV1'), ('TV2')");
    CppSQLite3Query kept;
    // The temporary on the right is destroyed at the end of this line. The move must take the
    // statement away from it, or the reads below would use a finalized one.
    kept = m_DB.RunQuery("SELECT SerialNumber FROM SM_Arm ORDER BY ArmID");
    EXPECT_EQ(kept.ReadText(0, ""), "TV1");
    kept.Advance();
    EXPECT_EQ(kept.ReadText(0, ""), "TV2");

    CppSQLite3Statement select = m_DB.PrepareStatement("SELECT SerialNumber FROM SM_Arm WHERE ArmID=:ArmID");
    select.BindInteger(":ArmID", 2);
    {
        // This query only borrows the statement from select, so leaving the scope must not
        // finalize it.
        CppSQLite3Query borrowed = select.RunQuery();
        EXPECT_EQ(borrowed.ReadText(0, ""), "TV2");
    }
    // The statement is still there, bindings kept, after the query went.
    select.Rewind();
    EXPECT_EQ(select.RunQuery().ReadText(0, ""), "TV2");
}

TEST(SQLiteWrapperCodesTest, CodeNames)
{
    // Code 26 exists in SQLite but has no entry in the wrapper's table, so it gets the same name
    // as the impossible -1.
    const std::vector<std::pair<int, const char*>> cases{
        {0, "SQLITE_OK"},          {5, "SQLITE_BUSY"},    {19, "SQLITE_CONSTRAINT"},
        {25, "SQLITE_RANGE"},      {100, "SQLITE_ROW"},   {101, "SQLITE_DONE"},
        {1000, "CPPSQLITE_ERROR"}, {26, "UNKNOWN_ERROR"}, {-1, "UNKNOWN_ERROR"},
    };
    for (const auto& [code, name] : cases) EXPECT_STREQ(CppSQLite3Exception::CodeName(code), name) << code;
    // A null text is allowed and leaves nothing after the colon.
    EXPECT_EQ(CppSQLite3Exception(7, nullptr).Message(), "SQLITE_NOMEM[7]: ");
}

TEST(SqlValuesTest, FormatSqlDouble)
{
    // NaN is written as the SQL word NULL, while an infinity has no stored form and throws.
    EXPECT_EQ(FormatSqlDouble(std::numeric_limits<double>::quiet_NaN()), "NULL");
    EXPECT_EQ(FormatSqlDouble(1.5), "1.500000");
    EXPECT_EQ(FormatSqlDouble(-0.0000004), "-0.000000");
    // Large values are written whole, however long their text.
    EXPECT_EQ(FormatSqlDouble(1e12), "1000000000000.000000");
    EXPECT_EQ(FormatSqlDouble(-1e11), "-100000000000.000000");
    // 1e300 has 301 digits before the point; with the point and six decimals that makes 308
    // characters.
    EXPECT_EQ(FormatSqlDouble(1e300).size(), 308u);
    EXPECT_EQ(Thrown([] { FormatSqlDouble(std::numeric_limits<double>::infinity()); }),
              "CPPSQLITE_ERROR[1000]: Infinite value can not be stored");
}

TEST_F(SQLiteWrapperTest, RealsAreBoundWithSixDecimalsAndNonFiniteValuesAreRefused)
{
    m_DB.RunStatement("CREATE TABLE V (Value REAL)");
    CppSQLite3Statement insert = m_DB.PrepareStatement("INSERT INTO V (Value) VALUES (:Value)");
    // Rounding to six decimals turns 2.0000004 into 2.0, which is what the read below expects
    // exactly.
    BindSqlDouble(insert, ":Value", 2.0000004);
    insert.Run();
    BindSqlDoubleOrNull(insert, ":Value", std::nan(""));
    insert.Run();
    // NaN is accepted only by the OrNull variant, and infinities by neither. Both refusals happen
    // while binding, before any Run, so the count at the end stays at 2.
    EXPECT_THAT(Thrown([&] { BindSqlDouble(insert, ":Value", std::nan("")); }),
                HasSubstr("can not be stored"));
    EXPECT_THAT(Thrown([&] { BindSqlDoubleOrNull(insert, ":Value", -HUGE_VAL); }),
                HasSubstr("can not be stored"));
    CppSQLite3Query rows = m_DB.RunQuery("SELECT Value FROM V ORDER BY rowid");
    // The default of -1 differs from the expected value, so a NULL in this row could not pass for
    // 2.0.
    EXPECT_EQ(rows.ReadDouble(0, -1), 2.0);
    rows.Advance();
    EXPECT_TRUE(rows.IsColumnNull(0));
    EXPECT_EQ(m_DB.RunScalarQuery("SELECT COUNT(*) FROM V", 0), 2);
}

}  // namespace
