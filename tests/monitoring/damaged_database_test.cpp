// A monitoring database file that cannot be used (damaged, cut short, plain, of
// another key, not a database) is set aside under a time-stamped name, and a new
// database is made, so self-monitoring runs.
#include <gmock/gmock.h>

#include <fstream>
#include <functional>
#include <set>

#include "tests/foundation/global_log_capture.h"
#include "tests/monitoring/smart_fixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

namespace fs = std::filesystem;

// The name a file set aside at the test clock's start gets.
constexpr const char* kAside = "current.smd.20240305-070809.bad";

void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A database file made by `fill` on a connection opened with `key` ("" for plain).
std::string MadeFile(const std::string& key, const std::function<void(CppSQLite3DB&)>& fill)
{
    testsupport::TempFolder folder("kelt-smd");
    const fs::path file = folder.Path() / "made.smd";
    {
        CppSQLite3DB db;
        testsupport::OpenRaw(db, file, key);
        fill(db);
    }
    return testsupport::FileBytes(file);
}

// A whole monitoring database of some pages.
std::string WholeDatabase()
{
    return MadeFile(testsupport::ConfiguredMonitoringKey(), [](CppSQLite3DB& db) {
        db.RunStatement("CREATE TABLE SM_LocalDB (LocalDBGUID TEXT, KeltInstallationGUID TEXT)");
        db.RunStatement("INSERT INTO SM_LocalDB VALUES ('{OLD}', 'G')");
        db.RunStatement("CREATE TABLE Filler (Text TEXT)");
        for (int i = 0; i < 64; ++i)
            db.RunStatement("INSERT INTO Filler VALUES ('" +
                            std::string(500, static_cast<char>('a' + i % 26)) + "')");
    });
}

class DamagedDatabaseTest : public testsupport::SmartTest {
protected:
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Folder.Path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    void Clear()
    {
        for (const auto& entry : fs::directory_iterator(m_Folder.Path())) fs::remove_all(entry.path());
    }
};

TEST_F(DamagedDatabaseTest, AFileThatCannotBeUsedIsSetAsideAndMonitoringRunsOnANewOne)
{
    const std::string whole = WholeDatabase();
    ASSERT_GT(whole.size(), 8 * 4096u);
    std::string damaged = whole;
    damaged.replace(damaged.size() / 2, 64, std::string(64, 'x'));
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;  // why the file cannot be used
    };
    const std::vector<Case> cases{
        {"damaged", damaged, "' is damaged"},
        {"cut short", whole.substr(0, whole.size() / 2), "cLocalDB::Check"},
        {"plain",
         MadeFile("",
                  [](CppSQLite3DB& db) {
                      db.RunStatement(
                          "CREATE TABLE SM_LocalDB (LocalDBGUID TEXT, KeltInstallationGUID TEXT)");
                      db.RunStatement("INSERT INTO SM_LocalDB VALUES ('L', 'G')");
                  }),
         "' is a plain SQLite file, but the monitoring database is set to be encrypted"},
        {"another key",
         MadeFile("another",
                  [](CppSQLite3DB& db) {
                      db.RunStatement(
                          "CREATE TABLE SM_LocalDB (LocalDBGUID TEXT, KeltInstallationGUID TEXT)");
                  }),
         "The monitoring database key does not open '"},
        {"not a database", std::string(5000, 'z'), "The monitoring database key does not open '"},
    };
    const std::string file = m_Folder.Path().string() + "\\current.smd";
    for (const Case& c : cases) {
        Clear();
        Write(m_Folder.Path() / "current.smd", c.bytes);
        // A journal left beside it (one SQLite does not play back: its first byte
        // is 0) goes with it, so the new database never takes it for its own.
        Write(m_Folder.Path() / "current.smd-journal", std::string("\0journal", 8));

        testsupport::GlobalLogCapture log;
        Open();
        ASSERT_TRUE(m_Smart->IsInitialized()) << c.what << "\n" << log.Text();
        Connect();
        EXPECT_EQ(Count("SM_Session"), 1) << c.what;
        EXPECT_NE(m_Smart->DB().LocalDBGUID(), "{OLD}") << c.what;
        m_Smart->Close();
        m_Smart.reset();

        EXPECT_THAT(log.Text(), HasSubstr(c.logged)) << c.what;
        EXPECT_THAT(log.Text(), HasSubstr("Error|The monitoring database '" + file +
                                          "' can not be used -> set aside as '" + file +
                                          ".20240305-070809.bad', a new one is made\n"))
            << c.what;
        EXPECT_THAT(Files(), ElementsAre("current.smd", kAside, std::string(kAside) + "-journal")) << c.what;
        EXPECT_EQ(testsupport::FileBytes(m_Folder.Path() / kAside), c.bytes) << c.what;
        EXPECT_EQ(testsupport::FileBytes(m_Folder.Path() / (std::string(kAside) + "-journal")),
                  std::string("\0journal", 8))
            << c.what;
        CppSQLite3DB made;
        testsupport::OpenRaw(made, m_Folder.Path() / "current.smd", testsupport::ConfiguredMonitoringKey());
        EXPECT_EQ(made.RunScalarQuery("SELECT COUNT(*) FROM SM_Session", 0), 1) << c.what;
    }
}

TEST_F(DamagedDatabaseTest, AWholeFileIsKept)
{
    const std::string whole = WholeDatabase();
    Write(m_Folder.Path() / "current.smd", whole);
    testsupport::GlobalLogCapture log;
    Open();
    ASSERT_TRUE(m_Smart->IsInitialized());
    EXPECT_EQ(m_Smart->DB().LocalDBGUID(), "{OLD}");
    EXPECT_THAT(log.Text(), testing::Not(HasSubstr("set aside")));
    EXPECT_THAT(Files(), ElementsAre("current.smd"));
}

}  // namespace
