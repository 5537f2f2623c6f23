#pragma once
// The processes of a stream run: the simulated arm program on a free loopback
// port, and the server program in debug mode on a fresh root whose Arm settings
// point at that arm (wired TCP, 127.0.0.1), as the demo runs them.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace armstream {

// A fresh root and runtime folder, set in this process's environment (the client
// finds the server's window through them), removed at the end. `registry` is added
// to the registry file's settings.
class cStreamRoot {
public:
    explicit cStreamRoot(const std::string& registry = {});
    ~cStreamRoot();
    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path LogFile() const;

private:
    std::filesystem::path m_folder;
};

// The simulated arm program at `rate` events a second with `options` (the 6 mm ball
// probe when none are given); Port() is 0 when it did not start.
class cSimArmProcess {
public:
    explicit cSimArmProcess(uint32_t rate, const std::vector<std::string>& options = {"--probe", "4401"});
    ~cSimArmProcess();
    uint16_t Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

// The server program in debug mode on the root, reaching the arm at `armPort`, with
// the extra environment settings ("NAME=value").
class cServerProcess {
public:
    cServerProcess(const cStreamRoot& root, uint16_t armPort,
                   const std::vector<std::string>& environment = {});
    ~cServerProcess();  // "-stop", then the end of the process
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// A plain loop in a child process that wakes every `period` on absolute deadlines
// until Wakes() stops it. Its wakes are written to a pipe when it ends, so that a
// full pipe never holds the loop up.
class cTimerLoopProcess {
public:
    struct sWake {
        int64_t dueNs;   // the deadline (monotonic)
        int64_t wokeNs;  // when the loop ran again
    };

    explicit cTimerLoopProcess(std::chrono::microseconds period);
    ~cTimerLoopProcess();
    // Ends the loop and returns every wake; none if it did not run.
    std::vector<sWake> Wakes();

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

// How many lines of the file hold `text`.
int CountLines(const std::filesystem::path& file, const std::string& text);

// The numbers that follow `field` (such as "QueueFull=") in the lines of the file
// from line `fromLine` (0 the first) on, in the order of the lines.
std::vector<uint64_t> LogFieldValues(const std::filesystem::path& file, const std::string& field,
                                     int fromLine);

// The time of day (ms since local midnight) of the last line of the log file that
// holds `text`, from the line's time stamp; -1 when no line holds it.
double LastLogLineMs(const std::filesystem::path& file, const std::string& text);

// The time of day now, in ms since local midnight, as the log's time stamps count it.
double WallClockMs();

}  // namespace armstream
