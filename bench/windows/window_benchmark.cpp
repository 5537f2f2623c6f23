// How fast the window layer carries messages between two processes, against a
// plain Unix socket pair between two processes:
//  - sent WM_COPYDATA of 60, 332 and 65,536 bytes (each answered before the next)
//    against a plain round trip of the same bytes with a 16-byte answer;
//  - posted messages (a registered message, a 40-byte frame: the layer refuses
//    posted WM_COPYDATA) against plain one-way writes of 40 bytes.
// Each layer case runs over kept connections (the server's path to the client
// library's windows) and again with one connection per message (its path to a
// window that serves one connection at a time). Prints messages per second, the
// median and 99th percentile of each round trip, and the ratio of each layer
// figure to its plain one, measured in the same run.
//
// Usage: window_benchmark [--seconds N]
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/exact_io.h"
#include "platform/win32_error.h"
#include "platform/windows/registered_messages.h"
#include "platform/windows/windows.h"

namespace {

using benchsupport::ReadExactly;
using benchsupport::WriteExactly;

using Clock = std::chrono::steady_clock;
namespace wm = platform;

constexpr std::size_t kAckSize = 16;
constexpr std::size_t kFrameSize = 40;
constexpr uint32_t kSendTimeoutMs = 5000;
const std::size_t kSizes[] = {60, 332, 65536};

struct sFigures {
    double perSecond = 0;
    double medianUs = 0;
    double p99Us = 0;
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Rate, median and 99th percentile of round trips that took `latencies` (µs).
sFigures Summarise(std::vector<double>& latencies, double elapsed)
{
    sFigures figures;
    if (latencies.empty() || elapsed <= 0) return figures;
    std::sort(latencies.begin(), latencies.end());
    figures.perSecond = static_cast<double>(latencies.size()) / elapsed;
    figures.medianUs = latencies[latencies.size() / 2];
    figures.p99Us = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    return figures;
}

// Runs `one` (a round trip) for `seconds` and times each call.
template <typename F>
sFigures TimeRoundTrips(double seconds, F one)
{
    for (int i = 0; i < 200; ++i)
        if (!one()) return {};
    std::vector<double> latencies;
    latencies.reserve(1 << 20);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    for (auto now = start; now < end;) {
        if (!one()) return {};
        const auto after = Clock::now();
        latencies.push_back(Seconds(after - now) * 1e6);
        now = after;
    }
    return Summarise(latencies, Seconds(Clock::now() - start));
}

// A child process at the other end of a socket pair: it answers every message of
// `size` bytes with kAckSize bytes, until the socket closes.
pid_t StartEchoChild(int fd, int otherFd, std::size_t size)
{
    std::vector<uint8_t> buffer(size);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    ::close(otherFd);
    const uint8_t ack[kAckSize] = {};
    while (ReadExactly(fd, buffer.data(), buffer.size()))
        if (!WriteExactly(fd, ack, sizeof ack)) break;
    _exit(0);
}

sFigures PlainRoundTrip(std::size_t size, double seconds)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return {};
    const pid_t child = StartEchoChild(fds[1], fds[0], size);
    ::close(fds[1]);
    std::vector<uint8_t> message(size, 0x5A);
    uint8_t ack[kAckSize];
    const sFigures figures = TimeRoundTrips(seconds, [&] {
        return WriteExactly(fds[0], message.data(), message.size()) && ReadExactly(fds[0], ack, sizeof ack);
    });
    ::close(fds[0]);
    waitpid(child, nullptr, 0);
    return figures;
}

// One-way writes of a frame's size; the child reads until the socket closes and
// then tells how many bytes it got. The rate counts until that answer.
double PlainOneWay(double seconds)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    std::vector<uint8_t> buffer(64 * 1024);
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        uint64_t total = 0;
        for (ssize_t got; (got = ::read(fds[1], buffer.data(), buffer.size())) > 0;)
            total += static_cast<uint64_t>(got);
        WriteExactly(fds[1], reinterpret_cast<const uint8_t*>(&total), sizeof total);
        _exit(0);
    }
    ::close(fds[1]);
    const uint8_t frame[kFrameSize] = {};
    uint64_t count = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (!WriteExactly(fds[0], frame, sizeof frame)) break;
        ++count;
    }
    ::shutdown(fds[0], SHUT_WR);
    uint64_t total = 0;
    ReadExactly(fds[0], reinterpret_cast<uint8_t*>(&total), sizeof total);
    const double elapsed = Seconds(Clock::now() - start);
    ::close(fds[0]);
    waitpid(child, nullptr, 0);
    return total == count * kFrameSize ? static_cast<double>(count) / elapsed : 0;
}

// The messages between the benchmark and its window process.
struct sBenchMessages {
    wm::UINT posted = wm::RegisterWindowMessage("KELT_BENCH_POSTED");
    wm::UINT count = wm::RegisterWindowMessage("KELT_BENCH_COUNT");
    wm::UINT quit = wm::RegisterWindowMessage("KELT_BENCH_QUIT");
};

// The window process: one window that answers WM_COPYDATA with its size, counts
// the posted messages and tells the count. It runs before the benchmark process
// starts any thread of the window layer.
pid_t StartWindowChild(int& readFd)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        ::close(pipeFds[1]);
        readFd = pipeFds[0];
        return pid;
    }
    ::close(pipeFds[0]);
    const sBenchMessages messages;
    int64_t posted = 0;
    const wm::HWND hwnd = wm::CreateWindow(
        "kelt-bench-receiver", [&](wm::HWND, wm::UINT message, wm::WPARAM, wm::LPARAM lParam) {
            if (message == wm::WM_COPYDATA)
                return static_cast<wm::LRESULT>(reinterpret_cast<const wm::CopyDataStruct*>(lParam)->cbData);
            if (message == messages.posted) return static_cast<wm::LRESULT>(++posted);
            if (message == messages.count) return static_cast<wm::LRESULT>(posted);
            if (message == messages.quit) wm::PostQuitMessage(0);
            return wm::LRESULT{0};
        });
    WriteExactly(pipeFds[1], reinterpret_cast<const uint8_t*>(&hwnd), sizeof hwnd);
    ::close(pipeFds[1]);
    wm::MSG msg;
    while (wm::GetMessage(msg)) wm::DispatchMessage(msg);
    _exit(0);
}

sFigures LayerSent(wm::HWND target, std::size_t size, double seconds)
{
    std::vector<uint8_t> bytes(size, 0x5A);
    const wm::CopyDataStruct copyData{1, static_cast<uint32_t>(size), bytes.data()};
    return TimeRoundTrips(seconds, [&] {
        wm::LRESULT result = 0;
        return wm::SendMessageTimeout(target, wm::WM_COPYDATA, 0, reinterpret_cast<wm::LPARAM>(&copyData),
                                      wm::SMTO_NORMAL, kSendTimeoutMs, &result) &&
               result == static_cast<wm::LRESULT>(size);
    });
}

// Posts for `seconds`, then asks until the window counted every message; the rate
// counts until then. With a connection per message the question waits behind every
// post still queued on the window's socket, which on a loaded machine may take more
// than one question's time-out: a question that times out is asked again.
double LayerPosted(wm::HWND target, const sBenchMessages& messages, double seconds)
{
    wm::LRESULT before = 0;
    if (!wm::SendMessageTimeout(target, messages.count, 0, 0, wm::SMTO_NORMAL, kSendTimeoutMs, &before))
        return 0;
    int64_t count = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (!wm::PostMessage(target, messages.posted, 0, 0)) break;
        ++count;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (wm::LRESULT seen = 0; Clock::now() < deadline;) {
        if (!wm::SendMessageTimeout(target, messages.count, 0, 0, wm::SMTO_NORMAL, kSendTimeoutMs, &seen)) {
            if (platform::GetLastError() == platform::kErrorTimeout) continue;
            std::fprintf(stderr, "The window does not tell its count: error %u\n", platform::GetLastError());
            return 0;
        }
        if (seen - before >= count) return static_cast<double>(count) / Seconds(Clock::now() - start);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 2;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    // A runtime folder of this run for the windows.
    const auto runtime =
        std::filesystem::temp_directory_path() / ("kelt-wndbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("KELT_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("KELT_ROOT", (runtime / "root").c_str(), 1);

    int hwndFd = -1;
    const pid_t windowChild = StartWindowChild(hwndFd);
    wm::HWND target = wm::kNoWindow;
    if (windowChild < 0 || !ReadExactly(hwndFd, reinterpret_cast<uint8_t*>(&target), sizeof target) ||
        target == wm::kNoWindow) {
        std::fprintf(stderr, "The window process does not start\n");
        return 1;
    }
    ::close(hwndFd);
    // The sender needs a window of its own: the receiver checks it.
    const wm::HWND own = wm::CreateWindow("kelt-bench-sender", wm::DefWindowProc);
    const sBenchMessages messages;

    std::printf("%-44s %12s %10s %10s %8s\n", "case", "messages/s", "median us", "p99 us", "ratio");
    // As the server sends to its clients: kept connections to a window that serves
    // several connections at once (every window of the client library), then one
    // connection per message, as to a window that serves one at a time.
    for (const wm::KeepConnections keep : {wm::KeepConnections::WhereServed, wm::KeepConnections::Never}) {
        wm::SetKeepConnections(keep);
        const std::string path = keep == wm::KeepConnections::Never ? " (per message)" : " (kept)";
        for (const std::size_t size : kSizes) {
            const sFigures plain = PlainRoundTrip(size, seconds);
            const sFigures sent = LayerSent(target, size, seconds);
            const std::string plainName = "socketpair round trip " + std::to_string(size) + " B";
            const std::string sentName = "sent WM_COPYDATA " + std::to_string(size) + " B" + path;
            std::printf("%-44s %12.0f %10.1f %10.1f %8s\n", plainName.c_str(), plain.perSecond,
                        plain.medianUs, plain.p99Us, "");
            std::printf("%-44s %12.0f %10.1f %10.1f %8.3f\n", sentName.c_str(), sent.perSecond, sent.medianUs,
                        sent.p99Us, plain.perSecond > 0 ? sent.perSecond / plain.perSecond : 0.0);
        }
        const double oneWay = PlainOneWay(seconds);
        const double posted = LayerPosted(target, messages, seconds);
        const std::string postedName = "posted message (40 B frame)" + path;
        std::printf("%-44s %12.0f\n", "socketpair one-way write 40 B", oneWay);
        std::printf("%-44s %12.0f %10s %10s %8.3f\n", postedName.c_str(), posted, "", "",
                    oneWay > 0 ? posted / oneWay : 0.0);
        std::fflush(stdout);
    }
    wm::SetKeepConnections(wm::KeepConnections::Always);

    wm::PostMessage(target, messages.quit, 0, 0);
    waitpid(windowChild, nullptr, 0);
    wm::DestroyWindow(own);
    std::filesystem::remove_all(runtime);
    return 0;
}
