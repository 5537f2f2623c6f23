// Folders made where someone may have planted a link: the link is refused, and
// what it leads to is never written.
#include "platform/io/no_link_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a temp folder with an empty folder inside it, which serves as the place a
// planted link leads to.
class NoLinkFiles : public testing::Test {
protected:
    NoLinkFiles() { fs::create_directories(Elsewhere()); }
    fs::path Elsewhere() const { return folder.Path() / "elsewhere"; }

    testsupport::TempFolder folder{"kelt-no-link"};
};

TEST_F(NoLinkFiles, MakesAFolderAndItsMissingParentsWithTheMode)
{
    // Neither "a" nor "b" exists, so one call has to make three levels.
    const fs::path made = folder.Path() / "a" / "b" / "20260304";
    ASSERT_TRUE(platform::MakeFolderNoLink(made, 0750));
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(testsupport::FilePermissions(made), 0750u);
    // The mode applies to the parents made on the way as well as to the last folder.
    EXPECT_EQ(testsupport::FilePermissions(made.parent_path()), 0750u);
    EXPECT_TRUE(platform::MakeFolderNoLink(made, 0750)) << "an existing folder is fine";
}

TEST_F(NoLinkFiles, ALinkWhereTheFolderIsToBeIsRefused)
{
    const struct {
        const char* what;
        fs::path target;
    } cases[] = {{"link to a folder", Elsewhere()}, {"dangling link", folder.Path() / "missing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path planted = folder.Path() / "planted";
        // Removes the link of the previous case and not its target, which frees the name for the
        // next one.
        fs::remove(planted);
        fs::create_symlink(c.target, planted);
        EXPECT_FALSE(platform::MakeFolderNoLink(planted));
        EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
        // The refused link is left as it was, neither replaced nor deleted.
        EXPECT_TRUE(fs::is_symlink(planted));
        // Creating through the dangling link would make its target appear; creating through the
        // other would leave something in the empty folder.
        EXPECT_FALSE(fs::exists(folder.Path() / "missing"));
        EXPECT_TRUE(fs::is_empty(Elsewhere()));
    }
    // A plain file in the folder's place is no folder either.
    std::ofstream(folder.Path() / "file") << "x";
    EXPECT_FALSE(platform::MakeFolderNoLink(folder.Path() / "file"));
}

}  // namespace
