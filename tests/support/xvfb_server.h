#pragma once
// An X server of a test's own: Xvfb on a display number nobody else uses (no
// socket or lock of that number exists), ended with the object. For the tests
// that need the real X11 platform: a window manager's absence, a display that
// goes away. Header only; Started() is false when Xvfb is not installed or
// would not start.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "1280x1024x24")
    {
        for (int number = 4731; number < 4831 && m_pid <= 0; ++number) {
            if (!IsFree(number)) continue;
            if (Launch(number, screen)) m_display = ":" + std::to_string(number);
        }
    }
    ~XvfbServer() { Kill(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Started() const { return m_pid > 0; }
    // ":<number>", for DISPLAY.
    const std::string& Display() const { return m_display; }
    // Ends the server at once (SIGKILL) and waits for it.
    void Kill()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // A display number that no X server serves: neither its socket nor its lock exists.
    static bool IsFree(int number)
    {
        return !std::filesystem::exists(Socket(number)) &&
               !std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock");
    }

private:
    static std::string Socket(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

    bool Launch(int number, const std::string& screen)
    {
        std::vector<std::string> arguments{
            "Xvfb", ":" + std::to_string(number), "-nolisten", "tcp", "-screen", "0", screen};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) return false;
        // Serving once its socket exists; a server that ended lost the number to another.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
            if (std::filesystem::exists(Socket(number))) {
                m_pid = pid;
                return true;
            }
            std::this_thread::yield();
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }

    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace testsupport
