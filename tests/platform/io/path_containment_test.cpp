/*
 * Checks the rule that a path is accepted only if it ends up inside a given root folder. The first
 * test uses a resolver that needs the path to exist, the second one that allows missing parts.
 * Both take relative paths from the root, follow links and ".." first, and hand back the resolved
 * path when they accept it.
 */
#include "platform/io/path_containment.h"

#include <gtest/gtest.h>
#include <filesystem>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(PathContainment, OnlyPathsThatLeadInsideTheRootAreResolved)
{
    testsupport::TempFolder temp("kelt-contain");
    const fs::path root = temp.Path() / "root";
    fs::create_directories(root / "a" / "b");
    fs::create_directories(temp.Path() / "outside");
    // One link leads out of the root and the next leads into it, so judging a path by its text
    // alone would get both wrong.
    fs::create_symlink(temp.Path() / "outside", root / "out");
    fs::create_symlink(root / "a" / "b", temp.Path() / "into-root");
    struct Case {
        fs::path candidate;
        bool inside;
    };
    const Case cases[] = {
        {root / "a" / "b", true},
        {root, true},
        {"a/b", true},  // relative: from the root
        {root / "a" / ".." / "a", true},
        {temp.Path() / "into-root", true},  // a link from outside that leads inside
        {root / "..", false},
        {root / "a" / ".." / ".." / "outside", false},
        {root / "out", false},  // a link that leads out
        {"../outside", false},
        {root / "missing", false},
        {temp.Path() / "rootless", false},
    };
    for (const Case& c : cases) {
        fs::path resolved;
        EXPECT_EQ(platform::ResolveInsideFolder(root, c.candidate, resolved), c.inside) << c.candidate;
        if (c.inside) {
            // Joining an absolute candidate to the root gives the candidate itself, so this
            // expression serves both kinds of row.
            EXPECT_EQ(resolved, fs::canonical(root / c.candidate)) << c.candidate;
        }
    }
    fs::path resolved;
    // A root that does not exist contains nothing, although the candidate does exist.
    EXPECT_FALSE(platform::ResolveInsideFolder(temp.Path() / "no-root", root, resolved));
    EXPECT_FALSE(platform::ResolveInsideFolder("", root, resolved));
}

// A path that need not exist: the same rule, with the links of its existing part
// followed.
TEST(PathContainment, MaybeMissingPathsAreHeldToTheSameRoot)
{
    testsupport::TempFolder temp("kelt-contain");
    const fs::path root = temp.Path() / "root";
    fs::create_directories(root / "a");
    fs::create_directories(temp.Path() / "outside");
    fs::create_symlink(temp.Path() / "outside", root / "out");
    struct Case {
        fs::path candidate;
        bool inside;
    };
    // For "root/out/missing.bix" the existing part "root/out" leads to "outside", so the path is
    // refused even though its last part cannot be looked up.
    const Case cases[] = {
        {root / "a", true},
        {root / "missing.bix", true},
        {"a/missing/deeper.bix", true},
        {root / "a" / ".." / "missing.bix", true},
        {root / ".." / "missing.bix", false},
        {"../outside/missing.bix", false},
        {root / "out" / "missing.bix", false},  // through a link that leads out
        {temp.Path() / "outside" / "x.bix", false},
    };
    for (const Case& c : cases) {
        fs::path resolved;
        EXPECT_EQ(platform::ResolveMaybeMissingInsideFolder(root, c.candidate, resolved), c.inside)
            << c.candidate;
        if (c.inside) {
            // The existing part is resolved and the rest appended: "a/missing/deeper.bix" becomes
            // the real path of "a" followed by "missing/deeper.bix".
            EXPECT_EQ(resolved, fs::weakly_canonical(root / c.candidate)) << c.candidate;
        }
    }
    fs::path resolved;
    // The file may be missing but the root may not.
    EXPECT_FALSE(platform::ResolveMaybeMissingInsideFolder(temp.Path() / "no-root", "x.bix", resolved));
}

}  // namespace
