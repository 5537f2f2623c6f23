#include "platform/process/process_launcher.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

// The started program copies a file into a FIFO; reading the FIFO waits for it.
TEST(ProcessLauncher, PassesTheArgumentsAsTheyStandWithoutAShell)
{
    testsupport::TempFolder folder("launch");
    // A shell would expand, split or run parts of this name.
    const auto source = folder.Path() / "a b $(touch x) ; 'c' *";
    std::ofstream(source) << "copied";
    const auto fifo = folder.Path() / "out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    ASSERT_EQ(platform::LaunchProcess("/bin/cp", {source.string(), fifo.string()}), 0u);
    std::ifstream in(fifo);
    std::ostringstream copied;
    copied << in.rdbuf();
    EXPECT_EQ(copied.str(), "copied");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "x"));
}

TEST(ProcessLauncher, AMissingProgramGivesItsWin32Error)
{
    testsupport::TempFolder folder("launch");
    EXPECT_EQ(platform::LaunchProcess((folder.Path() / "missing").string(), {}), 2u);
}

}  // namespace
