// kelt-sim-tracker: a simulated tracker server on loopback TCP, for the demo and
// for trying the server by hand. Prints the port it listens on, then runs until
// it is interrupted.
//
//   kelt-sim-tracker [--port PORT] [--measure-every MS] [--cold]
//                    [--stream TYPE [--rate HZ]] [--probe reflector|wand|mast] [--tip ID]
//                    [--drop-after MS [--down MS]]
// --measure-every sends a measurement of the current measurement mode every MS
// milliseconds while a measurement is started; --cold starts with a tracker that
// needs its initialisation; --stream sends data packets of TYPE (2, 3, 4, 5, 7 or
// 11) HZ times a second (default 100) once the tracker is configured, measured or
// not; --probe mounts a reflector (the default), a hand-held wand or a 6DoF mast,
// --tip the tip adapter with that id (0: none); --drop-after leaves MS after the
// first connection: every connection is cut and nothing listens for --down MS
// (default 4000), then the server listens on the same port again ("down" and
// "up" lines on the standard output).

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "sim/tracker/sim_tracker.h"
#include "sim/tracker/sim_tracker_server.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: kelt-sim-tracker [--port PORT] [--measure-every MS] [--cold] [--stream TYPE "
                 "[--rate HZ]] [--probe reflector|wand|mast] [--tip ID] [--drop-after MS [--down MS]]\n");
    return 2;
}

// A reflector is reported by the measurement status info; a probe by its kind.
bool MountProbe(const std::string& kind, simtracker::sSimTrackerConfig& config)
{
    if (kind == "reflector") {
        config.measurementStatusInfo = 0x800;
        return true;
    }
    config.measurementStatusInfo = 0x80;
    if (kind == "wand") {
        config.probeInfo[3] = 2;
        return true;
    }
    if (kind == "mast") {
        config.probeInfo[3] = 4;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    uint16_t port = 0;
    unsigned long measureEveryMs = 0;
    int32_t streamType = 0;
    unsigned long rate = 100;
    unsigned long dropAfterMs = 0;
    unsigned long downMs = 4000;
    simtracker::sSimTrackerConfig config;
    // The 1.5-inch reflector is of type 5, whose ball the tracker mover knows.
    config.reflectors.front().type = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--cold") {
            config.initializationState = 0;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (option == "--port")
            port = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
        else if (option == "--measure-every")
            measureEveryMs = std::strtoul(value, nullptr, 10);
        else if (option == "--stream")
            streamType = static_cast<int32_t>(std::strtol(value, nullptr, 10));
        else if (option == "--rate")
            rate = std::strtoul(value, nullptr, 10);
        else if (option == "--drop-after")
            dropAfterMs = std::strtoul(value, nullptr, 10);
        else if (option == "--down")
            downMs = std::strtoul(value, nullptr, 10);
        else if (option == "--tip")
            config.currentTipAdapter = {static_cast<int32_t>(std::strtol(value, nullptr, 10)), 0};
        else if (option == "--probe" && !MountProbe(value, config))
            return Usage();
        else if (option != "--probe")
            return Usage();
    }
    simtracker::cSimTracker tracker(config);
    auto server = std::make_unique<simtracker::cSimTrackerServer>(tracker);
    if (!server->Start(port)) {
        std::fprintf(stderr, "kelt-sim-tracker: cannot listen on 127.0.0.1:%u\n",
                     static_cast<unsigned>(port));
        return 1;
    }
    port = server->Port();
    std::printf("kelt-sim-tracker listening on 127.0.0.1:%u\n", static_cast<unsigned>(port));
    std::printf("point the server at it: LaserTracker IPAddress \"127.0.0.1\", IPPort %u\n",
                static_cast<unsigned>(port));
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    constexpr int32_t kStreamTypes[] = {0, 2, 3, 4, 5, 7, 11};
    if (std::find(std::begin(kStreamTypes), std::end(kStreamTypes), streamType) == std::end(kStreamTypes) ||
        (streamType != 0 && rate == 0))
        return Usage();
    const auto tick = std::chrono::milliseconds(streamType != 0      ? std::max(1ul, 1000 / rate)
                                                : measureEveryMs > 0 ? measureEveryMs
                                                                     : 100);
    std::optional<std::chrono::steady_clock::time_point> dropAt;
    while (!g_stop) {
        std::this_thread::sleep_for(tick);
        if (dropAfterMs > 0 && !dropAt && server->Connections() > 0)
            dropAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(dropAfterMs);
        if (dropAt && std::chrono::steady_clock::now() >= *dropAt) {
            // The server leaves once: its connections are cut and the port is closed.
            dropAfterMs = 0;
            dropAt.reset();
            server->Stop();
            std::printf("kelt-sim-tracker down\n");
            std::fflush(stdout);
            const auto back = std::chrono::steady_clock::now() + std::chrono::milliseconds(downMs);
            while (!g_stop && std::chrono::steady_clock::now() < back)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            server = std::make_unique<simtracker::cSimTrackerServer>(tracker);
            if (!server->Start(port)) {
                std::fprintf(stderr, "kelt-sim-tracker: cannot listen on 127.0.0.1:%u again\n",
                             static_cast<unsigned>(port));
                return 1;
            }
            std::printf("kelt-sim-tracker up\n");
            std::fflush(stdout);
        }
        // The configuration ends with a measurement mode.
        if (streamType != 0 && tracker.State().measurementMode >= 0) {
            server->Send(tracker.DataPacket(streamType));
        } else if (measureEveryMs > 0 && tracker.State().measuring) {
            for (const simtracker::Bytes& packet : tracker.MeasurementPackets()) server->Send(packet);
        }
    }
    server->Stop();
    return 0;
}
