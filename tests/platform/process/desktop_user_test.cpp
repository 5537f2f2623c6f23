// Programs for the operator run as the desktop's user: who that is, and a program
// started as another user really runs as that user.
#include "platform/process/desktop_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct sDesktopUserCase {
    std::map<std::string, std::string> environment;
    uint32_t effectiveUid;
    std::optional<uint32_t> expected;
};

TEST(DesktopUser, IsTheSessionsOwnerOrWhoStartedTheServer)
{
    // The runtime folder "/run/user/1000" belongs to 1000; another to nobody known.
    const platform::FolderOwner owner = [](const fs::path& folder) -> std::optional<uint32_t> {
        if (folder == "/run/user/1000") return 1000u;
        return std::nullopt;
    };
    const sDesktopUserCase cases[] = {
        // The administrator in the operator's session, through sudo, pkexec or not.
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, 0, 1000u},
        {{{"SUDO_UID", "1001"}}, 0, 1001u},
        {{{"PKEXEC_UID", "1002"}}, 0, 1002u},
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"SUDO_UID", "1001"}}, 0, 1000u},
        // No user to be found: the administrator starts nothing.
        {{}, 0, std::nullopt},
        {{{"SUDO_UID", ""}}, 0, std::nullopt},
        {{{"SUDO_UID", "12x"}}, 0, std::nullopt},
        {{{"XDG_RUNTIME_DIR", "/run/user/missing"}}, 0, std::nullopt},
        // The operator's own server.
        {{}, 1000, 1000u},
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, 1000, 1000u},
    };
    for (const sDesktopUserCase& entry : cases) {
        const platform::EnvironmentReader environment = [&](const char* name) -> const char* {
            const auto found = entry.environment.find(name);
            return found == entry.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(platform::DesktopUserId(environment, entry.effectiveUid, owner), entry.expected)
            << "effective uid " << entry.effectiveUid << ", " << entry.environment.size() << " variables";
    }
}

// A program that writes its user id into the FIFO beside it.
class UserRecordingProgram {
public:
    UserRecordingProgram()
    {
        fs::permissions(m_folder.Path(), fs::perms::all);
        m_program = m_folder.Path() / "viewer";
        std::ofstream(m_program) << "#!/bin/sh\nid -u > \"$(dirname \"$0\")/uid\"\n";
        fs::permissions(m_program, fs::perms::all);
        EXPECT_EQ(mkfifo((m_folder.Path() / "uid").c_str(), 0666), 0);
        chmod((m_folder.Path() / "uid").c_str(), 0666);
    }
    const fs::path& Program() const { return m_program; }
    // Waits for the program to write (reading a FIFO blocks until it does).
    std::string RecordedUid() const
    {
        std::ifstream in(m_folder.Path() / "uid");
        std::string uid;
        std::getline(in, uid);
        return uid;
    }

private:
    testsupport::TempFolder m_folder{"kelt-desktop-user"};
    fs::path m_program;
};

TEST(DesktopUser, TheAdministratorStartsTheProgramAsTheDesktopsUser)
{
    if (geteuid() != 0) GTEST_SKIP() << "changing the user needs the administrator's rights";
    constexpr uint32_t kNobody = 65534;
    UserRecordingProgram viewer;
    ASSERT_EQ(platform::LaunchProcessAsUser(viewer.Program().string(), {}, kNobody), 0u);
    EXPECT_EQ(viewer.RecordedUid(), std::to_string(kNobody));
}

TEST(DesktopUser, TheServersOwnUserStartsItAsItIs)
{
    UserRecordingProgram viewer;
    ASSERT_EQ(platform::LaunchProcessAsUser(viewer.Program().string(), {}, geteuid()), 0u);
    EXPECT_EQ(viewer.RecordedUid(), std::to_string(geteuid()));
}

TEST(DesktopUser, AMissingProgramOrUserGivesItsError)
{
    testsupport::TempFolder folder("kelt-desktop-user");
    EXPECT_EQ(platform::LaunchProcessAsUser((folder.Path() / "missing").string(), {}, geteuid()), 2u);
    if (geteuid() != 0) GTEST_SKIP() << "changing the user needs the administrator's rights";
    EXPECT_EQ(platform::LaunchProcessAsUser("/nonexistent-kelt-folder/viewer", {}, 65534), 2u);
    EXPECT_EQ(platform::LaunchProcessAsUser("/bin/true", {}, 4000000000u), 1332u);
}

TEST(DesktopUser, TheAdministratorWithoutADesktopUserOpensNothing)
{
    if (geteuid() != 0) GTEST_SKIP() << "the case of a server run by the administrator";
    const platform::EnvironmentReader empty = [](const char*) -> const char* { return nullptr; };
    EXPECT_EQ(platform::OpenFileAsDesktopUser("/tmp/zenlog.txt", empty), 5u);
}

}  // namespace
