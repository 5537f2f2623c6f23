/*
 * Tests starting a program with its arguments unchanged, and resolving a program name to a file
 * within one folder. The launch tests compare returned error codes; the resolver returns a bool
 * and leaves its reason in GetLastError, so that is read straight after each call.
 */
#include "platform/process/process_launcher.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32_error.h"
#include "tests/support/temp_folder.h"

namespace {

// The started program copies a file into a FIFO; reading the FIFO waits for it.
TEST(ProcessLauncher, PassesTheArgumentsAsTheyStandWithoutAShell)
{
    testsupport::TempFolder folder("launch");
    // A shell would expand, split or run parts of this name.
    const auto source = folder.Path() / "a b $(touch x) ; 'c' *";
    // The temporary stream closes at the end of this statement, so the text is written before cp
    // starts.
    std::ofstream(source) << "copied";
    const auto fifo = folder.Path() / "out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // cp blocks opening the FIFO until the reader below opens it, so the launch has to return
    // without waiting for cp to exit.
    ASSERT_EQ(platform::LaunchProcess("/bin/cp", {source.string(), fifo.string()}), 0u);
    std::ifstream in(fifo);
    std::ostringstream copied;
    // Reads until cp closes its end.
    copied << in.rdbuf();
    EXPECT_EQ(copied.str(), "copied");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "x"));
}

TEST(ProcessLauncher, AMissingProgramGivesItsWin32Error)
{
    testsupport::TempFolder folder("launch");
    EXPECT_EQ(platform::LaunchProcess((folder.Path() / "missing").string(), {}), 2u);
}

// Only a regular file inside the folder, once every link is followed, may start.
TEST(ProcessLauncher, OnlyProgramsInsideTheFolderResolve)
{
    namespace fs = std::filesystem;
    testsupport::TempFolder temp("launch");
    const fs::path folder = temp.Path() / "Macros";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "run.sh") << "#!/bin/sh\n";
    std::ofstream(folder / "sub" / "deep.sh") << "#!/bin/sh\n";
    std::ofstream(temp.Path() / "outside.sh") << "#!/bin/sh\n";
    fs::create_symlink("/bin/sh", folder / "shell");
    // The target exists and is a regular file, so only its place outside the folder can rule it
    // out.
    fs::create_symlink(temp.Path() / "outside.sh", folder / "outside-link");
    fs::create_symlink(folder / "run.sh", folder / "inside-link");
    // Relative names count from the folder. The empty name joins to the folder itself, which like
    // "sub" is a directory and no regular file.
    const struct {
        fs::path program;
        uint32_t error;  // 0: resolved
    } cases[] = {
        {folder / "run.sh", 0},
        {"run.sh", 0},
        {"sub/deep.sh", 0},
        {folder / "sub" / ".." / "run.sh", 0},
        {"inside-link", 0},
        {"/bin/sh", platform::kErrorAccessDenied},
        {"../outside.sh", platform::kErrorAccessDenied},
        {folder / ".." / "outside.sh", platform::kErrorAccessDenied},
        {"shell", platform::kErrorAccessDenied},
        {"outside-link", platform::kErrorAccessDenied},
        {"sub", platform::kErrorAccessDenied},
        {"", platform::kErrorAccessDenied},
        {"missing.sh", platform::kErrorFileNotFound},
    };
    for (const auto& c : cases) {
        fs::path resolved;
        EXPECT_EQ(platform::ResolveProgramInFolder(folder, c.program, resolved), c.error == 0) << c.program;
        // Joining an absolute path replaces the folder, so one expression serves both kinds of
        // name; "inside-link" must come out as the path of run.sh.
        if (c.error == 0)
            EXPECT_EQ(resolved, fs::canonical(folder / c.program)) << c.program;
        else
            EXPECT_EQ(platform::GetLastError(), c.error) << c.program;
    }
    fs::path resolved;
    // A missing folder gives a different error from a missing program in an existing folder.
    EXPECT_FALSE(platform::ResolveProgramInFolder(temp.Path() / "None", "run.sh", resolved));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);

    // A folder that is itself a link (here to the shell's folder) holds nothing.
    fs::create_symlink("/bin", temp.Path() / "Linked");
    EXPECT_FALSE(platform::ResolveProgramInFolder(temp.Path() / "Linked", "sh", resolved));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
}

}  // namespace
