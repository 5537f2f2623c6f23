/*
 * Starts and ends the processes of a stream run and reads figures back from them and from the log.
 * A cStreamRoot has to exist before the server starts and outlive it: it sets the environment that
 * later children inherit, and its destructor removes the folder. The simulated arm comes before
 * the server too, because its port goes into the server's settings. Programs go through Spawn and
 * EndChild, while the timer loop is a bare fork that returns its wakes through a pipe.
 */
#include "bench/armstream/stream_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "bench/support/exact_io.h"

namespace armstream {
namespace {

namespace fs = std::filesystem;

// The Arm settings of the demo: the current arm over TCP at 127.0.0.1, one reading a
// set, the installation's identifier for the self-monitoring.
std::string RegistryText()
{
    // The masks keep 8 and 12 hexadecimal digits of the random numbers, so the text is 36
    // characters long and fits the buffer with its terminator.
    std::mt19937_64 random(std::random_device{}());
    char guid[40];
    std::snprintf(guid, sizeof guid, "%08llX-0000-4000-8000-%012llX",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFF),
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFF));
    return std::string(
               "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\Arm]\n"
               "\"Type\"=\"Orx\"\n\"CommType\"=\"TCP\"\n\"IPAddress\"=\"127.0.0.1\"\n"
               "\"IPMask\"=\"255.255.255.0\"\n\"NumberOfReadings\"=dword:00000001\n"
               "\"DelayBetweenReadings\"=dword:00000000\n\"TakeDataOnMouse\"=dword:00000004\n\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\ArmModel]\n"
               "\"UseDirectionsGeneration\"=dword:00000001\n\"UseStandardDeviation\"=dword:00000001\n"
               "\"StandardDeviationThreshold\"=dword:00000002\n\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\Directories]\n\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\General]\n"
               "\"Kelt Installation GUID\"=\"{") +
           guid + "}\"\n";
}

// Starts `argv` with its standard output on `outFd` (-1: /dev/null) and the extra
// environment settings.
pid_t Spawn(const std::vector<std::string>& argv, int outFd, const std::vector<std::string>& environment)
{
    // The parent leaves here with the child's id, or -1 when the fork failed; the rest runs in the
    // child alone.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    dup2(null, STDIN_FILENO);
    // putenv keeps the pointer and copies nothing, which works because the strings live until
    // execv replaces the process.
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv failed. _exit skips the exit handlers and buffered output copied
    // from the parent.
    _exit(127);
}

// Waits up to `timeoutMs` for the child to end; kills it after that.
void EndChild(pid_t pid, int signal, uint32_t timeoutMs)
{
    // An id of -1 from a failed start must not reach kill, which would then signal every process
    // this user may signal.
    if (pid <= 0) return;
    // A signal of 0 means only waiting, for a child that is expected to end by itself.
    if (signal != 0) kill(pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be ignored, so this wait ends, and it reaps the child so that no zombie stays
    // behind.
    waitpid(pid, nullptr, 0);
}

int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

volatile sig_atomic_t g_stopTimerLoop = 0;

// The timer loop's child: sleeps to each deadline and keeps when it woke until
// SIGTERM, then writes every wake to `fd`.
[[noreturn]] void RunTimerLoop(int fd, int64_t periodNs)
{
    struct sigaction stop {};
    stop.sa_handler = [](int) { g_stopTimerLoop = 1; };
    sigaction(SIGTERM, &stop, nullptr);  // no SA_RESTART: the sleep ends at once
    std::vector<cTimerLoopProcess::sWake> wakes;
    // Room for 65,536 wakes, about 65 s at a period of 1 ms, before the vector must grow and copy
    // inside the timed loop.
    wakes.reserve(1 << 16);
    int64_t due = MonotonicNs() + periodNs;
    while (g_stopTimerLoop == 0) {
        const timespec deadline{static_cast<time_t>(due / 1'000'000'000),
                                static_cast<long>(due % 1'000'000'000)};
        // A signal ends the sleep early: the stop is looked at, the deadline stays.
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) continue;
        wakes.push_back({due, MonotonicNs()});
        // The next deadline follows from the last one, not from the wake, so lateness does not add
        // up. After a long delay the missed deadlines return at once, each with its own record.
        due += periodNs;
    }
    benchsupport::WriteExactly(fd, reinterpret_cast<const uint8_t*>(wakes.data()),
                               wakes.size() * sizeof(cTimerLoopProcess::sWake));
    _exit(0);
}

}  // namespace

cStreamRoot::cStreamRoot(const std::string& registry)
{
    std::string pattern = (fs::temp_directory_path() / "kelt-armstream-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    m_folder = pattern;
    const fs::path root = m_folder / "root";
    const fs::path run = m_folder / "run";
    fs::create_directories(root / "registry");
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // server can read it. `registry` lands after the General section; text without a section
    // header of its own would extend that section.
    std::ofstream(root / "registry" / "HKLM.reg") << RegistryText() << registry;
    const fs::path smd = root / "documents" / "Halvik" / "Kelt" / "Smd";
    fs::create_directories(smd);
    fs::copy_file(fs::path(KELT_BENCH_SMD) / "IndicatorDefinitions.txt", smd / "IndicatorDefinitions.txt");
    setenv("KELT_ROOT", root.c_str(), 1);
    setenv("KELT_RUNTIME_DIR", run.c_str(), 1);
}

cStreamRoot::~cStreamRoot()
{
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

fs::path cStreamRoot::LogFile() const
{
    return m_folder / "root" / "documents" / "Halvik" / "Kelt" / "LogFiles" / "kelt.log";
}

cSimArmProcess::cSimArmProcess(uint32_t rate, const std::vector<std::string>& options)
{
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> argv{KELT_BENCH_SIM_ARM, "--wired", "0", "--rate", std::to_string(rate)};
    argv.insert(argv.end(), options.begin(), options.end());
    m_pid = Spawn(argv, fds[1], {});
    // With the parent's write end closed, an arm that dies early shows as end of file and not as a
    // 10 s wait.
    close(fds[1]);
    // Its first line is "wired=<port>".
    std::string line;
    pollfd readable{fds[0], POLLIN, 0};
    // The line may come in pieces. The 10 s bound holds for each wait, not for the whole loop.
    while (line.find('\n') == std::string::npos && poll(&readable, 1, 10000) > 0) {
        char bytes[64];
        const ssize_t got = read(fds[0], bytes, sizeof bytes);
        if (got <= 0) break;
        line.append(bytes, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    // "wired=40123" gives port 40123; any other first line leaves the port at 0.
    if (line.rfind("wired=", 0) == 0)
        m_port = static_cast<uint16_t>(std::strtoul(line.c_str() + 6, nullptr, 10));
}

cSimArmProcess::~cSimArmProcess()
{
    EndChild(m_pid, SIGTERM, 5000);
}

cServerProcess::cServerProcess(const cStreamRoot& root, uint16_t armPort,
                               const std::vector<std::string>& environment)
{
    // If the file cannot be opened, `log` is -1 and Spawn sends the output to /dev/null.
    const int log = open((root.Folder() / "server.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> settings{"KELT_ARM_PORTS=23=" + std::to_string(armPort)};
    settings.insert(settings.end(), environment.begin(), environment.end());
    m_pid = Spawn({KELT_BENCH_SERVER, "-debug"}, log, settings);
    close(log);
}

cServerProcess::~cServerProcess()
{
    if (m_pid <= 0) return;
    // The same program, run with "-stop" and this process's environment, asks the server to end.
    // Both waits may take 20 s before a kill, so this destructor can block for about 40 s.
    const pid_t stopper = Spawn({KELT_BENCH_SERVER, "-stop"}, -1, {});
    EndChild(stopper, 0, 20000);
    EndChild(m_pid, 0, 20000);
}

cTimerLoopProcess::cTimerLoopProcess(std::chrono::microseconds period)
{
    int fds[2];
    // A period of 0 or less would make the loop spin without sleeping. Then, as when the pipe
    // fails, no child exists and Wakes() returns nothing.
    if (period.count() <= 0 || pipe(fds) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        RunTimerLoop(fds[1], std::chrono::nanoseconds(period).count());
    }
    // Wakes() reads until end of file, which comes only once the parent's copy of the write end is
    // closed too.
    close(fds[1]);
    m_fd = fds[0];
}

cTimerLoopProcess::~cTimerLoopProcess()
{
    // The read end goes first, so that a loop with unread wakes is not left waiting on a full pipe
    // for a reader. Wakes() does not reap the child, so the id is still valid here.
    if (m_fd >= 0) close(m_fd);
    EndChild(m_pid, SIGTERM, 5000);
}

std::vector<cTimerLoopProcess::sWake> cTimerLoopProcess::Wakes()
{
    if (m_fd < 0 || m_pid <= 0) return {};
    kill(m_pid, SIGTERM);
    std::vector<char> bytes;
    char buffer[65536];
    // The loop writes once it has stopped: a generous bound for that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads while the child writes, since the wakes can exceed what a pipe holds; end of file
    // marks the last of them.
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd readable{m_fd, POLLIN, 0};
        if (poll(&readable, 1, 1000) <= 0) continue;
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // The division drops an incomplete last record: 40 bytes give two wakes of 16 bytes.
    std::vector<sWake> wakes(bytes.size() / sizeof(sWake));
    std::memcpy(wakes.data(), bytes.data(), wakes.size() * sizeof(sWake));
    return wakes;
}

int CountLines(const fs::path& file, const std::string& text)
{
    std::ifstream in(file);
    int count = 0;
    // A line counts once, however often it holds the text.
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

std::vector<uint64_t> LogFieldValues(const fs::path& file, const std::string& field, int fromLine)
{
    std::ifstream in(file);
    std::vector<uint64_t> values;
    int number = 0;
    for (std::string line; std::getline(in, line); ++number) {
        if (number < fromLine) continue;
        // One line can give several values: "QueueFull=3 QueueFull=5" adds 3 and 5. A field with
        // no digits after it adds 0, and a longer name that ends in `field` matches too.
        for (std::size_t at = line.find(field); at != std::string::npos; at = line.find(field, at + 1))
            values.push_back(std::strtoull(line.c_str() + at + field.size(), nullptr, 10));
    }
    return values;
}

double LastLogLineMs(const fs::path& file, const std::string& text)
{
    std::ifstream in(file);
    double found = -1;
    // "YYYY-MM-DD HH:MM:SS.0mmm|...": the milliseconds in four digits.
    for (std::string line; std::getline(in, line);) {
        // A stamp of 10:00:01.0250 gives 36,001,250 ms. Each later match overwrites `found`, and a
        // matching line without a readable stamp leaves it as it was.
        unsigned hours = 0, minutes = 0, seconds = 0, ms = 0;
        if (line.find(text) != std::string::npos &&
            std::sscanf(line.c_str(), "%*d-%*d-%*d %u:%u:%u.%u", &hours, &minutes, &seconds, &ms) == 4)
            found = ((hours * 60.0 + minutes) * 60.0 + seconds) * 1000.0 + ms;
    }
    return found;
}

// Uses the real-time clock, unlike MonotonicNs, to be comparable with the log. The value restarts
// at 0 at midnight, so a difference taken across it comes out negative.
double WallClockMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec) * 1000.0 +
           static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace armstream
