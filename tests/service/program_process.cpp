/*
 * Starts a child program with posix_spawn, sends its output to two numbered files and follows it
 * through a pidfd, so that waiting for its end is a poll with a timeout. The constructor builds
 * the environment and arguments and starts the child at once. WaitForExit reaps it and keeps the
 * outcome in m_status; from then on neither Signal nor the destructor touches the pid, which the
 * system may have given to another process.
 */
#include "tests/service/program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

// Shared by all objects of the test program, so that two processes with the same output folder get
// different file names.
std::atomic<int> g_processCount{0};

}  // namespace

ProgramProcess::ProgramProcess(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& outputFolder,
                               const std::map<std::string, std::string>& environment)
{
    const int number = ++g_processCount;
    m_stdout = outputFolder / ("process-" + std::to_string(number) + ".out");
    m_stderr = outputFolder / ("process-" + std::to_string(number) + ".err");

    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) {
        // An empty value unsets an inherited variable instead of passing it on as "NAME=".
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables) envText.push_back(name + "=" + value);
    // These pointers lead into the strings of envText, which must not grow any more: a
    // reallocation would leave them dangling.
    std::vector<char*> envp;
    for (auto& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_stdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, m_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int failed = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("posix_spawn " + all[0]);
    m_pidFd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    if (m_pidFd < 0) throw std::runtime_error("pidfd_open");
}

ProgramProcess::~ProgramProcess()
{
    // A child that ended without being reaped is still a zombie, so its pid is still its own and
    // waitpid frees it.
    if (!m_status && m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (m_pidFd >= 0) close(m_pidFd);
}

std::optional<int> ProgramProcess::WaitForExit(int timeoutMs)
{
    if (m_status) return *m_status >= 0 ? m_status : std::nullopt;
    pollfd ready{m_pidFd, POLLIN, 0};
    // 0 is the timeout and a negative value a failed poll; both leave m_status empty, so a later
    // call can try again.
    if (poll(&ready, 1, timeoutMs) <= 0) return std::nullopt;
    int status = 0;
    if (waitpid(m_pid, &status, 0) != m_pid) return std::nullopt;
    // Exit code 3 is kept as 3 and an end by SIGKILL as -9; the negative value marks the child as
    // reaped, but the caller gets nullopt for it.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return *m_status >= 0 ? m_status : std::nullopt;
}

bool ProgramProcess::IsRunning()
{
    if (m_status) return false;
    pollfd ready{m_pidFd, POLLIN, 0};
    // A timeout of 0 only looks: the ended child is not reaped here, so WaitForExit can still
    // collect its status.
    return poll(&ready, 1, 0) == 0;
}

void ProgramProcess::Signal(int signal)
{
    if (!m_status) kill(m_pid, signal);
}

std::string ProgramProcess::Stdout() const
{
    return ReadWholeFile(m_stdout);
}

std::string ProgramProcess::Stderr() const
{
    return ReadWholeFile(m_stderr);
}

std::string ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testsupport
