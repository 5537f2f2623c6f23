// Folders made and files copied where someone may have planted a link: the link
// is refused or replaced, and what it leads to is never written.
#include "platform/io/no_link_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NoLinkFiles : public testing::Test {
protected:
    NoLinkFiles()
    {
        fs::create_directories(Elsewhere());
        std::ofstream(Precious()) << "precious contents";
        std::ofstream(Source()) << "copied bytes";
    }
    fs::path Elsewhere() const { return folder.Path() / "elsewhere"; }
    fs::path Precious() const { return Elsewhere() / "precious"; }
    fs::path Source() const { return folder.Path() / "source"; }

    testsupport::TempFolder folder{"kelt-no-link"};
};

TEST_F(NoLinkFiles, MakesAFolderAndItsMissingParentsWithTheMode)
{
    const fs::path made = folder.Path() / "a" / "b" / "20260304";
    ASSERT_TRUE(platform::MakeFolderNoLink(made, 0750));
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(testsupport::FilePermissions(made), 0750u);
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
        fs::remove(planted);
        fs::create_symlink(c.target, planted);
        EXPECT_FALSE(platform::MakeFolderNoLink(planted));
        EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
        EXPECT_TRUE(fs::is_symlink(planted));
        EXPECT_FALSE(fs::exists(folder.Path() / "missing"));
    }
    // A plain file in the folder's place is no folder either.
    std::ofstream(folder.Path() / "file") << "x";
    EXPECT_FALSE(platform::MakeFolderNoLink(folder.Path() / "file"));
}

TEST_F(NoLinkFiles, ACopyReplacesALinkAtItsTargetAndNeverWritesThroughIt)
{
    const fs::path to = folder.Path() / "copy";
    fs::create_symlink(Precious(), to);
    ASSERT_TRUE(platform::CopyFileNoLink(Source(), to, true));
    EXPECT_EQ(fs::symlink_status(to).type(), fs::file_type::regular);
    EXPECT_EQ(Contents(to), "copied bytes");
    EXPECT_EQ(Contents(Precious()), "precious contents");
    EXPECT_EQ(testsupport::FilePermissions(to), 0600u);
}

TEST_F(NoLinkFiles, ACopyThatMayNotReplaceRefusesAnythingAtItsTarget)
{
    const fs::path link = folder.Path() / "link";
    fs::create_symlink(Precious(), link);
    const fs::path file = folder.Path() / "file";
    std::ofstream(file) << "kept";
    for (const fs::path& to : {link, file}) {
        SCOPED_TRACE(to.string());
        EXPECT_FALSE(platform::CopyFileNoLink(Source(), to, false));
        EXPECT_EQ(platform::GetLastError(), platform::kErrorFileExists);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(Precious()), "precious contents");
    EXPECT_EQ(Contents(file), "kept");
    const fs::path fresh = folder.Path() / "fresh";
    ASSERT_TRUE(platform::CopyFileNoLink(Source(), fresh, false));
    EXPECT_EQ(Contents(fresh), "copied bytes");
    // Nothing but the copies is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path())) ++entries;
    EXPECT_EQ(entries, 5);  // elsewhere, source, link, file, fresh
}

TEST_F(NoLinkFiles, ASourceThatIsALinkOrNoFileIsRefused)
{
    const fs::path link = folder.Path() / "link";
    fs::create_symlink(Precious(), link);
    const fs::path to = folder.Path() / "copy";
    EXPECT_FALSE(platform::CopyFileNoLink(link, to, true));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    EXPECT_FALSE(platform::CopyFileNoLink(Elsewhere(), to, true));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    EXPECT_FALSE(platform::CopyFileNoLink(folder.Path() / "missing", to, true));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    EXPECT_FALSE(fs::exists(to));
}

}  // namespace
