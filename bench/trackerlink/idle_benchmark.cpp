// How often the tracker link's thread wakes while the tracker is silent, against a
// thread that reads a silent socket with a 10 ms receive time-out (the read
// slice), both on loopback in the same run.
// The link runs on the real clock against a simulated tracker server until its
// ready step; then, for the measured seconds, every receive and every wait it
// starts on its socket counts as one wake-up.
//
// Usage: tracker_idle_benchmark [--seconds N]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "foundation/settings/kelt_settings.h"
#include "platform/io/tcp_socket.h"
#include "sim/tracker/sim_tracker.h"
#include "sim/tracker/sim_tracker_server.h"
#include "trackerlink/mx_api.h"
#include "trackerlink/mx_names.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> g_wakeUps{0};

// A real socket that counts the receives and the readiness waits made on it.
class cCountingSocket : public platform::ITcpSocket {
public:
    cCountingSocket() : m_socket(platform::CreateTcpSocket()) {}
    uint32_t Create(int family) override { return m_socket->Create(family); }
    bool IsValid() const override { return m_socket->IsValid(); }
    uint32_t ConnectWithin(const platform::SocketAddress& to, uint32_t ms) override
    {
        return m_socket->ConnectWithin(to, ms);
    }
    uint32_t Connect(const platform::SocketAddress& to) override { return m_socket->Connect(to); }
    uint32_t SetReceiveTimeout(uint32_t ms) override { return m_socket->SetReceiveTimeout(ms); }
    uint32_t SetSendTimeout(uint32_t ms) override { return m_socket->SetSendTimeout(ms); }
    uint32_t SetNoDelay(bool on) override { return m_socket->SetNoDelay(on); }
    platform::SocketIo Send(std::span<const std::byte> data) override { return m_socket->Send(data); }
    platform::SocketIo Receive(std::span<std::byte> into) override
    {
        ++g_wakeUps;
        return m_socket->Receive(into);
    }
    uint32_t Shutdown() override { return m_socket->Shutdown(); }
    void Close() override { m_socket->Close(); }
    bool SignalWhenReadable(platform::Event& event) override
    {
        ++g_wakeUps;
        return m_socket->SignalWhenReadable(event);
    }

private:
    std::unique_ptr<platform::ITcpSocket> m_socket;
};

// Wake-ups a second of a thread that reads a silent loopback socket in 10 ms slices.
double ReadSliceWakeUps(double seconds)
{
    platform::TcpListener listener;
    if (listener.Listen(0) != 0) return 0;
    auto socket = platform::CreateTcpSocket();
    const auto address = platform::ResolveHost("127.0.0.1", listener.Port());
    if (!address || socket->Create(address->family) != 0 || socket->Connect(*address) != 0) return 0;
    const auto peer = listener.Accept(2000, -1);
    socket->SetReceiveTimeout(cMXAPI::kReadSliceMs);
    uint64_t reads = 0;
    std::byte byte{};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        socket->Receive(std::span(&byte, 1));
        ++reads;
    }
    return static_cast<double>(reads) / seconds;
}

// Wake-ups a second of the link's thread in its ready step.
double LinkWakeUps(double seconds)
{
    simtracker::cSimTracker tracker;
    simtracker::cSimTrackerServer server(tracker);
    if (!server.Start()) return 0;
    CKeltSettings settings;
    settings.m_LaserTracker.sIPAddress = "127.0.0.1";
    settings.m_LaserTracker.wIPPort = server.Port();
    cMXAPI link(sMXAPIOptions{.settings = settings,
                              .socketFactory = [] { return std::make_unique<cCountingSocket>(); }});
    if (link.Init() != 0) return 0;
    const auto ready = Clock::now() + std::chrono::seconds(30);
    while (link.GetStep() != MX_STEP_READY && Clock::now() < ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (link.GetStep() != MX_STEP_READY) return 0;
    const uint64_t before = g_wakeUps;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const uint64_t wakeUps = g_wakeUps - before;
    link.Close();
    server.Stop();
    return static_cast<double>(wakeUps) / seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 5;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    const double slices = ReadSliceWakeUps(seconds);
    const double link = LinkWakeUps(seconds);
    std::printf("%-44s %14s %8s\n", "case", "wake-ups/s", "ratio");
    std::printf("%-44s %14.1f\n", "silent socket read in 10 ms slices", slices);
    std::printf("%-44s %14.1f %8.3f\n", "tracker link in its ready step", link,
                slices > 0 ? link / slices : 0.0);
    return 0;
}
