/*
 * Exercises copying a file, copying a folder and emptying a folder where symbolic links may be
 * lying in the way. Each test builds a small tree under a temp folder, runs one of these
 * operations and then reads the tree back. Copies must fail on a link, while emptying deletes the
 * link itself, and in both cases the file behind the link has to keep its content. Failures are
 * reported through the error code argument and a false result.
 */
#include "platform/io/no_link_copies.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class NoLinkFilesTest : public testing::Test {
protected:
    // Makes the parent folders first, so tests can name nested files directly.
    void Write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so comparing with real text also
    // proves that the file exists.
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    testsupport::TempFolder folder;
    // Initialised from the folder, which therefore has to be declared before it.
    fs::path root = folder.Path();
};

TEST_F(NoLinkFilesTest, AFileIsCopiedOverAPlainFile)
{
    Write(root / "a", "new bytes");
    // The old content has 25 bytes and the new 9, so a target that was not cut first would show a
    // leftover tail.
    Write(root / "b", "old bytes that are longer");
    std::error_code error;
    ASSERT_TRUE(platform::CopyFileRefusingLinks(root / "a", root / "b", error)) << error.message();
    EXPECT_EQ(Read(root / "b"), "new bytes");
}

TEST_F(NoLinkFilesTest, ALinkOnEitherSideOfAFileCopyIsRefusedAndNothingIsWrittenThroughIt)
{
    Write(root / "secret", "secret");
    Write(root / "victim", "victim");
    Write(root / "plain", "plain");
    fs::create_symlink(root / "secret", root / "link-to-secret");
    fs::create_symlink(root / "victim", root / "link-to-victim");
    struct sCase {
        const char* what;
        fs::path from, to;
    };
    // Only one side is a link in each case, so a refusal can be put down to that side.
    for (const sCase& c : {sCase{"source", root / "link-to-secret", root / "copy"},
                           sCase{"target", root / "plain", root / "link-to-victim"}}) {
        std::error_code error;
        EXPECT_FALSE(platform::CopyFileRefusingLinks(c.from, c.to, error)) << c.what;
        EXPECT_EQ(error, std::make_error_code(std::errc::too_many_symbolic_link_levels)) << c.what;
    }
    // The refusal of the source has to come before the target is created.
    EXPECT_FALSE(fs::exists(root / "copy"));
    EXPECT_EQ(Read(root / "victim"), "victim");
}

TEST_F(NoLinkFilesTest, AFolderCopyTakesSubFoldersUnlessFilesOnlyAndRefusesALinkInside)
{
    Write(root / "from" / "f", "f");
    Write(root / "from" / "sub" / "g", "g");
    std::error_code error;
    ASSERT_TRUE(platform::CopyFolderRefusingLinks(root / "from", root / "all", false, error));
    EXPECT_EQ(Read(root / "all" / "sub" / "g"), "g");
    // With true only the files directly in the folder are taken, so "f" arrives and "sub" is not
    // even created.
    ASSERT_TRUE(platform::CopyFolderRefusingLinks(root / "from", root / "files", true, error));
    EXPECT_EQ(Read(root / "files" / "f"), "f");
    EXPECT_FALSE(fs::exists(root / "files" / "sub"));

    Write(root / "outside", "outside");
    // The link sits one level down, so checking just the top folder would not find it.
    fs::create_symlink(root / "outside", root / "from" / "sub" / "link");
    EXPECT_FALSE(platform::CopyFolderRefusingLinks(root / "from", root / "again", false, error));
    EXPECT_FALSE(fs::exists(root / "again" / "sub" / "link"));
    // The source folder may not be a link itself, even when its subfolders are not wanted.
    fs::create_symlink(root / "from", root / "folder-link");
    EXPECT_FALSE(platform::CopyFolderRefusingLinks(root / "folder-link", root / "more", true, error));
}

TEST_F(NoLinkFilesTest, EmptyingRemovesLinksNotTheirTargetsKeepsSubFoldersAndGoesOnPastThem)
{
    Write(root / "kept" / "target", "target");
    Write(root / "x" / "a", "a");
    Write(root / "x" / "sub" / "inner", "inner");
    Write(root / "x" / "z", "z");
    fs::create_symlink(root / "kept" / "target", root / "x" / "link");
    fs::create_directory_symlink(root / "kept", root / "x" / "folder-link");
    std::error_code error;
    ASSERT_TRUE(platform::RemoveFolderFilesRefusingLinks(root / "x", error)) << error.message();
    // The order of a directory listing is unspecified, which does not matter here as one name is
    // left.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root / "x")) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"sub"});
    EXPECT_EQ(Read(root / "x" / "sub" / "inner"), "inner");
    EXPECT_EQ(Read(root / "kept" / "target"), "target");
    // A folder that does not exist is a failure and does not count as already empty.
    EXPECT_FALSE(platform::RemoveFolderFilesRefusingLinks(root / "missing", error));
}

}  // namespace
