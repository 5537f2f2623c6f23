/*
 * Checks that a file's times come back as calendar fields in UTC, and that a missing path is
 * reported by its Win32 number.
 */
#include "platform/io/file_times.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(FileTimesTest, TimesAreTheFilesInUtc)
{
    testsupport::TempFolder folder{"file-times"};
    const std::filesystem::path path = folder.Path() / "probe.1";
    std::ofstream(path) << "x";
    // 2009-07-15 10:20:30 UTC, whatever the machine's time zone.
    const auto written =
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1247653230}});
    // The number of seconds is 14440 days of 86400 plus 37230, and 37230 seconds are 10:20:30. A
    // result in local time would miss the hour on most time zones.
    std::filesystem::last_write_time(path, written);

    platform::SystemTime created{}, modified{};
    ASSERT_TRUE(platform::GetFileTimesUtc(path, created, modified));
    EXPECT_EQ(modified.wYear, 2009);
    EXPECT_EQ(modified.wMonth, 7);
    EXPECT_EQ(modified.wDay, 15);
    EXPECT_EQ(modified.wHour, 10);
    EXPECT_EQ(modified.wMinute, 20);
    EXPECT_EQ(modified.wSecond, 30);
    // Only the write time was set above, so the creation time can be held to no more than a lower
    // bound.
    EXPECT_GE(created.wYear, 2009);
}

TEST(FileTimesTest, AMissingFileOrFolderIsReported)
{
    testsupport::TempFolder folder{"file-times"};
    platform::SystemTime created{}, modified{};
    // The folder exists and the name does not; below, the parent is missing as well, which gives
    // the other number.
    EXPECT_FALSE(platform::GetFileTimesUtc(folder.Path() / "none", created, modified));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    EXPECT_FALSE(platform::GetFileTimesUtc(folder.Path() / "none" / "x", created, modified));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
}

}  // namespace
