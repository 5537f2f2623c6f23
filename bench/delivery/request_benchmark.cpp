// The server's request path, from a client in another process, and what an idle
// server costs (a server with no arm, in a process of its own):
//  - a registration: from the registration frame to its result chunk (then the
//    client unregisters and registers again);
//  - a queued request (2040) of a registered client: from the frame to its result
//    chunk;
//  - the processor time of an idle server with 50 registered
//    clients, as a share of one core;
//  - the server's resident memory at the start, with 50 idle clients, and after
//    registration churn (8 clients registering and unregistering).
// Prints the median and 99th percentile of each path, the share of a core and the
// memory figures.
//
// Usage: request_benchmark [--count N] [--idle-seconds N] [--churn-seconds N]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/delivery/bench_server.h"
#include "bench/support/resident_memory.h"
#include "platform/win32_error.h"
#include "tools/console_client.h"

namespace {

using benchsupport::ResidentKilobytes;
using namespace Halvik::KeltService::APIServer;
using Clock = std::chrono::steady_clock;

constexpr int32_t kQueuedRequest = 2040;
constexpr int kIdleClients = 50;
constexpr int kChurnClients = 8;

struct sLatency {
    double medianUs = 0;
    double p99Us = 0;
};

sLatency Summarise(std::vector<double> latencies)
{
    if (latencies.empty()) return {};
    std::sort(latencies.begin(), latencies.end());
    return {latencies[latencies.size() / 2],
            latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)]};
}

sClientRegistration Registration()
{
    sClientRegistration registration{};
    registration.dwApiVersion = kApiVersion41;
    registration.btCharset = 1;
    return registration;
}

// A client that notes the result chunks it receives.
class TimedClient {
public:
    TimedClient()
        : m_Client({[this](std::span<const uint8_t> message) {
                        sChunkHeader header{};
                        if (message.size() < sizeof header) return;
                        std::memcpy(&header, message.data(), sizeof header);
                        if (header.nType == KELTCI_RESULT && header.nRequestId == m_Awaited)
                            m_bArrived = true;
                    },
                    {}})
    {
    }
    bool Start() { return m_Client.Create() && m_Client.FindServer(20000) != 0; }

    // Sends the request and waits for its result chunk; the time in µs, or -1.
    double Timed(int32_t requestId)
    {
        m_Awaited = requestId;
        m_bArrived = false;
        const auto start = Clock::now();
        const sClientRegistration registration = Registration();
        const bool sent = requestId == KELTCI_REGISTER ? m_Client.Register(&registration, 0)
                                                       : m_Client.Send(requestId, {}, 0, {});
        if (!sent) {
            std::fprintf(stderr, "request %d: send failed with %u\n", requestId, platform::GetLastError());
            return -1;
        }
        if (!m_Client.PumpUntil([&] { return m_bArrived; }, 5000)) {
            std::fprintf(stderr, "request %d: no result chunk within 5 s\n", requestId);
            return -1;
        }
        return std::chrono::duration<double>(Clock::now() - start).count() * 1e6;
    }
    bool Register()
    {
        const sClientRegistration registration = Registration();
        int64_t answer = 0;
        return m_Client.Register(&registration, 0, &answer) && answer != 0;
    }
    bool Unregister() { return m_Client.Unregister(); }
    void PumpUntil(const std::function<bool()>& done) { m_Client.PumpUntil(done, 0xFFFFFFF0); }

private:
    cConsoleClient m_Client;
    int32_t m_Awaited = -1;
    bool m_bArrived = false;
};

// A server in a process of its own (this program again, with --serve), until the
// pipe closes. It has no arm: requests are answered at once (2040 with "not
// connected"), and nothing but its clients keeps it busy.
pid_t StartServer(int& stopFd)
{
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        ::close(fds[0]);
        stopFd = fds[1];
        return pid;
    }
    ::close(fds[1]);
    ::dup2(fds[0], STDIN_FILENO);
    execl("/proc/self/exe", "request_benchmark", "--serve", nullptr);
    _exit(127);
}

// The server process: serves until its input closes.
int Serve()
{
    benchsupport::BenchServer server;
    server.RemoveArm();
    if (!server.Start()) return 1;
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    server.Stop();
    return 0;
}

void StopServer(pid_t server, int stopFd)
{
    ::close(stopFd);
    waitpid(server, nullptr, 0);
}

// Processor time (user and system) of the process, in seconds.
double ProcessorSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    const char* p = stat.c_str() + close + 2;
    unsigned long long utime = 0, stime = 0;
    std::sscanf(p, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime);
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Clients on threads of their own: each registers, then keeps handling its
// window's messages (or, churning, unregisters and registers again) until stopped.
class ClientCrowd {
public:
    ClientCrowd(int count, bool churn)
    {
        for (int i = 0; i < count; ++i)
            m_Threads.emplace_back([this, churn] {
                TimedClient client;
                if (!client.Start() || !client.Register()) {
                    ++m_Failed;
                    return;
                }
                ++m_Registered;
                if (!churn) {
                    client.PumpUntil([this] { return m_Stop.load(); });
                } else {
                    while (!m_Stop) {
                        client.Unregister();
                        if (client.Register()) ++m_Registrations;
                    }
                }
                client.Unregister();
            });
    }
    ~ClientCrowd()
    {
        m_Stop = true;
        for (auto& thread : m_Threads) thread.join();
    }
    bool WaitRegistered(int count)
    {
        for (int i = 0; i < 600 && m_Registered + m_Failed < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return m_Registered == count;
    }
    long Registrations() const { return m_Registrations; }

private:
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Registered{0};
    std::atomic<int> m_Failed{0};
    std::atomic<long> m_Registrations{0};
    std::vector<std::thread> m_Threads;
};

}  // namespace

int main(int argc, char** argv)
{
    int count = 300;
    double idleSeconds = 10;
    double churnSeconds = 20;
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) return Serve();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--count") == 0) count = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--idle-seconds") == 0) idleSeconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--churn-seconds") == 0) churnSeconds = std::atof(argv[i + 1]);
    }
    const auto runtime =
        std::filesystem::temp_directory_path() / ("kelt-requests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("KELT_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("KELT_ROOT", (runtime / "root").c_str(), 1);

    // The request paths.
    std::vector<double> registrations, requests;
    {
        int stopFd = -1;
        const pid_t server = StartServer(stopFd);
        TimedClient client;
        if (server < 0 || !client.Start()) {
            std::fprintf(stderr, "The server does not start\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));  // past the server's start
        for (int i = 0; i < count; ++i) {
            const double took = client.Timed(KELTCI_REGISTER);
            if (took < 0 || !client.Unregister()) break;
            registrations.push_back(took);
        }
        if (client.Register())
            for (int i = 0; i < count * 3; ++i) {
                const double took = client.Timed(kQueuedRequest);
                if (took < 0) break;
                requests.push_back(took);
            }
        client.Unregister();
        StopServer(server, stopFd);
    }
    const sLatency registration = Summarise(registrations);
    const sLatency request = Summarise(requests);
    std::printf("%-40s %8s %12s %10s\n", "path", "count", "median us", "p99 us");
    std::printf("%-40s %8zu %12.1f %10.1f\n", "registration -> result chunk", registrations.size(),
                registration.medianUs, registration.p99Us);
    std::printf("%-40s %8zu %12.1f %10.1f\n", "queued request -> result chunk", requests.size(),
                request.medianUs, request.p99Us);

    // What an idle server costs (a fresh one).
    int stopFd = -1;
    const pid_t server = StartServer(stopFd);
    if (server < 0) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past the server's start
    const long startKb = ResidentKilobytes(server);
    long idleKb = 0;
    {
        ClientCrowd idle(kIdleClients, false);
        if (!idle.WaitRegistered(kIdleClients)) std::fprintf(stderr, "Not every idle client registered\n");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double before = ProcessorSeconds(server);
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        const double used = ProcessorSeconds(server) - before;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        idleKb = ResidentKilobytes(server);
        std::printf("idle server, %d clients: %.2f %% of a core (goal under 1 %%)\n", kIdleClients,
                    100.0 * used / elapsed);
    }
    long registrationsDone = 0;
    {
        ClientCrowd churn(kChurnClients, true);
        churn.WaitRegistered(kChurnClients);
        std::this_thread::sleep_for(std::chrono::duration<double>(churnSeconds));
        registrationsDone = churn.Registrations();
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long churnKb = ResidentKilobytes(server);
    std::printf(
        "resident memory: %ld kB at the start, %ld kB with %d idle clients, %ld kB after %ld "
        "registrations of %d clients: %.2f times the start (goal at most 2)\n",
        startKb, idleKb, kIdleClients, churnKb, registrationsDone, kChurnClients,
        startKb > 0 ? static_cast<double>(churnKb) / static_cast<double>(startKb) : 0.0);
    StopServer(server, stopFd);
    std::filesystem::remove_all(runtime);
    return 0;
}
