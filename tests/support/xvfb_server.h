#pragma once
// An X server of a test's own: Xvfb on a display number it chooses itself and
// tells through a pipe once it serves (-displayfd), so tests running at once
// never share one; ended with the object. For the tests that need the real X11
// platform: no compositor, a display that goes away. Header only; Started() is
// false when Xvfb is not installed or did not start within 30 s.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "1280x1024x24")
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
        // The write end becomes the server's descriptor 3.
        std::vector<std::string> arguments{"Xvfb", "-displayfd", "3", "-nolisten",
                                           "tcp",  "-screen",    "0", screen};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (failed == 0) {
            m_pid = pid;
            const std::string number = ReadLine(pipeFds[0]);
            if (!number.empty())
                m_display = ":" + number;
            else
                Kill();
        }
        close(pipeFds[0]);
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
        return !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
               !std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock");
    }

private:
    // The digits the server writes when it serves, up to the line's end; empty when
    // nothing came within 30 s or the server ended first.
    static std::string ReadLine(int fd)
    {
        std::string text;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            char c = 0;
            if (read(fd, &c, 1) != 1) return {};
            if (c == '\n') return text;
            text.push_back(c);
        }
        return {};
    }

    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace testsupport
