// How fast the server delivers its stream, against a plain Unix socket.
//  (a) the same message bytes over a Unix stream socket pair between two
//      processes, one 16-byte acknowledgement per message (the shape of a sent
//      window message), with the CPU time each round trip costs;
//  (b) the main loop with a simulated mover, through the API server and its
//      window messages, to 1, 4 and 16 client processes (this program again, run
//      with --client: real clients, over the connections the server keeps to
//      their windows), with the server process's CPU time per delivered message;
//  (c) the same to 1 and 4 clients that are threads of the server's process
//      ("in-process", for comparison with earlier runs).
// Cases: position messages (1002, a 300-byte digest) and scanner data (1003 with
// 4,000 points). Prints messages per second (each client's for (b), the slowest
// one's; every client's together for (c)), MB/s and the ratio to (a), how many
// cycles a second the main loop ran (each makes one message of the case), for 4
// client processes the slowest one's share of the one-process figure, then the
// resident memory at the start and after the memory run (60 s by default).
// Goals (b): one client at least 0.5 of (a); each of 4 at least 0.8 of one; server
// CPU per delivered message at most 3 times (a)'s round trip (both processes).
//
// The plain round trips are measured five times (--trials) and each of their figures
// is the median; 1, 4 and 16 client processes are measured five times in turn and
// their rows show the median trial (by messages a second as fast as the loop runs,
// by CPU per message at 1 kHz), beside every trial's figure: on a shared machine
// one window can run at half or twice the rate of the next.
//
// At 100 Hz (a paced arm), positions to 1, 4, 16 and 64 client processes, beside a
// plain paced sender of the same run (a process that writes the same bytes every
// 10 ms to as many reader processes over sockets it keeps, and reads their 16-byte
// acknowledgements): the server process's CPU per delivered message against the
// plain sender's (goal: at most 3 times), and the standard deviation of the
// intervals between positions at the clients against that at the plain readers
// (goal: at most twice). Each client count is measured --trials times; the row
// shows the median trial by CPU and every trial's figures.
//
// Usage: delivery_benchmark [--seconds N] [--memory-seconds N] [--case position|scanner|paced] [--trials N]
// (--case runs one case alone, for a profiler; "paced" the 100 Hz rows alone)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/messages/chunk.h"
#include "bench/delivery/bench_server.h"
#include "bench/delivery/client_processes.h"
#include "bench/support/median.h"
#include "tools/console_client.h"

namespace {

using namespace Halvik::KeltService::APIServer;
using benchsupport::BenchServer;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kScannerPoints = 4000;
constexpr double kGoalOneClient = 0.5;
constexpr double kGoalEachOfFour = 0.8;
constexpr double kGoalCpu = 3;
constexpr uint32_t kPacedPeriodMs = 1;
constexpr uint32_t kArmPeriodMs = 10;  // a 100 Hz arm
constexpr double kGoalPacing = 2;
constexpr int kArmClientCounts[] = {1, 4, 16, 64};

struct sCase {
    const char* name;
    int32_t probeType;
    uint32_t points;
    int32_t messageType;
};

struct sFigures {
    double messagesPerSecond = 0;
    double megabytesPerSecond = 0;
    double samplesPerSecond = 0;     // the main loop's rate, for the server's runs
    double cpuUsPerMessage = 0;      // the server process's, for client processes
    double intervalDeviationMs = 0;  // of the messages at the client processes
};

// The bytes of one message of the case, as the API server sends them.
std::vector<uint8_t> MessageBytes(const sCase& c)
{
    auto record = std::make_unique<sMachineState>();
    record->Reset();
    record->ProbeInfo.nProbeType = c.probeType;
    record->ScannerHeader.dwLineCount = c.points;
    record->ScannerHeader.dwValidLineCount = c.points;
    for (uint32_t i = 0; i < c.points; ++i) record->ScannerLines[i].nValid = 1;
    cChunk chunk;
    chunk.Bind(c.messageType, record.get());
    if (c.messageType == KELTCI_SCANNER_DATA)
        chunk.MakeScannerData();
    else
        chunk.GenerateChunk(true);
    return std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end());
}

// A registered client on a thread of its own, counting the messages of one type.
class BenchClient {
public:
    BenchClient(int32_t type) : m_Type(type), m_Thread([this] { Run(); }) {}
    ~BenchClient()
    {
        m_bStop = true;
        m_Thread.join();
    }
    bool WaitRegistered()
    {
        for (int i = 0; i < 200 && !m_bRegistered && !m_bFailed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return m_bRegistered;
    }
    uint64_t Count() const { return m_Count; }
    uint64_t Bytes() const { return m_Bytes; }

private:
    void Run()
    {
        cConsoleClient client({[this](std::span<const uint8_t> message) {
                                   sChunkHeader header{};
                                   if (message.size() < sizeof header) return;
                                   std::memcpy(&header, message.data(), sizeof header);
                                   if (header.nType != m_Type) return;
                                   ++m_Count;
                                   m_Bytes += message.size();
                               },
                               {}});
        sClientRegistration registration{};
        registration.dwApiVersion = kApiVersion41;
        registration.btCharset = 1;
        int64_t answer = 0;
        if (!client.Create() || client.FindServer(10000) == 0 ||
            !client.Register(&registration, 0, &answer)) {
            m_bFailed = true;
            return;
        }
        m_bRegistered = true;
        client.PumpUntil([this] { return m_bStop.load(); }, 0xFFFFFFF0);
        client.Unregister();
    }

    int32_t m_Type;
    std::atomic<uint64_t> m_Count{0};
    std::atomic<uint64_t> m_Bytes{0};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRegistered{false};
    std::atomic<bool> m_bFailed{false};
    std::thread m_Thread;
};

sFigures RunServer(BenchServer& server, const sCase& c, int clients, double seconds)
{
    server.SetCase(c.probeType, c.points);
    std::vector<std::unique_ptr<BenchClient>> registered;
    for (int i = 0; i < clients; ++i) {
        registered.push_back(std::make_unique<BenchClient>(c.messageType));
        if (!registered.back()->WaitRegistered()) return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the first messages
    uint64_t count0 = 0, bytes0 = 0;
    for (const auto& client : registered) {
        count0 += client->Count();
        bytes0 += client->Bytes();
    }
    const uint32_t samples0 = server.Samples();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const uint32_t samples = server.Samples() - samples0;
    uint64_t count = 0, bytes = 0;
    for (const auto& client : registered) {
        count += client->Count();
        bytes += client->Bytes();
    }
    return {(count - count0) / elapsed, (bytes - bytes0) / elapsed / 1e6, samples / elapsed};
}

// (b): `clients` client processes, the mover sampling every `periodMs` (0: as fast
// as the loop runs); messages/s is the slowest client's.
sFigures RunClientProcesses(BenchServer& server, const sCase& c, int clients, uint32_t periodMs,
                            double seconds)
{
    server.SetCase(c.probeType, c.points);
    server.SetSamplePeriod(periodMs);
    benchsupport::cClientProcesses processes("/proc/self/exe", c.messageType,
                                             static_cast<std::size_t>(clients));
    if (!processes.WaitRegistered()) {
        std::fprintf(stderr, "a client process did not register\n");
        return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the first messages
    const uint64_t fewest0 = processes.FewestMessages();
    const uint64_t count0 = processes.Messages();
    const uint64_t bytes0 = processes.Bytes();
    const uint32_t samples0 = server.Samples();
    const benchsupport::sIntervalSums intervals0 = processes.Intervals();
    const double cpu0 = benchsupport::ProcessCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = benchsupport::ProcessCpuSeconds() - cpu0;
    const uint64_t delivered = processes.Messages() - count0;
    const double bytes = static_cast<double>(processes.Bytes() - bytes0);
    return {static_cast<double>(processes.FewestMessages() - fewest0) / elapsed,
            bytes / elapsed / 1e6 / clients, (server.Samples() - samples0) / elapsed,
            delivered > 0 ? cpu / delivered * 1e6 : 0.0, (processes.Intervals() - intervals0).DeviationMs()};
}

// The trial with the median of `figure` (the lower middle one of an even count).
sFigures MedianTrial(std::vector<sFigures> trials, double sFigures::*figure)
{
    if (trials.empty()) return {};
    std::ranges::sort(trials, {}, figure);
    return trials[(trials.size() - 1) / 2];
}

// The plain round trips measured `trials` times: each figure the median of its own.
benchsupport::sRoundTrips MedianRoundTrips(std::size_t size, double seconds, int trials)
{
    std::vector<double> perSecond, senderCpu, totalCpu;
    for (int t = 0; t < trials; ++t) {
        const benchsupport::sRoundTrips trips = benchsupport::PlainRoundTrips(size, seconds);
        perSecond.push_back(trips.perSecond);
        senderCpu.push_back(trips.senderCpuUs);
        totalCpu.push_back(trips.totalCpuUs);
    }
    return {benchsupport::Median(perSecond), benchsupport::Median(senderCpu), benchsupport::Median(totalCpu)};
}

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Waits until the resident memory has stopped falling (at least 1 s, at most 30 s);
// returns the seconds it took.
double WaitUntilMemorySettles()
{
    const auto start = Clock::now();
    long last = ResidentKilobytes();
    for (int quiet = 0; quiet < 5 && Clock::now() - start < std::chrono::seconds(30);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long now = ResidentKilobytes();
        quiet = last - now > 1024 ? 0 : quiet + 1;
        last = now;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The 100 Hz rows: positions to 1, 4, 16 and 64 client processes against the plain
// paced sender's trials of the same client counts.
void PrintArmRows(BenchServer& server, const sCase& c,
                  const std::map<int, std::vector<benchsupport::sPacedSends>>& plain, double seconds,
                  int trialCount)
{
    std::printf("\n%-28s %-21s %10s %10s %7s %9s %9s %7s %7s\n", "100 Hz arm", "path", "CPU us", "plain us",
                "CPU x", "dev ms", "plain dev", "dev x", "met");
    std::map<int, std::vector<sFigures>> trials;
    for (int t = 0; t < trialCount; ++t)
        for (const int clients : kArmClientCounts) {
            trials[clients].push_back(RunClientProcesses(server, c, clients, kArmPeriodMs, seconds));
            WaitUntilMemorySettles();
        }
    server.SetSamplePeriod(0);
    for (const int clients : kArmClientCounts) {
        // A trial whose clients did not all register (a loaded machine) has no figures.
        std::vector<sFigures> measured;
        for (const sFigures& trial : trials[clients])
            if (trial.cpuUsPerMessage > 0) measured.push_back(trial);
        const sFigures served = MedianTrial(measured, &sFigures::cpuUsPerMessage);
        std::vector<double> plainCpu, plainDeviation;
        for (const benchsupport::sPacedSends& sends : plain.at(clients)) {
            plainCpu.push_back(sends.senderCpuUs);
            plainDeviation.push_back(sends.intervals.DeviationMs());
        }
        const double cpu = benchsupport::Median(plainCpu);
        const double deviation = benchsupport::Median(plainDeviation);
        const double cpuTimes = cpu > 0 ? served.cpuUsPerMessage / cpu : 0;
        const double deviationTimes = deviation > 0 ? served.intervalDeviationMs / deviation : 0;
        std::string every;
        for (std::size_t t = 0; t < trials[clients].size(); ++t) {
            char one[96];
            std::snprintf(one, sizeof one, "%.1f/%.1f us, %.3f/%.3f ms", trials[clients][t].cpuUsPerMessage,
                          t < plainCpu.size() ? plainCpu[t] : 0.0, trials[clients][t].intervalDeviationMs,
                          t < plainDeviation.size() ? plainDeviation[t] : 0.0);
            every.append(every.empty() ? "  (trials, server/plain: " : "; ").append(one);
        }
        if (!every.empty()) every += ")";
        const bool met =
            cpuTimes > 0 && cpuTimes <= kGoalCpu && deviationTimes > 0 && deviationTimes <= kGoalPacing;
        const std::string path = std::to_string(clients) + (clients == 1 ? " process" : " processes");
        std::printf("%-28s %-21s %10.2f %10.2f %7.2f %9.3f %9.3f %7.2f %7s%s\n", c.name, path.c_str(),
                    served.cpuUsPerMessage, cpu, cpuTimes, served.intervalDeviationMs, deviation,
                    deviationTimes, met ? "yes" : "no", every.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--client") == 0)
        return benchsupport::RunClientProcess(std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 10));
    double seconds = 3;
    double memorySeconds = 60;
    int trialCount = 5;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--memory-seconds") == 0) memorySeconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--case") == 0) only = argv[i + 1];
        if (std::strcmp(argv[i], "--trials") == 0) trialCount = std::max(1, std::atoi(argv[i + 1]));
    }
    // A runtime folder of this run for the windows and named objects (the client
    // processes find it in the environment).
    const auto runtime =
        std::filesystem::temp_directory_path() / ("kelt-delivery-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("KELT_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("KELT_ROOT", (runtime / "root").c_str(), 1);

    const sCase cases[] = {
        {"position 1002", 2, 0, KELTCI_POSITION},
        {"scanner 1003 (4000 points)", 13, kScannerPoints, KELTCI_SCANNER_DATA},
    };
    // The plain round trips fork their other process before the server's threads run.
    std::vector<benchsupport::sRoundTrips> plain;
    std::vector<std::size_t> sizes;
    for (const sCase& c : cases) {
        sizes.push_back(MessageBytes(c).size());
        plain.push_back(MedianRoundTrips(sizes.back(), seconds, trialCount));
    }
    // The plain paced sends of the 100 Hz rows, likewise before the server starts.
    std::map<int, std::vector<benchsupport::sPacedSends>> pacedPlain;
    if (only.empty() || only == "paced")
        for (int t = 0; t < trialCount; ++t)
            for (const int clients : kArmClientCounts)
                pacedPlain[clients].push_back(benchsupport::PacedPlainSends(static_cast<std::size_t>(clients),
                                                                            sizes[0], kArmPeriodMs, seconds));
    BenchServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "The server does not start\n");
        return 1;
    }
    const long startKb = ResidentKilobytes();
    std::printf("%-28s %-21s %12s %9s %7s %9s %9s %7s %7s\n", "case", "path", "messages/s", "MB/s", "ratio",
                "cycles/s", "CPU us", "CPU x", "met");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const sCase& c = cases[i];
        if (!only.empty() && std::string(c.name).rfind(only, 0) != 0) continue;
        const benchsupport::sRoundTrips& socket = plain[i];
        std::printf(
            "%-28s %-21s %12.0f %9.1f %7s %9s %9.2f %7s %7s  (%zu bytes a message; sender's CPU %.2f us)\n",
            c.name, "socketpair processes", socket.perSecond, socket.perSecond * sizes[i] / 1e6, "", "",
            socket.totalCpuUs, "", "", sizes[i], socket.senderCpuUs);
        const auto ratio = [&](double served) {
            return socket.perSecond > 0 ? served / socket.perSecond : 0.0;
        };
        // As fast as the loop runs: the rate each client gets. Then a 1,000 Hz arm,
        // whose every sample reaches each client: the server's CPU per message (a
        // loop that runs free spends most of its time on samples no client takes).
        for (const uint32_t periodMs : {0u, kPacedPeriodMs}) {
            // 1, 4 and 16 processes are measured in turn (--trials times) and each row
            // shows its median trial: the four-process share is of two medians.
            std::map<int, std::vector<sFigures>> trials;
            for (int t = 0; t < trialCount; ++t)
                for (const int clients : {1, 4, 16}) {
                    trials[clients].push_back(RunClientProcesses(server, c, clients, periodMs, seconds));
                    WaitUntilMemorySettles();
                }
            // The rate decides the median of a free-running row, the CPU that of a paced one.
            const auto figure = periodMs == 0 ? &sFigures::messagesPerSecond : &sFigures::cpuUsPerMessage;
            const double oneClient = MedianTrial(trials[1], figure).messagesPerSecond;
            for (const int clients : {1, 4, 16}) {
                const sFigures served = MedianTrial(trials[clients], figure);
                const double cpuTimes =
                    socket.totalCpuUs > 0 ? served.cpuUsPerMessage / socket.totalCpuUs : 0.0;
                const double share = oneClient > 0 ? served.messagesPerSecond / oneClient : 0.0;
                std::string met;
                if (periodMs != 0) met = cpuTimes > 0 && cpuTimes <= kGoalCpu ? "yes" : "no";
                if (periodMs == 0 && clients == 1)
                    met = ratio(served.messagesPerSecond) >= kGoalOneClient ? "yes" : "no";
                if (periodMs == 0 && clients == 4) met = share >= kGoalEachOfFour ? "yes" : "no";
                std::string path = std::to_string(clients) + (clients == 1 ? " process" : " processes");
                if (periodMs != 0) path += " 1 kHz";
                if (periodMs == 0 && clients == 4)
                    path += " (" + std::to_string(share).substr(0, 4) + " of 1)";
                std::string every;
                if (trials[clients].size() > 1)
                    for (const sFigures& trial : trials[clients]) {
                        char one[32];
                        std::snprintf(one, sizeof one, periodMs == 0 ? "%.0f" : "%.2f us", trial.*figure);
                        every.append(every.empty() ? "  (trials: " : " / ").append(one);
                    }
                if (!every.empty()) every += ")";
                std::printf("%-28s %-21s %12.0f %9.1f %7.3f %9.0f %9.2f %7.2f %7s%s\n", c.name, path.c_str(),
                            served.messagesPerSecond, served.megabytesPerSecond,
                            ratio(served.messagesPerSecond), served.samplesPerSecond, served.cpuUsPerMessage,
                            cpuTimes, met.c_str(), every.c_str());
                std::fflush(stdout);
            }
        }
        server.SetSamplePeriod(0);
        for (const int clients : {1, 4}) {
            const sFigures served = RunServer(server, c, clients, seconds);
            // The clients are gone: their queues (position messages pile up while the
            // loop outruns a client) are freed before the next case starts.
            const double settled = WaitUntilMemorySettles();
            if (settled > 2)
                std::fprintf(stderr, "(%.1f s until the last case's queues were freed)\n", settled);
            const std::string path =
                std::to_string(clients) + (clients == 1 ? " thread" : " threads") + " in-process";
            std::printf("%-28s %-21s %12.0f %9.1f %7.3f %9.0f\n", c.name, path.c_str(),
                        served.messagesPerSecond, served.megabytesPerSecond, ratio(served.messagesPerSecond),
                        served.samplesPerSecond);
            std::fflush(stdout);
        }
    }
    if (only.empty() || only == "paced") PrintArmRows(server, cases[0], pacedPlain, seconds, trialCount);
    // Memory: four clients take scanner data for the whole memory run.
    {
        server.SetCase(cases[1].probeType, cases[1].points);
        std::vector<std::unique_ptr<BenchClient>> registered;
        for (int i = 0; i < 4; ++i) {
            registered.push_back(std::make_unique<BenchClient>(KELTCI_SCANNER_DATA));
            registered.back()->WaitRegistered();
        }
        const long before = ResidentKilobytes();
        std::this_thread::sleep_for(std::chrono::duration<double>(memorySeconds));
        std::printf("resident memory: %ld kB at the start, %ld kB with 4 clients, %ld kB after %.0f s\n",
                    startKb, before, ResidentKilobytes(), memorySeconds);
    }
    server.Stop();
    std::filesystem::remove_all(runtime);
    return 0;
}
