// kelt-sim-tracker: a simulated tracker server on loopback TCP, for the demo and
// for trying the server by hand. Prints the port it listens on, then runs until
// it is interrupted.
//
//   kelt-sim-tracker [--port PORT] [--measure-every MS] [--cold]
// --measure-every sends a measurement of the current measurement mode every MS
// milliseconds while a measurement is started; --cold starts with a tracker that
// needs its initialisation.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    std::fprintf(stderr, "usage: kelt-sim-tracker [--port PORT] [--measure-every MS] [--cold]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    uint16_t port = 0;
    unsigned long measureEveryMs = 0;
    simtracker::sSimTrackerConfig config;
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
        else
            return Usage();
    }
    simtracker::cSimTracker tracker(config);
    simtracker::cSimTrackerServer server(tracker);
    if (!server.Start(port)) {
        std::fprintf(stderr, "kelt-sim-tracker: cannot listen on 127.0.0.1:%u\n",
                     static_cast<unsigned>(port));
        return 1;
    }
    std::printf("kelt-sim-tracker listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.Port()));
    std::printf("point the server at it: LaserTracker IPAddress \"127.0.0.1\", IPPort %u\n",
                static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const auto tick = std::chrono::milliseconds(measureEveryMs > 0 ? measureEveryMs : 100);
    while (!g_stop) {
        std::this_thread::sleep_for(tick);
        if (measureEveryMs > 0 && tracker.State().measuring) {
            for (const simtracker::Bytes& packet : tracker.MeasurementPackets()) server.Send(packet);
        }
    }
    server.Stop();
    return 0;
}
