/*
 * Checks a file handle against real files: how it opens, moves its position, cuts, appends,
 * changes owner and closes, and which Win32 number a refused call leaves behind. Each test gets a
 * temp folder of its own from the fixture, so names used in one test never meet those of another.
 * Results come back in two ways: the call returns true or false, and the reason for a false is
 * fetched from the last error. That number has to be read straight after the failing call, before
 * another call can replace it.
 */
#include "platform/io/file_handle.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>

#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::FileAccess;
using platform::FileDisposition;
using platform::FileHandle;

class FileHandleTest : public ::testing::Test {
protected:
    testsupport::TempFolder m_folder;
};

TEST_F(FileHandleTest, OpenFailuresGiveWin32Numbers)
{
    // "dir" exists as a folder, while "none" and "no" are never made. So "none" lacks just its
    // last part and "no/x" lacks its parent, which is what separates file-not-found from
    // path-not-found below.
    std::filesystem::create_directory(m_folder.Path() / "dir");
    struct Case {
        std::filesystem::path path;
        FileAccess access;
        FileDisposition disposition;
        uint32_t error;
    };
    // Dispositions that may create a file still do not create its parent: "no/x" gives
    // path-not-found for CreateAlways and OpenAlways too. A folder is denied under every access
    // tried here.
    const Case cases[] = {
        {m_folder.Path() / "none", FileAccess::Read, FileDisposition::OpenExisting,
         platform::kErrorFileNotFound},
        {m_folder.Path() / "no" / "x", FileAccess::Read, FileDisposition::OpenExisting,
         platform::kErrorPathNotFound},
        {m_folder.Path() / "no" / "x", FileAccess::ReadWrite, FileDisposition::CreateAlways,
         platform::kErrorPathNotFound},
        {m_folder.Path() / "dir", FileAccess::Read, FileDisposition::OpenExisting,
         platform::kErrorAccessDenied},
        {m_folder.Path() / "dir", FileAccess::ReadWrite, FileDisposition::CreateAlways,
         platform::kErrorAccessDenied},
        {m_folder.Path() / "dir", FileAccess::ReadWrite, FileDisposition::OpenExisting,
         platform::kErrorAccessDenied},
        {m_folder.Path() / "dir", FileAccess::Append, FileDisposition::OpenAlways,
         platform::kErrorAccessDenied},
        {m_folder.Path() / "no" / "x", FileAccess::Append, FileDisposition::OpenAlways,
         platform::kErrorPathNotFound},
    };
    for (const Case& c : cases) {
        // A new handle for each case, so that IsOpen cannot report something left by the case
        // before.
        FileHandle file;
        EXPECT_FALSE(file.Open(c.path, c.access, c.disposition)) << c.path;
        EXPECT_EQ(platform::GetLastError(), c.error) << c.path;
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(FileHandleTest, WriteSeekTruncateAndRead)
{
    const auto path = m_folder.Path() / "data.bin";
    FileHandle file;
    ASSERT_TRUE(file.Open(path, FileAccess::ReadWrite, FileDisposition::CreateAlways));
    ASSERT_TRUE(file.Write("0123456789", 10));
    uint64_t position = 0;
    // Ten bytes were written, so six back from the end is 10 - 6 = 4, reported as an offset from
    // the start.
    ASSERT_TRUE(file.Seek(-6, platform::SeekOrigin::End, &position));
    EXPECT_EQ(position, 4u);
    // The cut is made at the current position, so the seek above decides the new size: "0123"
    // stays and "456789" goes.
    ASSERT_TRUE(file.Truncate());
    ASSERT_TRUE(file.Flush());
    uint64_t size = 0;
    ASSERT_TRUE(file.GetSize(size));
    EXPECT_EQ(size, 4u);

    ASSERT_TRUE(file.Seek(1, platform::SeekOrigin::Begin));
    std::array<char, 8> buffer{};
    std::size_t got = 0;
    // Starting at offset 1 of 4 bytes, a request for 8 yields 3. A short read is a success, and
    // only the count tells how much of the buffer is valid.
    ASSERT_TRUE(file.Read(buffer.data(), buffer.size(), got));
    EXPECT_EQ(std::string(buffer.data(), got), "123");
    // At the end of the file a read still succeeds; callers must recognise the end by a count of
    // 0.
    ASSERT_TRUE(file.Read(buffer.data(), buffer.size(), got));
    EXPECT_EQ(got, 0u);

    EXPECT_FALSE(file.Seek(-1, platform::SeekOrigin::Begin));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
}

// An appending handle creates a missing file, keeps what the file holds and
// writes at its end as it is at each write, after another handle's writes too.
TEST_F(FileHandleTest, AppendingOpensAlwaysAndWritesAtTheCurrentEnd)
{
    const auto path = m_folder.Path() / "log.txt";
    FileHandle first;
    ASSERT_TRUE(first.Open(path, FileAccess::Append, FileDisposition::OpenAlways));
    ASSERT_TRUE(first.Write("ab", 2));
    FileHandle second;
    ASSERT_TRUE(second.Open(path, FileAccess::Append, FileDisposition::OpenAlways));
    uint64_t end = 0;
    // The first handle is neither flushed nor closed yet, and its two bytes already count for the
    // second.
    ASSERT_TRUE(second.Seek(0, platform::SeekOrigin::End, &end));
    EXPECT_EQ(end, 2u);
    ASSERT_TRUE(second.Write("cd", 2));
    // Moving to the start must not matter for an appending handle: "ef" goes to offset 4, after
    // "abcd", and not over "ab".
    ASSERT_TRUE(first.Seek(0, platform::SeekOrigin::Begin));
    ASSERT_TRUE(first.Write("ef", 2));
    char c = 0;
    std::size_t got = 0;
    EXPECT_FALSE(first.Read(&c, 1, got));
    first.Close();
    second.Close();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "abcdef");
}

TEST_F(FileHandleTest, ReadOnlyFileRefusesWritesAndClosedFileRefusesEverything)
{
    const auto path = m_folder.Path() / "ro.txt";
    std::ofstream(path) << "abc";
    FileHandle file;
    ASSERT_TRUE(file.Open(path, FileAccess::Read, FileDisposition::OpenExisting));
    EXPECT_FALSE(file.Write("x", 1));

    // The move hands the open file over, which leaves the source closed and the new handle as the
    // one to close.
    FileHandle moved = std::move(file);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    moved.Close();
    std::size_t got = 0;
    char c = 0;
    EXPECT_FALSE(moved.Read(&c, 1, got));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);
}

TEST_F(FileHandleTest, DeleteFileErrors)
{
    const auto path = m_folder.Path() / "gone.txt";
    std::ofstream(path) << "x";
    EXPECT_TRUE(platform::DeleteFile(path));
    EXPECT_FALSE(platform::DeleteFile(path));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    EXPECT_FALSE(platform::DeleteFile(m_folder.Path() / "no" / "x"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
    // An existing folder is refused with access denied, a different number from the two kinds of
    // missing path.
    EXPECT_FALSE(platform::DeleteFile(m_folder.Path()));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
}

}  // namespace
