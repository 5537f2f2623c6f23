// kelt-sim-arm: a simulated arm on loopback TCP, for the demo and for trying the
// server by hand. Prints the ports it listens on and the port override that points
// the server at them, then runs until it is interrupted.
//
//   kelt-sim-arm [--wired PORT] [--wifi-bridge PORT] [--wifi-4000 PORT] [--wifi-8023 PORT]
//                [--rate EVENTS_PER_SECOND] [--classic] [--bridge-user NAME]
//                [--buttons-every MS] [--fixed-specs]
// The bridge password is taken from the environment variable KELT_SIM_BRIDGE_PASSWORD.
// Memory blocks 1 to 3 hold the generated specs of the simulated arm (its factory
// specs, user specs and the mounted probe's memory) unless --fixed-specs is given.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/arm/sim_arm.h"
#include "sim/arm/sim_arm_server.h"
#include "sim/specs/simulated_arm_specs.h"
#include "sim/specs/specs_memory_blocks.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

int Usage()
{
    std::fprintf(
        stderr,
        "usage: kelt-sim-arm [--wired PORT] [--wifi-bridge PORT] [--wifi-4000 PORT] [--wifi-8023 PORT]\n"
        "                    [--rate EVENTS_PER_SECOND] [--classic] [--bridge-user NAME]\n"
        "                    [--buttons-every MS] [--fixed-specs]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using simarm::eSimRole;
    std::vector<simarm::sSimListener> listeners;
    simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
    uint32_t rate = 100;
    uint32_t buttonsEveryMs = 0;
    bool generatedSpecs = true;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--classic") {
            config = simarm::ClassicSimArmConfig();
            continue;
        }
        if (option == "--fixed-specs") {
            generatedSpecs = false;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        const auto port = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
        if (option == "--wired")
            listeners.push_back({eSimRole::Wired, port});
        else if (option == "--wifi-bridge")
            listeners.push_back({eSimRole::WifiBridge, port});
        else if (option == "--wifi-4000" || option == "--wifi-8023")
            listeners.push_back({eSimRole::WifiDirect, port});
        else if (option == "--rate")
            rate = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        else if (option == "--bridge-user")
            config.bridgeUser = value;
        else if (option == "--buttons-every")
            buttonsEveryMs = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        else
            return Usage();
    }
    if (listeners.empty()) listeners.push_back({eSimRole::Wired, 0});
    if (const char* password = std::getenv("KELT_SIM_BRIDGE_PASSWORD")) config.bridgePassword = password;
    config.eventRate = rate;
    if (generatedSpecs) {
        // The specs carry the arm's security identifier, so the server accepts them.
        sim::specs::SimulatedArmIdentity identity;
        identity.securityID = config.mother.securityId;
        config.blockContents = [specs = sim::specs::MakeSimulatedArmSpecs(identity)](uint8_t id) {
            return id <= 3 ? sim::specs::SpecsMemoryBlock(specs, id) : simarm::FixedTestBlock(id);
        };
    }

    platform::Clock& clock = platform::SystemClock();
    simarm::cSimArm arm(config, clock);
    simarm::cSimArmServer server(arm);
    if (!server.Start(listeners)) {
        std::fprintf(stderr, "kelt-sim-arm: cannot listen on the ports asked for\n");
        return 1;
    }
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        const char* names[] = {"wired", "wifi-bridge", "wifi-direct"};
        const auto role = static_cast<std::size_t>(listeners[i].role);
        std::size_t nth = 0;
        for (std::size_t j = 0; j < i; ++j) nth += listeners[j].role == listeners[i].role ? 1 : 0;
        std::printf("%s=%u\n", names[role], server.Port(listeners[i].role, nth));
    }
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    uint32_t lastToggle = clock.TickCount();
    bool pressed = false;
    while (!g_stop) {
        clock.Sleep(50);
        if (buttonsEveryMs != 0 && clock.TickCount() - lastToggle >= buttonsEveryMs) {
            pressed = !pressed;
            arm.SetButtons(pressed ? 1 : 0);
            lastToggle = clock.TickCount();
        }
    }
    server.Stop();
    return 0;
}
