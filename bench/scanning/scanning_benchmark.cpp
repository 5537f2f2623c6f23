// Scanning as a user gets it: the simulated arm program holds the QZ3 scanner
// probe still with the capture button held, the server program's simulated camera
// (on a trigger generator of its own, as fast as the driver takes its frames) sees
// a sphere, and its stripes go through the driver, the scanner loop and the main
// thread to one and to four client processes. For stripes of 1,000 and 4,000
// points it reports the points a second each client received, the stripes missing
// at the clients (dropped anywhere on the way) and the ratio to plain Unix sockets
// carrying the same messages to as many reader processes in the same run. Where
// stripes are missing it adds the server's own drops from its log's statistics: at
// the client queues (a late client's lossy messages), the messages a client did not
// answer within their time-out (not sent again), and in the combination.
// Each row is measured five times (--trials), the server and the plain sockets in
// turn; it reports the medians of the slowest client's and the slowest reader's
// points a second, their ratio, the stripes and missing ones of all measurements,
// and every measurement behind them.
// Goal: every client at least 8,000,000 points a second, no stripe dropped in any
// measurement, ratio at least 0.5.
// While the stripes flow, the arm's positions (100 Hz) reach the same clients: a
// second line per row gives the latest client's p99 from the arm's event to the
// client in each measurement, beside the p99 lateness of a plain 100 Hz timer loop
// in another process of the same measurement, and the ratio of the worst p99 to the
// goal. Goal: every client's p99 within two arm periods plus 1 ms (21 ms).
//
//   scanning_benchmark [--window-ms N] [--warm-up-ms N] [--points N] [--clients N] [--trials N]
// (--points and --clients run that one row alone).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/armstream/stream_figures.h"
#include "bench/armstream/stream_processes.h"
#include "bench/scanning/stripe_clients.h"
#include "bench/support/median.h"

using namespace armstream;
using namespace scanbench;

namespace {

constexpr double kGoalPointsPerSecond = 8e6;
constexpr double kGoalRatio = 0.5;
constexpr double kStartMs = 30000;
constexpr uint32_t kArmRate = 100;
constexpr double kGoalPositionP99Ms = 2 * 1000.0 / kArmRate + 1;
// The scanner held at these joint angles sees the sphere 310 mm ahead.
constexpr const char* kHeldPose = "0.5,0.5,0.5,0.5,0.5,0.5,0.5";
constexpr const char* kSphere = "sphere:567.275,372.045,1016.169,100";
constexpr const char* kQZ3Probe = "7301";
constexpr const char* kCaptureButton = "2";
// The QZx scanner captures while its capture button is held.
constexpr const char* kCaptureWhileHeld =
    "\n[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\Scanning\\Orx.Qz]\n\"CaptureMode\"=dword:00000001\n";

struct sRun {
    std::vector<sClientFigures> server;
    std::vector<sClientFigures> plain;
    uint64_t queueDrops = 0;        // every client queue's, from the server's log
    uint64_t unanswered = 0;        // sent to a client that did not answer in time
    uint64_t combinationDrops = 0;  // the scanner's, from the server's log
    double timerLateP99Ms = 0;      // a plain timer loop at the arm's period, meanwhile
};

// The server's drops of one run from the lines it logged from `fromLine` on: each
// client's queue statistics when it left, and the last combination statistics.
void ReadServerDrops(const cStreamRoot& root, int fromLine, sRun& run)
{
    for (const uint64_t full : LogFieldValues(root.LogFile(), "QueueFull=", fromLine)) run.queueDrops += full;
    for (const uint64_t failed : LogFieldValues(root.LogFile(), "DeliveryProblems=", fromLine))
        run.unanswered += failed;
    const std::vector<uint64_t> dropped = LogFieldValues(root.LogFile(), "NbDroppedScanLines=", fromLine);
    run.combinationDrops = dropped.empty() ? 0 : dropped.back();
}

sRun RunScanning(const cStreamRoot& root, uint32_t points, uint32_t clients, double warmUpMs, double windowMs)
{
    sRun run;
    cSimArmProcess arm(kArmRate, {"--probe", kQZ3Probe, "--pose", kHeldPose, "--buttons", kCaptureButton});
    if (arm.Port() == 0) {
        std::fprintf(stderr, "the simulated arm did not start\n");
        return run;
    }
    const int logLines = CountLines(root.LogFile(), "");
    {
        cServerProcess server(root, arm.Port(),
                              {std::string("KELT_QZX_SURFACE=") + kSphere, "KELT_QZX_TRIGGER=free",
                               "KELT_QZX_LINE_POINTS=" + std::to_string(points)});
        if (!server.Started()) return run;
        cTimerLoopProcess timer(std::chrono::microseconds(1'000'000 / kArmRate));
        run.server = RunStripeClients(clients, warmUpMs, windowMs, kStartMs);
        std::vector<double> late;
        for (const cTimerLoopProcess::sWake& wake : timer.Wakes())
            late.push_back(static_cast<double>(wake.wokeNs - wake.dueNs) / 1e6);
        run.timerLateP99Ms = Percentile(std::move(late), 0.99);
    }
    ReadServerDrops(root, logLines, run);
    // The plain sockets carry messages of the stripes' size, each credited with the
    // points a stripe carried (the profile up-scales the camera's line).
    uint64_t bytes = 0;
    uint64_t stripePoints = 0;
    for (const sClientFigures& client : run.server) {
        bytes = std::max(bytes, client.messageBytes);
        if (client.stripes > 0) stripePoints = std::max(stripePoints, client.points / client.stripes);
    }
    if (bytes > 0 && stripePoints > 0)
        run.plain = RunPlainSockets(clients, bytes, static_cast<uint32_t>(stripePoints), windowMs);
    return run;
}

double Slowest(const std::vector<sClientFigures>& clients)
{
    if (clients.empty()) return 0;
    double slowest = clients.front().PointsPerSecond();
    for (const sClientFigures& client : clients)
        slowest = std::min(slowest, client.ok ? client.PointsPerSecond() : 0.0);
    return slowest;
}

// One measurement of a row: the server's slowest client and the plain sockets' slowest reader.
struct sTrial {
    double served = 0;
    double plain = 0;
    uint64_t stripes = 0;
    uint64_t missing = 0;
    uint64_t bytes = 0;
    bool everyClient = false;
    double positionP99Ms = 0;  // the latest client's
    double timerLateP99Ms = 0;
    std::string positions;  // every client's positions received, p50 and p99
    std::string each;       // every client's points a second
    std::string where;      // the server's drops, when stripes are missing
};

sTrial Measure(const cStreamRoot& root, uint32_t points, uint32_t clients, double warmUpMs, double windowMs)
{
    const sRun run = RunScanning(root, points, clients, warmUpMs, windowMs);
    sTrial trial;
    trial.served = Slowest(run.server);
    trial.plain = Slowest(run.plain);
    for (const sClientFigures& client : run.server) {
        trial.missing += client.missing;
        trial.stripes += client.stripes;
        trial.bytes = std::max(trial.bytes, client.messageBytes);
        if (!trial.each.empty()) trial.each += '/';
        trial.each += std::to_string(static_cast<long long>(client.PointsPerSecond()));
        trial.positionP99Ms = std::max(trial.positionP99Ms, client.ok ? client.positionP99Ms : 1e9);
        char one[64];
        std::snprintf(one, sizeof one, "%s%llu %.1f/%.1f", trial.positions.empty() ? "" : ", ",
                      static_cast<unsigned long long>(client.positions), client.positionP50Ms,
                      client.positionP99Ms);
        trial.positions += one;
    }
    trial.timerLateP99Ms = run.timerLateP99Ms;
    trial.everyClient =
        run.server.size() == clients && std::all_of(run.server.begin(), run.server.end(),
                                                    [](const sClientFigures& client) { return client.ok; });
    if (trial.missing > 0)
        trial.where = "; over its whole run the server dropped " + std::to_string(run.queueDrops) +
                      " at its client queues, " + std::to_string(run.unanswered) + " unanswered in time, " +
                      std::to_string(run.combinationDrops) + " in the combination";
    return trial;
}

}  // namespace

int main(int argc, char** argv)
{
    double windowMs = 3000;
    double warmUpMs = 1000;
    int trials = 5;
    std::vector<uint32_t> pointCounts{1000, 4000};
    std::vector<uint32_t> clientCounts{1, 4};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--window-ms") == 0) windowMs = std::strtod(argv[i + 1], nullptr);
        if (std::strcmp(argv[i], "--warm-up-ms") == 0) warmUpMs = std::strtod(argv[i + 1], nullptr);
        if (std::strcmp(argv[i], "--trials") == 0) trials = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--points") == 0)
            pointCounts = {static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10))};
        if (std::strcmp(argv[i], "--clients") == 0)
            clientCounts = {static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10))};
    }
    cStreamRoot root(kCaptureWhileHeld);
    std::printf("%7s %8s %11s %14s %9s %8s %16s %7s %5s\n", "points", "clients", "stripe B", "points/s each",
                "stripes", "missing", "plain points/s", "ratio", "met");
    for (const uint32_t points : pointCounts) {
        for (const uint32_t clients : clientCounts) {
            std::vector<sTrial> measured;
            for (int t = 0; t < trials; ++t)
                measured.push_back(Measure(root, points, clients, warmUpMs, windowMs));
            std::vector<double> served, plain;
            uint64_t missing = 0, stripes = 0, bytes = 0;
            bool everyClient = true;
            std::string each, where;
            for (const sTrial& trial : measured) {
                served.push_back(trial.served);
                plain.push_back(trial.plain);
                missing += trial.missing;
                stripes += trial.stripes;
                bytes = std::max(bytes, trial.bytes);
                everyClient = everyClient && trial.everyClient;
                char figures[64];
                std::snprintf(figures, sizeof figures, "%.2f M against %.2f M", trial.served / 1e6,
                              trial.plain / 1e6);
                if (!each.empty()) each += "; ";
                each.append(figures).append(" (each: ").append(trial.each).append(")");
                where += trial.where;
            }
            const double medianServed = benchsupport::Median(served);
            const double medianPlain = benchsupport::Median(plain);
            const double ratio = medianPlain > 0 ? medianServed / medianPlain : 0;
            // Every client of every measurement is held to the points a second.
            const bool met = everyClient && missing == 0 &&
                             *std::ranges::min_element(served) >= kGoalPointsPerSecond && ratio >= kGoalRatio;
            std::printf("%7u %8u %11llu %14.0f %9llu %8llu %16.0f %7.3f %5s   (%s%s)\n", points, clients,
                        static_cast<unsigned long long>(bytes), medianServed,
                        static_cast<unsigned long long>(stripes), static_cast<unsigned long long>(missing),
                        medianPlain, ratio, met ? "yes" : "no", each.c_str(), where.c_str());
            // Positions meanwhile: every measurement's latest client against the goal.
            double worst = 0;
            std::string positions;
            for (const sTrial& trial : measured) {
                worst = std::max(worst, trial.positionP99Ms);
                char one[96];
                std::snprintf(one, sizeof one, "%s%.1f ms, timer %.2f ms (received, p50/p99 ms: ",
                              positions.empty() ? "" : "; ", trial.positionP99Ms, trial.timerLateP99Ms);
                positions.append(one).append(trial.positions).append(")");
            }
            std::printf("%7s %8s positions p99 %.1f ms, goal %.0f ms, ratio %.2f, met %s   (%s)\n", "", "",
                        worst, kGoalPositionP99Ms, worst / kGoalPositionP99Ms,
                        worst <= kGoalPositionP99Ms ? "yes" : "no", positions.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
