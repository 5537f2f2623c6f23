/*
 * Runs a helper program over two pipes, one to its stdin and one from its stdout. Received bytes
 * collect in a buffer from which lines are cut. Destruction closes the peer's stdin and waits for
 * it to exit, unless Kill() has already reaped it.
 */
#include "tests/platform/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

#include <stdexcept>

extern char** environ;

namespace testsupport {

std::string HexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

PeerProcess::PeerProcess(const std::vector<std::string>& arguments)
{
    int in[2], out[2];
    // O_CLOEXEC keeps these ends out of peers started later; an inherited write end would hold
    // this peer's stdin open after the destructor closes it. The dup2 copies lose the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> all{KELT_WINDOW_PEER};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of `all`, which must stay unchanged until the spawn.
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While this copy stayed open, ReadLine would see no end of file after the peer exits.
    close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    if (failed != 0) throw std::runtime_error("posix_spawn " + all[0]);
}

PeerProcess::~PeerProcess()
{
    if (m_pid > 0) {
        close(m_stdin);  // the peer ends itself
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    close(m_stdout);
}

std::string PeerProcess::ReadLine()
{
    for (;;) {
        const auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            // Bytes after the newline stay for the next call.
            m_buffer.erase(0, end + 1);
            return line;
        }
        pollfd ready{m_stdout, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) return "<none>";
        char chunk[256];
        const ssize_t got = read(m_stdout, chunk, sizeof(chunk));
        if (got <= 0) return "<none>";
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

platform::HWND PeerProcess::ReadWindow()
{
    const std::string line = ReadLine();
    // Matches only at the start: "hwnd 0000002a" yields 42.
    if (line.rfind("hwnd ", 0) != 0) throw std::runtime_error("peer said: " + line);
    return static_cast<platform::HWND>(std::stoul(line.substr(5), nullptr, 16));
}

void PeerProcess::WriteLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (write(m_stdin, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("peer stdin");
}

void PeerProcess::Kill()
{
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    close(m_stdin);
    // Keeps the destructor from closing stdin and waiting a second time.
    m_pid = -1;
}

}  // namespace testsupport
