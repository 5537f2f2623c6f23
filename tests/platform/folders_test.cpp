#include "platform/folders.h"

#include <sys/stat.h>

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
    EXPECT_EQ(platform::ToNativePath("/root/\\Sounds\\\\a.wav"), std::filesystem::path("/root/Sounds/a.wav"));
}

TEST(Folders, EnsureFolderCreatesWithMode)
{
    const std::filesystem::path folder = platform::KeltRoot() / "a" / "b";
    ASSERT_TRUE(platform::EnsureFolder(folder, 0750));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
}

TEST(Win32Errors, ErrnoMapsToTheNumbersTheSystemTests)
{
    struct Case {
        int err;
        uint32_t file;
        uint32_t socket;
    };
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
    platform::SetLastError(5);
    std::thread([] {
        EXPECT_EQ(platform::GetLastError(), 0u);
        platform::SetLastErrorFromErrno(ENOENT);
        EXPECT_EQ(platform::GetLastError(), 2u);
    }).join();
    EXPECT_EQ(platform::GetLastError(), 5u);
    EXPECT_EQ(platform::SystemErrorText(5), "Access is denied.");
    EXPECT_EQ(platform::SystemErrorText(0xDEAD), "");
}

}  // namespace
