// Private files, whole-file replacement and paths kept inside a folder.

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gmock/gmock.h>

#include "platform/io/contained_path.h"
#include "platform/io/file_handle.h"
#include "platform/io/file_replace.h"
#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Returns the raw bytes, or an empty string if the file cannot be opened.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses lstat so that a link would be measured itself and not its target. The mask drops the file
// type and keeps the nine permission bits.
unsigned Mode(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

class PrivateFiles : public ::testing::Test {
protected:
    testsupport::TempFolder m_folder;
};

TEST_F(PrivateFiles, CreatedWithAFreshNameOnlyTheOwnerMayUse)
{
    // Equal names would collapse into one entry, so a size of 3 at the end proves that the names
    // differ.
    std::set<fs::path> names;
    for (int i = 0; i < 3; ++i) {
        platform::FileHandle file;
        fs::path path;
        ASSERT_TRUE(file.CreatePrivate(m_folder.Path(), "tmp", path));
        EXPECT_EQ(path.parent_path(), m_folder.Path());
        EXPECT_TRUE(path.filename().string().starts_with("tmp"));
        // The mode is checked before the first write, so there is no moment when content lies in a
        // file that others can open.
        EXPECT_EQ(Mode(path), 0600u);
        ASSERT_TRUE(file.Write("abc", 3));
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 3u);
    platform::FileHandle file;
    fs::path path;
    // The folder must exist already; it is not made on the way.
    EXPECT_FALSE(file.CreatePrivate(m_folder.Path() / "missing", "tmp", path));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
}

TEST_F(PrivateFiles, ReplacingWritesTheWholeFileAndNeverFollowsALink)
{
    const fs::path target = m_folder.Path() / "target.txt";
    ASSERT_TRUE(platform::ReplaceFileContent(target, "first"));
    // The first call had no file to replace and this one does; both go through the same function.
    ASSERT_TRUE(platform::ReplaceFileContent(target, "second, longer"));
    EXPECT_EQ(Read(target), "second, longer");
    EXPECT_EQ(Mode(target), 0600u);

    const fs::path victim = m_folder.Path() / "victim.txt";
    std::ofstream(victim) << "untouched";
    const fs::path link = m_folder.Path() / "link.txt";
    fs::create_symlink(victim, link);
    // The name "link.txt" gets a new regular file in place of the link. Writing through the link
    // would have changed the victim.
    ASSERT_TRUE(platform::ReplaceFileContent(link, "mine"));
    EXPECT_EQ(Read(victim), "untouched");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Read(link), "mine");

    // A failure leaves nothing behind.
    fs::create_directory(m_folder.Path() / "folder");
    // A file cannot take the place of a folder. Only the failure is checked here, since the number
    // read below belongs to the next call.
    EXPECT_FALSE(platform::ReplaceFileContent(m_folder.Path() / "folder", "x"));
    EXPECT_FALSE(platform::ReplaceFileContent(m_folder.Path() / "missing" / "x", "x"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
    // A temporary file left by either failed call would raise this count above 3. The folder
    // itself is not counted.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_folder.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u);  // target, victim and the replaced link
}

TEST_F(PrivateFiles, OpeningWithoutFollowingALink)
{
    const fs::path file = m_folder.Path() / "file.txt";
    std::ofstream(file) << "x";
    const fs::path link = m_folder.Path() / "link.txt";
    fs::create_symlink(file, link);
    platform::FileHandle handle;
    EXPECT_TRUE(handle.Open(file, platform::FileAccess::Read, platform::FileDisposition::OpenExistingNoLink));
    // The handle still holds the file opened above, so this also opens a handle that is in use.
    EXPECT_FALSE(
        handle.Open(link, platform::FileAccess::Read, platform::FileDisposition::OpenExistingNoLink));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorCantResolveFilename);
    // The same link opens under the ordinary disposition, so the refusal comes from
    // OpenExistingNoLink and not from the link being broken.
    EXPECT_TRUE(handle.Open(link, platform::FileAccess::Read, platform::FileDisposition::OpenExisting));
}

TEST_F(PrivateFiles, PathsAreKeptInsideTheirFolder)
{
    const fs::path folder = m_folder.Path() / "References";
    fs::create_directories(folder / "sub");
    // Shares its first letters with "References". A check that compared text prefixes would accept
    // "../References2/plate.vaq", so whole path parts have to be compared.
    fs::create_directories(m_folder.Path() / "References2");
    std::ofstream(folder / "plate.vaq") << "x";
    std::ofstream(folder / "sub" / "move.leap") << "x";
    std::ofstream(m_folder.Path() / "secret.txt") << "x";
    std::ofstream(m_folder.Path() / "References2" / "plate.vaq") << "x";
    fs::create_symlink(m_folder.Path() / "secret.txt", folder / "out.vaq");
    fs::create_symlink(folder / "plate.vaq", folder / "in.vaq");

    // "sub" and "." lie inside the folder but are not files, and they get the same number as a
    // path that leads out. "in.vaq" is a link that stays inside, so it is accepted and resolves to
    // "plate.vaq".
    const struct {
        fs::path path;
        uint32_t error;  // 0: accepted
        fs::path resolved;
    } cases[] = {
        {"plate.vaq", 0, folder / "plate.vaq"},
        {"sub/../sub/move.leap", 0, folder / "sub" / "move.leap"},
        {folder / "plate.vaq", 0, folder / "plate.vaq"},
        {"in.vaq", 0, folder / "plate.vaq"},
        {"../secret.txt", platform::kErrorAccessDenied, {}},
        {"sub/../../secret.txt", platform::kErrorAccessDenied, {}},
        {m_folder.Path() / "secret.txt", platform::kErrorAccessDenied, {}},
        {"../References2/plate.vaq", platform::kErrorAccessDenied, {}},
        {"out.vaq", platform::kErrorAccessDenied, {}},
        {"sub", platform::kErrorAccessDenied, {}},
        {".", platform::kErrorAccessDenied, {}},
        {"none.vaq", platform::kErrorFileNotFound, {}},
    };
    for (const auto& c : cases) {
        fs::path resolved;
        EXPECT_EQ(platform::ResolveFileInFolder(folder, c.path, resolved), c.error == 0) << c.path;
        if (c.error == 0)
            EXPECT_EQ(resolved, fs::canonical(c.resolved)) << c.path;
        else
            EXPECT_EQ(platform::GetLastError(), c.error) << c.path;
    }
    fs::path resolved;
    // A missing folder gives path-not-found, whereas a missing file in an existing folder gives
    // file-not-found.
    EXPECT_FALSE(platform::ResolveFileInFolder(m_folder.Path() / "nowhere", "plate.vaq", resolved));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
}

}  // namespace
