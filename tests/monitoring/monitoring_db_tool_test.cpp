/*
 * Runs the monitoring database program as a separate process on real database files and checks its
 * exit code and printed text. MakeDatabase writes a file through cMonitoringDB, and its database
 * object goes out of scope before RunTool starts the program through the shell. The fixture's
 * temporary folder holds most of these files, while one test uses the folder from the directory
 * settings. Key tests point the program at another root folder, which leaves the key file of the
 * test process alone.
 */
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "foundation/settings/sections/settings_directories.h"
#include "monitoring/statements/sample_statements.h"
#include "platform/folders.h"
#include "tests/monitoring/monitoring_fixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;

struct sToolRun {
    // Stays -1 when the pipe can't be opened, a value no normal exit can give.
    int exitCode = -1;
    std::string output;  // standard output and error
};

// Runs the tool with `arguments` (each quoted) and, when given, another KELT_ROOT.
sToolRun RunTool(const std::vector<std::string>& arguments, const std::string& root = "")
{
    // Single quotes stop the shell from splitting or expanding a path, so neither the root nor an
    // argument may hold a single quote itself.
    std::string command;
    if (!root.empty()) command = "KELT_ROOT='" + root + "' ";
    command += std::string("'") + KELT_MONITORING_DB_PROGRAM + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    // popen passes on standard output only, so errors are merged into it here.
    command += " 2>&1";
    sToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, read);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code, so the code has to be taken out with the
    // macros.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class MonitoringDBToolTest : public testsupport::MonitoringDBTest {
protected:
    // A database with three samples in `folder`; the first one is the oldest.
    void MakeDatabase(const std::string& folder)
    {
        sMonitoringDBSettings settings = Settings();
        settings.sSmdFolder = folder;
        cMonitoringDB db(settings, m_Level, m_Clock);
        ASSERT_EQ(db.OpenDB(nullptr), 0u);
        for (uint16_t parameter : {uint16_t{0xFFFF}, uint16_t{2}, uint16_t{3}}) {
            sIndicatorSampleRow sample;
            sample.ArmID = 1;
            sample.IndicatorID = 10100u + parameter;
            sample.Parameter1 = parameter;
            // This is 2024-03-05 07:08:09 UTC, the text the listing test expects.
            sample.StartedOn = sample.EndedOn = 1709622489;
            sample.Value = 1.5;
            InsertIndicatorSample(db, 0, sample);
        }
    }
};

TEST_F(MonitoringDBToolTest, PrintsTheRowCountsAndTheNewestSamples)
{
    MakeDatabase(SmdFolder());
    const sToolRun run = RunTool({"--file", DatabaseFile().string(), "--samples", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Database: " + DatabaseFile().string() + "\n"));
    EXPECT_THAT(run.output, HasSubstr("SM_LocalDB               1\n"));
    EXPECT_THAT(run.output, HasSubstr("SM_IndicatorSample       3\n"));
    EXPECT_THAT(run.output, HasSubstr("SM_Parameter             0\n"));
    // The padding is part of the match, so a changed column width fails here too.
    EXPECT_THAT(run.output, HasSubstr("       3      1       10103      3      - 2024-03-05 07:08:09.000 "
                                      "2024-03-05 07:08:09.000 1.500000\n"));
    EXPECT_THAT(run.output, HasSubstr("       2      1       10102      2      -"));
    EXPECT_THAT(run.output, Not(HasSubstr("   10100      -")));
}

TEST_F(MonitoringDBToolTest, OpensTheDatabaseOfTheSettingsByDefault)
{
    // Without a root argument the program inherits this process's environment. The exact count of
    // 3 needs a folder where no earlier run left samples.
    const sDirectorySettings directories;
    MakeDatabase(directories.sSmdFiles);
    const sToolRun run = RunTool({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("SM_IndicatorSample       3\n"));
}

TEST_F(MonitoringDBToolTest, RefusesWhatItCanNotOpenAndCreatesNothing)
{
    MakeDatabase(SmdFolder());
    // Settings() asks for encryption by default, so --plain contradicts the file.
    const sToolRun plain = RunTool({"--plain", "--file", DatabaseFile().string()});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_THAT(plain.output,
                HasSubstr("is not a plain SQLite file, but the monitoring database is set to be plain"));

    const std::filesystem::path missing = m_Folder.Path() / "missing.smd";
    const sToolRun none = RunTool({"--file", missing.string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_THAT(none.output, HasSubstr("no database file '" + missing.string() + "'"));
    // SQLite creates a missing file on a default open, so the refusal has to leave none behind.
    EXPECT_FALSE(std::filesystem::exists(missing));

    // Bad arguments give 2, while a database that can't be opened gives 1.
    EXPECT_EQ(RunTool({"--samples", "x"}).exitCode, 2);
    EXPECT_EQ(RunTool({"--bogus"}).exitCode, 2);
}

TEST_F(MonitoringDBToolTest, AnEmptyKeyIsRefusedInsteadOfLeavingTheFileOpenToAll)
{
    MakeDatabase(SmdFolder());
    testsupport::TempFolder root("kelt-root");
    // The temporary stream is destroyed at the end of the statement, which flushes the file before
    // the program reads it.
    std::ofstream(root.Path() / "keys.conf") << "MonitoringDatabaseKey=\n";
    const sToolRun run = RunTool({"--file", DatabaseFile().string()}, root.Path().string());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, HasSubstr("kelt-monitoring-db: Monitoring database key in keys.conf is empty\n"));

    std::ofstream(root.Path() / "keys.conf", std::ios::trunc) << "MonitoringDatabaseKey=Rxn.375-\n";
    const sToolRun wrong = RunTool({"--file", DatabaseFile().string()}, root.Path().string());
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_THAT(wrong.output,
                HasSubstr("The monitoring database key does not open '" + DatabaseFile().string()));
    // The text searched for is one character shorter than the key, so a key printed without its
    // end is caught as well.
    EXPECT_THAT(wrong.output, Not(HasSubstr("Rxn.375")));
}

}  // namespace
