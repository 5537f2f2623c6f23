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
// Goal: every client at least 8,000,000 points a second, no stripe dropped, ratio at
// least 0.5.
//
//   scanning_benchmark [--window-ms N] [--warm-up-ms N] [--points N] [--clients N]
// (--points and --clients run that one row alone).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/armstream/stream_processes.h"
#include "bench/scanning/stripe_clients.h"

using namespace armstream;
using namespace scanbench;

namespace {

constexpr double kGoalPointsPerSecond = 8e6;
constexpr double kGoalRatio = 0.5;
constexpr double kStartMs = 30000;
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
    cSimArmProcess arm(100, {"--probe", kQZ3Probe, "--pose", kHeldPose, "--buttons", kCaptureButton});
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
        run.server = RunStripeClients(clients, warmUpMs, windowMs, kStartMs);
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

}  // namespace

int main(int argc, char** argv)
{
    double windowMs = 3000;
    double warmUpMs = 1000;
    std::vector<uint32_t> pointCounts{1000, 4000};
    std::vector<uint32_t> clientCounts{1, 4};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--window-ms") == 0) windowMs = std::strtod(argv[i + 1], nullptr);
        if (std::strcmp(argv[i], "--warm-up-ms") == 0) warmUpMs = std::strtod(argv[i + 1], nullptr);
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
            const sRun run = RunScanning(root, points, clients, warmUpMs, windowMs);
            const double served = Slowest(run.server);
            const double plain = Slowest(run.plain);
            const double ratio = plain > 0 ? served / plain : 0;
            uint64_t missing = 0, stripes = 0, bytes = 0;
            std::string each;
            for (const sClientFigures& client : run.server) {
                missing += client.missing;
                stripes += client.stripes;
                bytes = std::max(bytes, client.messageBytes);
                each += (each.empty() ? "" : "/") +
                        std::to_string(static_cast<long long>(client.PointsPerSecond()));
            }
            const bool everyClient = run.server.size() == clients &&
                                     std::all_of(run.server.begin(), run.server.end(),
                                                 [](const sClientFigures& client) { return client.ok; });
            const bool met =
                everyClient && served >= kGoalPointsPerSecond && missing == 0 && ratio >= kGoalRatio;
            std::string where;
            if (missing > 0)
                where = "; over its whole run the server dropped " + std::to_string(run.queueDrops) +
                        " at its client queues, " + std::to_string(run.unanswered) + " unanswered in time, " +
                        std::to_string(run.combinationDrops) + " in the combination";
            std::printf("%7u %8u %11llu %14.0f %9llu %8llu %16.0f %7.3f %5s   (each: %s%s)\n", points,
                        clients, static_cast<unsigned long long>(bytes), served,
                        static_cast<unsigned long long>(stripes), static_cast<unsigned long long>(missing),
                        plain, ratio, met ? "yes" : "no", each.c_str(), where.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
