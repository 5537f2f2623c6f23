// The server program's resident memory under registration churn, as a user runs it:
// the simulated arm program (100 Hz) and the server program each in a process of
// their own, the clients on threads of this process, each with its own window.
//  - the resident memory at the start, then with 50 idle clients that handle
//    their positions;
//  - then, those clients gone, 20 clients that register, handle their window's
//    messages a moment and unregister, over and over for 2 minutes: the highest
//    resident memory seen (once a second) and the one after the churn, each as a
//    ratio to the idle level (goal at most 1.5).
//
//   server_churn_benchmark [--churn-seconds N] [--churn-clients N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "api/messages/wire_records.h"
#include "bench/armstream/stream_processes.h"
#include "bench/support/resident_memory.h"
#include "tools/console_client.h"

using namespace armstream;
using benchsupport::ResidentKilobytes;
using namespace Halvik::KeltService::APIServer;

namespace {

constexpr uint32_t kArmRate = 100;
constexpr int kIdleClients = 50;
constexpr double kGoalRatio = 1.5;
constexpr uint32_t kFindServerMs = 30000;
// How long a churning client handles its window's messages while registered.
constexpr uint32_t kRegisteredMs = 20;

sClientRegistration ChurnRegistration()
{
    sClientRegistration registration{};
    registration.dwApiVersion = 0x04010000;
    registration.btCharset = 1;
    return registration;
}

// Clients on threads of their own: each registers, then handles its window's
// messages (or, churning, unregisters and registers again) until stopped.
class cClientCrowd {
public:
    cClientCrowd(int count, bool churn)
    {
        for (int i = 0; i < count; ++i) m_threads.emplace_back([this, churn] { RunClient(churn); });
    }
    ~cClientCrowd()
    {
        m_stop = true;
        for (std::thread& thread : m_threads) thread.join();
    }
    // Waits until every client registered once or failed; true when all registered.
    bool WaitRegistered(int count) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_registered + m_failed < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_registered == count;
    }
    long Registrations() const { return m_registrations; }

private:
    void RunClient(bool churn)
    {
        cConsoleClient client({[](std::span<const uint8_t>) {}, {}});
        const sClientRegistration registration = ChurnRegistration();
        int64_t answer = 0;
        if (!client.Create() || client.FindServer(kFindServerMs) == platform::kNoWindow ||
            !client.Register(&registration, 0, &answer) || answer == 0) {
            ++m_failed;
            return;
        }
        ++m_registered;
        const auto stopped = [this] { return m_stop.load(); };
        while (!m_stop) {
            client.PumpUntil(stopped, churn ? kRegisteredMs : 1000);
            if (!churn || m_stop) continue;
            client.Unregister(&answer);
            if (client.Register(&registration, 0, &answer) && answer != 0) ++m_registrations;
        }
        client.Unregister(&answer);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_registered{0};
    std::atomic<int> m_failed{0};
    std::atomic<long> m_registrations{0};
    std::vector<std::thread> m_threads;
};

double Ratio(long kb, long baseKb)
{
    return baseKb > 0 ? static_cast<double>(kb) / static_cast<double>(baseKb) : 0.0;
}

}  // namespace

int main(int argc, char** argv)
{
    double churnSeconds = 120;
    int churnClients = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--churn-seconds") == 0) churnSeconds = std::strtod(argv[i + 1], nullptr);
        if (std::strcmp(argv[i], "--churn-clients") == 0) churnClients = std::atoi(argv[i + 1]);
    }
    cStreamRoot root;
    cSimArmProcess arm(kArmRate);
    if (arm.Port() == 0) {
        std::fprintf(stderr, "the simulated arm did not start\n");
        return 1;
    }
    cServerProcess server(root, arm.Port());
    if (!server.Started()) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(3));  // past the server's start
    const long startKb = ResidentKilobytes(server.Pid());

    long idleKb = 0;
    {
        cClientCrowd idle(kIdleClients, false);
        if (!idle.WaitRegistered(kIdleClients)) std::fprintf(stderr, "not every idle client registered\n");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        idleKb = ResidentKilobytes(server.Pid());
    }
    long peakKb = 0;
    long registrations = 0;
    {
        cClientCrowd churn(churnClients, true);
        if (!churn.WaitRegistered(churnClients))
            std::fprintf(stderr, "not every churning client registered\n");
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(churnSeconds);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            peakKb = std::max(peakKb, ResidentKilobytes(server.Pid()));
        }
        registrations = churn.Registrations();
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long afterKb = ResidentKilobytes(server.Pid());
    std::printf("resident memory of the server: %ld kB at the start, %ld kB with %d idle clients\n", startKb,
                idleKb, kIdleClients);
    std::printf(
        "%d clients churning for %.0f s (%ld registrations): highest %ld kB (%.2f x idle), after %ld kB "
        "(%.2f x idle); goal at most %.1f x idle\n",
        churnClients, churnSeconds, registrations, peakKb, Ratio(peakKb, idleKb), afterKb,
        Ratio(afterKb, idleKb), kGoalRatio);
    return 0;
}
