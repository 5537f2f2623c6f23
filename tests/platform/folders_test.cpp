/*
 * Checks folder locations, path conversion, folder modes and the trust checks, then the mapping of
 * errno values to Windows error numbers and the per-thread last error. KELT_ROOT and
 * KELT_RUNTIME_DIR must be set before the tests run, since a null getenv result would go straight
 * into a path. Test folders are made below the root and stay there. The runtime folder is shared
 * state: the test that loosens its modes tightens them again after each step.
 */
#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32_error.h"

namespace {

TEST(Folders, RootsFollowTheEnvironment)
{
    const std::filesystem::path root = std::getenv("KELT_ROOT");
    EXPECT_EQ(platform::KeltRoot(), root);
    EXPECT_EQ(platform::CommonDocumentsFolder(), root / "documents");
    EXPECT_EQ(platform::CommonAppDataFolder(), root / "programdata");
    const std::filesystem::path runtime = platform::RuntimeDir();
    EXPECT_EQ(runtime, std::filesystem::path(std::getenv("KELT_RUNTIME_DIR")));
    EXPECT_TRUE(std::filesystem::is_directory(runtime));
    EXPECT_FALSE(platform::ProgramFolder().empty());
}

TEST(Folders, BackslashPathsBecomeNative)
{
    EXPECT_EQ(platform::ToNativePath("/var/lib/kelt/documents\\Halvik\\Kelt\\LogFiles"),
              std::filesystem::path("/var/lib/kelt/documents/Halvik/Kelt/LogFiles"));
    // Paths compare element by element, so a run of slashes counts as one separator here. A
    // backslash left unconverted would be part of a name and fail the comparison.
    EXPECT_EQ(platform::ToNativePath("/root/\\Sounds\\\\a.wav"), std::filesystem::path("/root/Sounds/a.wav"));
}

TEST(Folders, EnsureFolderCreatesWithMode)
{
    const std::filesystem::path folder = platform::KeltRoot() / "a" / "b";
    ASSERT_TRUE(platform::EnsureFolder(folder, 0750));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // st_mode also carries the file type, so only the nine permission bits are compared.
    EXPECT_EQ(info.st_mode & 0777, 0750u);
}

// A folder that someone else could have made or may change is not trusted: the
// server refuses it, and a client trusts it only when it is its own, root's or the
// kelt group's.
TEST(Folders, RuntimeFoldersAreTrustedOnlyWhenNobodyElseMayWriteThere)
{
    namespace fs = std::filesystem;
    const fs::path base = platform::KeltRoot() / "trust";
    struct Case {
        const char* what;
        unsigned mode;
        long owner;  // -1: this process's user
        bool symbolicLink;
        // Otherwise a part of the expected message.
        const char* problem;  // empty: trusted
    };
    const Case cases[] = {
        {"owner only", 0700, -1, false, ""},
        {"readable by all", 0755, -1, false, ""},
        {"group may write", 0770, -1, false, "may be written by group"},
        {"everybody may write", 0777, -1, false, "may be written by every user"},
        {"sticky but open to all", 01777, -1, false, "may be written by every user"},
        {"another user's", 0700, 12345, false, "belongs to user 12345"},
        {"a symbolic link", 0700, -1, true, "is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = base / c.what;
        fs::create_directories(folder);
        // The mode is set separately because folder creation is subject to the umask: with 022, a
        // folder asked for as 0777 would end up as 0755 and look trusted.
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        // A negative owner skips chown altogether. The group argument of -1 leaves the group as it
        // is.
        if (c.owner >= 0 && chown(folder.c_str(), static_cast<uid_t>(c.owner), static_cast<gid_t>(-1)) != 0) {
            // Only root gives a folder away.
            continue;
        }
        fs::path checked = folder;
        // The target is an owner-only folder that would pass by itself, so the problem can come
        // only from the link. Creating the link throws if it already exists, so the root has to be
        // fresh for each run.
        if (c.symbolicLink) {
            checked = base / (std::string(c.what) + " link");
            fs::create_directory_symlink(folder, checked);
        }
        const std::string problem = platform::FolderTrustProblem(checked, platform::FolderTrust::Owner);
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            // The message must quote the path that was passed in, which for the link case is the
            // link and not its target.
            EXPECT_NE(problem.find("'" + checked.string() + "'"), std::string::npos) << problem;
        }
    }
    // A client also trusts a folder of root's: the server's user may be another.
    if (geteuid() != 0) {
        // "/" normally belongs to root, so for any other user it passes as Client and fails as
        // Owner. Run as root, both would pass, hence the condition above.
        EXPECT_EQ(platform::FolderTrustProblem("/", platform::FolderTrust::Client), "");
        EXPECT_NE(platform::FolderTrustProblem("/", platform::FolderTrust::Owner), "");
    }
}

TEST(Folders, TheRuntimeFolderAndItsWindowAndObjectFoldersAreChecked)
{
    namespace fs = std::filesystem;
    const fs::path runtime = platform::RuntimeDir();
    EXPECT_EQ(platform::RuntimeFolderProblem(platform::FolderTrust::Owner), "");
    struct stat info {};
    ASSERT_EQ(stat((runtime / "wnd").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0022, 0u) << "made without write access for others";

    // One folder at a time is open to all and goes back to 0700 before the next, so the message
    // can only mean the current one. The closing quote in the search matters: the runtime path is
    // also the beginning of the other two.
    for (const fs::path& folder : {runtime / "wnd", runtime / "obj", runtime}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        const std::string problem = platform::RuntimeFolderProblem(platform::FolderTrust::Owner);
        // EXPECT rather than ASSERT, so that a failure still reaches the chmod that restores the
        // folder.
        EXPECT_NE(problem.find("'" + folder.string() + "'"), std::string::npos) << problem;
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    }
}

TEST(Win32Errors, ErrnoMapsToTheNumbersTheSystemTests)
{
    struct Case {
        int err;
        uint32_t file;
        uint32_t socket;
    };
    // The same errno can give two numbers: EACCES is 5 as a file error but 10013 as a socket
    // error, while ECONNRESET is 10054 as both.
    const Case cases[] = {
        {ENOENT, 2, platform::kWsaeInval}, {EACCES, 5, 10013},           {ECONNRESET, 10054, 10054},
        {ETIMEDOUT, 1460, 10060},          {ECONNREFUSED, 10061, 10061},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Win32ErrorFromErrno(c.err), c.file) << c.err;
        EXPECT_EQ(platform::SocketErrorFromErrno(c.err), c.socket) << c.err;
    }
}

TEST(Win32Errors, LastErrorIsPerThread)
{
    // Set before the thread starts, so the thread reading 0 shows that it does not inherit the
    // value, and the 5 read after the join shows that its own 2 stayed there.
    platform::SetLastError(5);
    std::thread([] {
        EXPECT_EQ(platform::GetLastError(), 0u);
        platform::SetLastErrorFromErrno(ENOENT);
        EXPECT_EQ(platform::GetLastError(), 2u);
    }).join();
    EXPECT_EQ(platform::GetLastError(), 5u);
    EXPECT_EQ(platform::SystemErrorText(5), "Access is denied.");
    // A number without a known text gives an empty string.
    EXPECT_EQ(platform::SystemErrorText(0xDEAD), "");
}

}  // namespace
