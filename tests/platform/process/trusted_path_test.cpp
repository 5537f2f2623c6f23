// What the server runs or loads must be trusted from the root folder down: each
// way of handing it to someone else is refused, with a reason naming the element.
#include "platform/process/trusted_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// A trusted tree: <top>/bin/tool, beside <top>/real (a folder) and <top>/other (a file).
struct sTree {
    explicit sTree(const fs::path& top) : top(top)
    {
        fs::create_directories(Bin());
        fs::create_directories(top / "real");
        std::ofstream(Tool()) << "#!/bin/sh\n";
        std::ofstream(top / "other") << "#!/bin/sh\n";
        chmod(top.c_str(), 0755);
        chmod(Bin().c_str(), 0755);
        chmod(Tool().c_str(), 0755);
    }
    fs::path Bin() const { return top / "bin"; }
    fs::path Tool() const { return Bin() / "tool"; }
    fs::path top;
};

class TrustedPath : public testing::Test {
protected:
    testsupport::TempFolder folder{"kelt-trust", testsupport::TempBase::Trusted};
    sTree tree{folder.Path() / "tree"};
};

TEST_F(TrustedPath, ATreeOfTheServersOwnIsTrusted)
{
    EXPECT_EQ(platform::TrustedPathProblem(tree.Tool()), "");
    EXPECT_EQ(platform::TrustedPathProblem(tree.Bin()), "");
    EXPECT_EQ(platform::TrustedPathProblem(tree.Bin().string() + "/"), "");
}

TEST_F(TrustedPath, EachWayOfHandingItToSomeoneElseIsRefused)
{
    const struct {
        const char* what;
        std::function<void(const sTree&)> spoil;
        std::function<fs::path(const sTree&)> faulty;  // the element the reason names
        const char* reason;
    } cases[] = {
        {"folder group-writable", [](const sTree& t) { chmod(t.Bin().c_str(), 0775); }, &sTree::Bin,
         "may be written by group"},
        {"folder writable by all", [](const sTree& t) { chmod(t.Bin().c_str(), 0757); }, &sTree::Bin,
         "may be written by every user"},
        {"file group-writable", [](const sTree& t) { chmod(t.Tool().c_str(), 0775); }, &sTree::Tool,
         "may be written by group"},
        {"file writable by all", [](const sTree& t) { chmod(t.Tool().c_str(), 0757); }, &sTree::Tool,
         "may be written by every user"},
        {"top folder writable by all", [](const sTree& t) { chmod(t.top.c_str(), 0777); },
         [](const sTree& t) { return t.top; }, "may be written by every user"},
        {"sticky folder of another user writable by all",
         [](const sTree& t) {
             chmod(t.top.c_str(), 01777);
             if (geteuid() == 0) chown(t.top.c_str(), 12345, 12345);
         },
         [](const sTree& t) { return t.top; },
         geteuid() == 0 ? "belongs to user 12345" : "may be written by every user"},
        {"folder reached through a link",
         [](const sTree& t) {
             fs::rename(t.Bin(), t.top / "real" / "bin");
             fs::create_directory_symlink(t.top / "real" / "bin", t.Bin());
         },
         &sTree::Bin, "is a symbolic link"},
        {"file as a link",
         [](const sTree& t) {
             fs::remove(t.Tool());
             fs::create_symlink(t.top / "other", t.Tool());
         },
         &sTree::Tool, "is a symbolic link"},
        {"file missing", [](const sTree& t) { fs::remove(t.Tool()); }, &sTree::Tool, "cannot be read"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sTree spoilt(folder.Path() / std::to_string(index++));
        ASSERT_EQ(platform::TrustedPathProblem(spoilt.Tool()), "");
        c.spoil(spoilt);
        EXPECT_THAT(platform::TrustedPathProblem(spoilt.Tool()),
                    HasSubstr("'" + c.faulty(spoilt).string() + "' " + c.reason));
    }
}

// Tests run as root in CI: the folder is given to another user.
TEST_F(TrustedPath, AFolderOfAnotherUserIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    ASSERT_EQ(chown(tree.Bin().c_str(), 12345, 12345), 0);
    EXPECT_THAT(platform::TrustedPathProblem(tree.Tool()),
                HasSubstr("'" + tree.Bin().string() + "' belongs to user 12345, neither root nor user 0"));
}

TEST_F(TrustedPath, PathsThatAreNotPlainAreRefused)
{
    EXPECT_THAT(platform::TrustedPathProblem("bin/tool"), HasSubstr("is not an absolute path"));
    EXPECT_THAT(platform::TrustedPathProblem(tree.Bin() / ".." / "bin" / "tool"),
                HasSubstr("holds '.' or '..'"));
    EXPECT_THAT(platform::TrustedPathProblem(tree.Bin() / "." / "tool"), HasSubstr("holds '.' or '..'"));
}

// Where nothing is, the caller's own start or load reports the missing file; a
// dangling link is something, and refused.
TEST_F(TrustedPath, NothingAtThePathIsLeftToTheCaller)
{
    EXPECT_EQ(platform::TrustedPathProblemUnlessMissing(tree.Bin() / "missing"), "");
    EXPECT_EQ(platform::TrustedPathProblemUnlessMissing(tree.Bin() / "missing" / "tool"), "");
    EXPECT_THAT(platform::TrustedPathProblemUnlessMissing("missing/tool"),
                HasSubstr("is not an absolute path"));
    fs::create_symlink(tree.top / "nowhere", tree.Bin() / "dangling");
    EXPECT_THAT(platform::TrustedPathProblemUnlessMissing(tree.Bin() / "dangling"),
                HasSubstr("is a symbolic link"));
    chmod(tree.Bin().c_str(), 0777);
    EXPECT_THAT(platform::TrustedPathProblemUnlessMissing(tree.Tool()),
                HasSubstr("may be written by every user"));
}

// Everyone may add to a sticky folder of root's, such as the temporary directory,
// but nobody may take away or rename what another put there: the path goes on
// through it, and each element below is checked in turn.
TEST_F(TrustedPath, ASharedStickyFolderOfRootsOnTheWayPassesOnToWhatLiesBelow)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to root";
    ASSERT_EQ(chmod(tree.top.c_str(), 01777), 0);
    EXPECT_EQ(platform::TrustedPathProblem(tree.Tool()), "");
    // Such a folder is no trusted folder itself: others may add to it.
    EXPECT_THAT(platform::TrustedPathProblem(tree.top),
                HasSubstr("'" + tree.top.string() + "' may be written by every user"));
    ASSERT_EQ(chmod(tree.Bin().c_str(), 0777), 0);
    EXPECT_THAT(platform::TrustedPathProblem(tree.Tool()),
                HasSubstr("'" + tree.Bin().string() + "' may be written by every user"));
}

}  // namespace
