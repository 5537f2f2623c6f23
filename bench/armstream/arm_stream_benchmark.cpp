// The arm's stream as a user gets it: the simulated arm program, the server program
// and this client each in a process of their own, over loopback.
//  - Full rate: for each arm rate, the share of the arm's events the client
//    receives in a window that starts at the first position (the first second
//    after the connection included), the reconnections, and the latency from the
//    arm's event to the client (p50, p99; goal: p99 at most two arm periods plus
//    1 ms). The arm's stamps are whole milliseconds: the sets of one stamp count
//    from that millisecond at the arm's period, so a latency may err high (by less
//    than 1 ms and less than a period), never low; at 100 to 2,000 Hz not at all,
//    as the simulated arm's sets fall on its own ticks. The highest rate that meets
//    every goal stands beside the bare link's event-read rate (a motherboard in this
//    process reading the same arm program as fast as it can). Beside the latencies
//    stands the machine's own wake-up lateness over the same windows: the p99 of
//    how late a plain loop in another process, sleeping to a deadline every arm
//    period, wakes. Each position passes several such wakes (the arm program, the
//    server's loop and its sender, the client), so a machine that wakes late
//    shows in the latency's tail.
//  - Start-up: from the server's start to the first position at the client,
//    beside the system's own 1 s pause plus 1.5 times the bare link's connection and
//    first read.
//  - Pacing at 100 Hz: the intervals between the positions of a 100 Hz arm at the
//    client, beside a plain 100 Hz timer loop in another process of the same run.
//
// Each rate is run three times (--trials), a connection each; its row pools their
// events and latencies (one p99 over all three windows, one over their three first
// seconds) and adds each connection's own p99s. Start-up is the mean of every start;
// pacing is printed for each 100 Hz connection.
//
//   arm_stream_benchmark [--window-ms N] [--min-rate N] [--max-rate N] [--trials N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "arm/motherboard/motherboard.h"
#include "bench/armstream/stream_figures.h"
#include "bench/armstream/stream_processes.h"
#include "tools/console_client.h"

using namespace armstream;
using namespace Halvik::KeltService::APIServer;

namespace {

constexpr uint32_t kPacingRate = 100;
constexpr double kSystemPauseMs = 1000;

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct sRateRun {
    bool ok = false;
    sStreamFigures figures;
    int reconnects = 0;
    double startupMs = 0;
    // Where the start-up went: from the spawn to the service's first line, its
    // start (the system's 1 s pause included), the API server and the main loop up
    // to its first cycle, the arm's connection, and on to the first position.
    double loadMs = 0, serviceMs = 0, loopMs = 0, linkMs = 0, firstMs = 0;
    sIntervalFigures intervals;       // of the positions after the first second
    sIntervalFigures timerIntervals;  // of the plain timer loop, same time
    std::vector<double> timerLateMs;  // the timer loop's lateness in the window
};

// One run of the server against the arm program at `rate`, with this process as its
// client for `windowMs` after the first position, beside a timer loop at the arm's
// period.
sRateRun RunRate(const cStreamRoot& root, uint32_t rate, double windowMs)
{
    sRateRun run;
    cSimArmProcess arm(rate);
    if (arm.Port() == 0) {
        std::fprintf(stderr, "the simulated arm did not start\n");
        return run;
    }
    const int connectsBefore = CountLines(root.LogFile(), "Connected to arm successfully");
    std::vector<sReceived> positions;
    positions.reserve(static_cast<std::size_t>((windowMs / 1000 + 2) * rate));
    std::vector<cTimerLoopProcess::sWake> wakes;
    {
        // The timer loop runs from before the start: nothing is started or read
        // while the first positions come, so the client takes them as they come.
        cTimerLoopProcess timer(std::chrono::microseconds(1'000'000 / rate));
        const double spawned = NowMs();
        const double spawnedWall = WallClockMs();
        cServerProcess server(root, arm.Port());
        cConsoleClient client({[&](std::span<const uint8_t> message) {
                                   sChunkHeader header;
                                   sPositionDigest digest;
                                   if (message.size() < sizeof header + sizeof digest) return;
                                   std::memcpy(&header, message.data(), sizeof header);
                                   if (header.nType != KELTCI_POSITION) return;
                                   std::memcpy(&digest, message.data() + sizeof header, sizeof digest);
                                   positions.push_back({NowMs(), digest.dwTimeStamp & 0xFFFFFF});
                               },
                               {}});
        sClientRegistration registration{};
        registration.dwApiVersion = 0x04010000;
        registration.btCharset = 1;
        int64_t answer = 0;
        // The server's window is looked for every 5 ms: its announcement comes only once
        // a second, and a late registration is no part of the server's start.
        const auto found = [&] {
            while (NowMs() - spawned < 30000)
                if (client.FindServer(5) != platform::kNoWindow) return true;
            return false;
        };
        if (!server.Started() || !client.Create() || !found() ||
            !client.Register(&registration, 0, &answer) || answer == 0) {
            std::fprintf(stderr, "the client did not register\n");
            return run;
        }
        if (!client.PumpUntil([&] { return !positions.empty(); }, 30000)) {
            std::fprintf(stderr, "no position came\n");
            return run;
        }
        const double end = positions.front().receivedMs + windowMs + 500;
        client.PumpUntil([&] { return NowMs() >= end; }, static_cast<uint32_t>(windowMs) + 1000);
        client.Unregister(&answer);
        wakes = timer.Wakes();
        run.startupMs = positions.front().receivedMs - spawned;
        const auto at = [&](const char* line) { return LastLogLineMs(root.LogFile(), line) - spawnedWall; };
        const double starting = at("is starting ..."), started = at("*** Service started");
        const double running = at("cMainThread::Run ..."), connected = at("Connected to arm successfully");
        run.loadMs = starting;
        run.serviceMs = started - starting;
        run.loopMs = running - started;
        run.linkMs = connected - running;
        run.firstMs = run.startupMs - connected;
    }
    run.figures = StreamFigures(positions, rate, windowMs);
    run.reconnects = CountLines(root.LogFile(), "Connected to arm successfully") - connectsBefore - 1;
    // Intervals in the steady stream: from one second after the first position.
    const double steady = positions.front().receivedMs + 1000;
    const double last = positions.front().receivedMs + windowMs;
    std::vector<double> received;
    for (const sReceived& position : positions)
        if (position.receivedMs >= steady && position.receivedMs < last)
            received.push_back(position.receivedMs);
    run.intervals = IntervalFigures(received);
    std::vector<double> ticks;
    for (const cTimerLoopProcess::sWake& wake : wakes) {
        const double due = static_cast<double>(wake.dueNs) / 1e6,
                     woke = static_cast<double>(wake.wokeNs) / 1e6;
        if (due >= positions.front().receivedMs && due < last) run.timerLateMs.push_back(woke - due);
        if (woke >= steady && woke < last) ticks.push_back(woke);
    }
    run.timerIntervals = IntervalFigures(ticks);
    run.ok = true;
    return run;
}

struct sBareLink {
    double connectAndFirstReadMs = 0;
    double eventsPerSecond = 0;
};

// A motherboard in this process against the arm program: the connection and the
// first position read, then reading events as fast as it can for a second.
sBareLink MeasureBareLink()
{
    sBareLink bare;
    cSimArmProcess arm(200000);
    if (arm.Port() == 0) return bare;
    sOrxMotherboardOptions options;
    options.tcpPorts.wPort23 = arm.Port();
    COrxMotherboard board(std::move(options));
    const double start = NowMs();
    if (!board.OpenWiredTCP("127.0.0.1") || !board.Initialize()) return bare;
    bool position = false, powerOff = false;
    while (!position && NowMs() - start < 10000) {
        if (!board.GetEvents()) return bare;
        board.DequeueEvents(position, powerOff);
    }
    bare.connectAndFirstReadMs = NowMs() - start;
    board.ClearEventsQueue(false);
    uint64_t events = 0;
    const double from = NowMs();
    while (NowMs() - from < 1000) {
        board.GetEvents();
        while (board.GetNumberOfQueuedEvents(false) > 0) {
            if (!board.DequeueEvents(position, powerOff)) break;
            events += position ? 1 : 0;
        }
    }
    bare.eventsPerSecond = static_cast<double>(events) / ((NowMs() - from) / 1000);
    board.Close();
    return bare;
}

// The runs of one rate taken together: every run's events and latencies pooled.
struct sRateRuns {
    bool ok = true;
    int reconnects = 0;
    sStreamFigures figures;
    double timerLateP99Ms = 0;
};

sRateRuns PoolRuns(const std::vector<sRateRun>& runs, uint32_t rate, double windowMs)
{
    sRateRuns pooled;
    std::vector<sStreamFigures> windows;
    std::vector<double> timerLate;
    for (const sRateRun& run : runs) {
        pooled.ok = pooled.ok && run.ok;
        pooled.reconnects += run.reconnects;
        windows.push_back(run.figures);
        timerLate.insert(timerLate.end(), run.timerLateMs.begin(), run.timerLateMs.end());
    }
    pooled.figures = PooledFigures(windows, rate, windowMs);
    pooled.timerLateP99Ms = Percentile(std::move(timerLate), 0.99);
    return pooled;
}

bool MeetsGoals(const sRateRuns& runs, uint32_t rate)
{
    const double budget = 2 * 1000.0 / rate + 1;
    return runs.ok && runs.figures.fraction >= 0.99 && runs.reconnects == 0 &&
           runs.figures.latencyP99Ms <= budget && runs.figures.firstSecondP99Ms <= budget;
}

}  // namespace

int main(int argc, char** argv)
{
    double windowMs = 5000;
    uint32_t minRate = 100;
    uint32_t maxRate = 64000;
    int trials = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--window-ms") == 0) windowMs = std::strtod(argv[i + 1], nullptr);
        if (std::strcmp(argv[i], "--min-rate") == 0)
            minRate = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        if (std::strcmp(argv[i], "--max-rate") == 0)
            maxRate = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        if (std::strcmp(argv[i], "--trials") == 0) trials = std::max(1, std::atoi(argv[i + 1]));
    }
    cStreamRoot root;
    const sBareLink bare = MeasureBareLink();
    std::printf("bare link: connection and first read %.0f ms, %.0f events read a second\n",
                bare.connectAndFirstReadMs, bare.eventsPerSecond);

    std::printf("\n%7s %9s %11s %8s %8s %10s %8s %10s %9s %9s %5s\n", "rate/s", "received", "reconnects",
                "p50 ms", "p99 ms", "1st s p99", "goal ms", "timer p99", "backlog", "drain ms", "met");
    uint32_t sustained = 0;
    std::vector<sRateRun> paced;
    std::vector<double> startups;
    std::vector<sRateRun> all;
    for (uint32_t rate = minRate; rate <= maxRate; rate = rate < 500 ? 500 : rate * 2) {
        std::vector<sRateRun> runs;
        for (int t = 0; t < trials; ++t) runs.push_back(RunRate(root, rate, windowMs));
        for (const sRateRun& run : runs) {
            if (rate == kPacingRate) paced.push_back(run);
            if (run.ok) startups.push_back(run.startupMs);
            all.push_back(run);
        }
        const sRateRuns pooled = PoolRuns(runs, rate, windowMs);
        const bool met = MeetsGoals(pooled, rate);
        std::string each;
        for (const sRateRun& run : runs) {
            char one[64];
            std::snprintf(one, sizeof one, "%.2f/%.2f/%.2f", run.figures.latencyP99Ms,
                          run.figures.firstSecondP99Ms, Percentile(run.timerLateMs, 0.99));
            each.append(each.empty() ? "  (each connection's p99/1st s p99/timer p99: " : ", ").append(one);
        }
        if (!each.empty()) each += ")";
        std::printf("%7u %9.4f %11d %8.2f %8.2f %10.2f %8.2f %10.2f %9u %9.2f %5s%s\n", rate,
                    pooled.figures.fraction, pooled.reconnects, pooled.figures.latencyP50Ms,
                    pooled.figures.latencyP99Ms, pooled.figures.firstSecondP99Ms, 2 * 1000.0 / rate + 1,
                    pooled.timerLateP99Ms, pooled.figures.before, pooled.figures.backlogMs,
                    met ? "yes" : "no", each.c_str());
        std::fflush(stdout);
        if (met) sustained = rate;
        if (!met && rate >= 2000) break;
    }
    std::printf("\nhighest rate sustained: %u events/s; bare link %.0f events/s; ratio %.3f\n", sustained,
                bare.eventsPerSecond, bare.eventsPerSecond > 0 ? sustained / bare.eventsPerSecond : 0.0);

    double startup = 0;
    for (double ms : startups) startup += ms;
    if (!startups.empty()) startup /= static_cast<double>(startups.size());
    const double allowed = kSystemPauseMs + 1.5 * bare.connectAndFirstReadMs;
    std::printf(
        "start to first position: %.0f ms (mean of %zu starts); goal %.0f ms (1000 + 1.5 x %.0f); ratio "
        "%.2f\n",
        startup, startups.size(), allowed, bare.connectAndFirstReadMs, allowed > 0 ? startup / allowed : 0.0);

    // The first start is on a fresh root (it writes the default settings and
    // databases); the later ones start on the root the first one prepared.
    for (const sRateRun& run : all)
        if (run.ok)
            std::printf(
                "  start %.0f ms: spawn to first log line %.0f, service start %.0f (1,000 of it the pause), "
                "API server and main loop %.0f, arm connection %.0f, first position %.0f\n",
                run.startupMs, run.loadMs, run.serviceMs, run.loopMs, run.linkMs, run.firstMs);

    for (const sRateRun& run : paced)
        std::printf(
            "pacing at %u Hz: positions interval mean %.2f ms, deviation %.2f ms, worst %.2f ms; "
            "timer loop mean %.2f ms, deviation %.2f ms, worst %.2f ms; deviation ratio %.2f\n",
            kPacingRate, run.intervals.meanMs, run.intervals.deviationMs, run.intervals.worstMs,
            run.timerIntervals.meanMs, run.timerIntervals.deviationMs, run.timerIntervals.worstMs,
            run.timerIntervals.deviationMs > 0 ? run.intervals.deviationMs / run.timerIntervals.deviationMs
                                               : 0.0);
    return 0;
}
