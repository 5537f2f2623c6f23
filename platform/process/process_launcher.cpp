/*
 * Starts a program with posix_spawn in the caller's own environment, and separately resolves a
 * program's path against the one folder it may come from.
 */
#include "platform/process/process_launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <system_error>
#include <thread>

#include "platform/io/contained_path.h"
#include "platform/win32_error.h"

extern char** environ;

namespace platform {

uint32_t LaunchProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) return Win32ErrorFromErrno(error);
    // waitpid blocks until this child ends, so it runs in a detached thread and the caller returns
    // at once.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return 0;
}

bool ResolveProgramInFolder(const std::filesystem::path& folder, const std::filesystem::path& program,
                            std::filesystem::path& resolved)
{
    std::error_code error;
    // is_symlink is also false when the folder is missing, so that case goes on to
    // ResolveFileInFolder.
    if (std::filesystem::is_symlink(folder, error)) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    return ResolveFileInFolder(folder, program, resolved);
}

}  // namespace platform
