#pragma once
// Runs a program of the build as a child process with the test's environment
// (its own KELT_ROOT and KELT_RUNTIME_DIR) plus extra variables, keeping its
// standard output and error in files. Waits are bounded; a process still running
// when the object goes is killed.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ProgramProcess {
public:
    ProgramProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& outputFolder,
                   const std::map<std::string, std::string>& environment = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // The exit status once the process ended within `timeoutMs`; nullopt when it
    // still runs (or was ended by a signal: -signal).
    std::optional<int> WaitForExit(int timeoutMs);
    bool IsRunning();
    void Signal(int signal);
    pid_t Pid() const { return m_pid; }

    std::string Stdout() const;
    std::string Stderr() const;

private:
    pid_t m_pid = -1;
    int m_pidFd = -1;
    std::optional<int> m_status;
    std::filesystem::path m_stdout;
    std::filesystem::path m_stderr;
};

// Polls `condition` every 10 ms until it holds (true) or `timeoutMs` passed (false).
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs);

std::string ReadWholeFile(const std::filesystem::path& file);

}  // namespace testsupport

#include <chrono>
#include <thread>

template <class Condition>
bool testsupport::WaitFor(Condition condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
