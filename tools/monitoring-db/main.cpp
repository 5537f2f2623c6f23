// kelt-monitoring-db: a look inside a monitoring database. It opens the file
// (never creating or changing it) with the monitoring database key of keys.conf
// and prints the row count of each table and the newest indicator samples.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "foundation/error_raising.h"
#include "foundation/settings/kelt_settings.h"
#include "monitoring/database/database_file.h"
#include "monitoring/database/database_summary.h"
#include "monitoring/sqlite/sqlite3_exception.h"
#include "platform/folders.h"

namespace {

constexpr const char* kUsage =
    "Usage: kelt-monitoring-db [--file PATH] [--plain] [--samples N]\n"
    "  --file PATH   the database (default: current.smd in the SmdFiles folder of the settings)\n"
    "  --plain       the file is not encrypted\n"
    "  --samples N   how many of the newest samples to show (default 10)\n";

// Reads the directories area of the settings before using it. The path is joined with a backslash,
// so it is converted to the platform's form afterwards.
std::filesystem::path DefaultDatabase()
{
    KeltSettings.Read(SETTINGS_AREA_DIRECTORIES);
    return platform::ToNativePath(KeltSettings.m_Directories.sSmdFiles + "\\current.smd");
}

}  // namespace

// Exit codes: 0 after the summary or --help, 1 when the file is missing or can't be read as a
// database, 2 for a bad command line.
int main(int argc, char** argv)
{
    std::filesystem::path file;
    bool encrypted = true;
    int samples = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An option that needs a value but stands last matches no branch below and is reported as
        // unknown.
        const bool hasValue = i + 1 < argc;
        if (argument == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--plain") {
            encrypted = false;
        } else if (argument == "--file" && hasValue) {
            file = argv[++i];
        } else if (argument == "--samples" && hasValue) {
            const std::string_view value = argv[++i];
            // The whole value must be a number: "10x" stops before its end and is refused, as are
            // an empty text, a negative number and one too large for an int. Zero is accepted.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), samples);
            if (error != std::errc() || end != value.data() + value.size() || samples < 0) {
                std::cerr << "kelt-monitoring-db: bad sample count '" << value << "'\n" << kUsage;
                return 2;
            }
        } else {
            std::cerr << "kelt-monitoring-db: unknown option '" << argument << "'\n" << kUsage;
            return 2;
        }
    }
    // The settings are consulted for the path only when --file gave none.
    if (file.empty()) file = DefaultDatabase();

    std::error_code error;
    // With the error code this overload reports failure as false instead of throwing, so a missing
    // file, a folder and an inaccessible path all end in the message below.
    if (!std::filesystem::is_regular_file(file, error)) {
        std::cerr << "kelt-monitoring-db: no database file '" << file.string() << "'\n";
        return 1;
    }
    try {
        CppSQLite3DB db;
        OpenMonitoringFile(db, file, encrypted);
        std::cout << "Database: " << file.string() << "\n" << MonitoringDatabaseSummary(db, samples);
        return 0;
    } catch (const CppSQLite3Exception& e) {
        // Both handlers fall through to the final return, so a failure in opening or in
        // summarising gives exit code 1.
        std::cerr << "kelt-monitoring-db: " << e.Message() << "\n";
    } catch (const cRaisedError& e) {
        std::cerr << "kelt-monitoring-db: " << e.what() << "\n";
    }
    return 1;
}
