#pragma once
// A monitoring database in its own temporary Smd folder, opened with the key of
// the test process's keys.conf, and helpers to look at the file from outside.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/log/logging_level.h"
#include "monitoring/database/database_file.h"
#include "monitoring/database/monitoring_db.h"
#include "monitoring/sqlite/sqlite3_exception.h"
#include "platform/clock.h"
#include "platform/registry/key_file.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

// 2024-03-05 07:08:09.250 UTC.
inline platform::UnixMillis MonitoringTestStart()
{
    return platform::SystemTimeToUnixMillis(platform::SystemTime{2024, 3, 2, 5, 7, 8, 9, 250});
}

// The key the key file gives (made from the shipped defaults on first use).
inline std::string ConfiguredMonitoringKey()
{
    return platform::GetKey(kMonitoringDatabaseKey).value;
}

// The first 16 bytes of a file.
inline std::string FileHeader(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string header(16, '\0');
    file.read(header.data(), 16);
    header.resize(static_cast<std::size_t>(file.gcount()));
    return header;
}

// The whole content of a file ("" when it cannot be read).
inline std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

inline const std::string& PlainSQLiteHeader()
{
    static const std::string header("SQLite format 3\0", 16);
    return header;
}

// Opens `path` directly, keyed with `key` unless it is empty, and runs a read:
// throws CppSQLite3Exception when the file does not open that way.
inline void OpenRaw(CppSQLite3DB& db, const std::filesystem::path& path, const std::string& key)
{
    db.Open(path.string());
    if (!key.empty()) db.ApplyKey(key.data(), static_cast<int>(key.size()));
    db.RunScalarQuery("SELECT COUNT(*) FROM sqlite_master", 0);
}

class MonitoringDBTest : public testing::Test {
protected:
    MonitoringDBTest() { m_Level.SetLoggingLevel(40); }

    sMonitoringDBSettings Settings(bool encrypted = true) const
    {
        return sMonitoringDBSettings{SmdFolder(), sLocalDBSettings{encrypted, "G"}};
    }
    std::string SmdFolder() const { return m_Folder.Path().string(); }
    std::filesystem::path DatabaseFile() const { return m_Folder.Path() / "current.smd"; }

    // A new database object on the Smd folder, opened on its default file.
    std::unique_ptr<cMonitoringDB> OpenDefault(bool encrypted = true)
    {
        auto db = std::make_unique<cMonitoringDB>(Settings(encrypted), m_Level, m_Clock);
        EXPECT_EQ(db->OpenDB(nullptr), 0u);
        return db;
    }

    TempFolder m_Folder{"kelt-smd"};
    cLoggingLevel m_Level;
    platform::FakeClock m_Clock{MonitoringTestStart()};
};

}  // namespace testsupport
