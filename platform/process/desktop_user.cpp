/*
 * Works out which user owns the desktop and starts programs under that account.
 * OpenFileAsDesktopUser takes the uid from DesktopUserId and hands it to LaunchProcessAsUser,
 * which passes the call on to LaunchProcess when the uid is the current effective user and
 * otherwise, as root, forks. The account data and the argv and envp arrays are built in the parent
 * before the fork. The child then changes its identity and calls execve, and a pipe carries the
 * errno of a failed start back to the parent.
 */
#include "platform/process/desktop_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/process/process_launcher.h"
#include "platform/win32_error.h"

extern char** environ;

namespace platform {
namespace {

constexpr uint32_t kErrorNoneMapped = 1332;  // no such user
constexpr const char* kViewer = "/usr/bin/xdg-open";

std::optional<uint32_t> UserIdVariable(const EnvironmentReader& environment, const char* name)
{
    const char* text = environment(name);
    if (text == nullptr || *text == '\0') return std::nullopt;
    uint32_t uid = 0;
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), uid);
    // The whole text must be a decimal number that fits 32 bits: "1000" gives 1000, while "1000x",
    // "-1" and "4294967296" give none.
    if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
    return uid;
}

// The user's account, read before the fork: the child may only make system calls.
struct sAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::vector<std::string> environment;  // the server's, with the user's home and names
};

std::optional<sAccount> ReadAccount(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    sAccount account;
    account.uid = entry.pw_uid;
    account.gid = entry.pw_gid;
    // getgrouplist returns -1 when the array is too small and stores the needed number in count: a
    // user in 40 groups fails with 32 slots and succeeds on the second call with 40. On success
    // count is the number stored, and the last resize trims the vector to it.
    int count = 32;
    account.groups.resize(static_cast<size_t>(count));
    if (getgrouplist(entry.pw_name, entry.pw_gid, account.groups.data(), &count) < 0) {
        account.groups.resize(static_cast<size_t>(count));
        if (getgrouplist(entry.pw_name, entry.pw_gid, account.groups.data(), &count) < 0) return std::nullopt;
    }
    account.groups.resize(static_cast<size_t>(count));
    const std::string name = entry.pw_name;
    // These three variables are left out here and appended below with the user's values, so no
    // inherited copy can come before them.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        if (text.starts_with("HOME=") || text.starts_with("USER=") || text.starts_with("LOGNAME=")) continue;
        account.environment.emplace_back(text);
    }
    account.environment.push_back(std::string("HOME=") + entry.pw_dir);
    account.environment.push_back("USER=" + name);
    account.environment.push_back("LOGNAME=" + name);
    return account;
}

}  // namespace

std::optional<uint32_t> FolderOwnerOf(const std::filesystem::path& folder)
{
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return status.st_uid;
}

std::optional<uint32_t> DesktopUserId(const EnvironmentReader& environment, uint32_t effectiveUid,
                                      const FolderOwner& owner)
{
    // A runtime folder whose owner cannot be found is no failure; the search moves on to the
    // variables.
    if (const char* runtime = environment("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
        if (const auto uid = owner(runtime)) return uid;
    for (const char* name : {"SUDO_UID", "PKEXEC_UID"})
        if (const auto uid = UserIdVariable(environment, name)) return uid;
    if (effectiveUid != 0) return effectiveUid;
    return std::nullopt;
}

uint32_t LaunchProcessAsUser(const std::string& program, const std::vector<std::string>& arguments,
                             uint32_t uid)
{
    if (uid == geteuid()) return LaunchProcess(program, arguments);
    if (geteuid() != 0) return kErrorAccessDenied;
    const std::optional<sAccount> account = ReadAccount(uid);
    if (!account) return kErrorNoneMapped;

    // Both arrays hold bare pointers into program, arguments and account, which must stay
    // unchanged until execve has run, and execve needs a null pointer at the end of each.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : account->environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    // The child reports a failed change of user or start through the pipe; a
    // successful start closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return Win32ErrorFromErrno(errno);
    const pid_t pid = fork();
    if (pid < 0) {
        // Kept before the close calls, which may change errno.
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return Win32ErrorFromErrno(error);
    }
    if (pid == 0) {
        close(report[0]);
        // Groups first, then the group, then the user: once the user changes, the
        // others can no longer be.
        if (setgroups(account->groups.size(), account->groups.data()) == 0 && setgid(account->gid) == 0 &&
            setuid(account->uid) == 0 && getuid() == account->uid && geteuid() == account->uid)
            execve(program.c_str(), argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(report[1], &error, sizeof error);
        _exit(127);
    }
    // The parent must drop its own copy of the write end, or the read below would never reach end
    // of file after a successful start.
    close(report[1]);
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    // A full int is the errno of a failed start, so ENOENT from execve comes back as 2; end of
    // file, with 0 bytes read, means that the program is running.
    return got == static_cast<ssize_t>(sizeof error) ? Win32ErrorFromErrno(error) : 0;
}

uint32_t OpenFileAsDesktopUser(const std::filesystem::path& file, const EnvironmentReader& environment)
{
    const std::optional<uint32_t> uid = DesktopUserId(environment, geteuid());
    if (!uid) return kErrorAccessDenied;
    return LaunchProcessAsUser(kViewer, {file.string()}, *uid);
}

}  // namespace platform
