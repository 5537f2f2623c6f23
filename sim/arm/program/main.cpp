// kelt-sim-arm: a simulated arm on loopback TCP, for the demo and for trying the
// server by hand. Prints the ports it listens on and the port override that points
// the server at them, then runs until it is interrupted.
//
//   kelt-sim-arm [--wired PORT] [--wifi-bridge PORT] [--wifi-4000 PORT] [--wifi-8023 PORT]
//                [--rate EVENTS_PER_SECOND] [--classic] [--bridge-user NAME]
//                [--buttons-every MS] [--buttons BYTE] [--fixed-specs] [--probe ID] [--pose A1,A2,...]
// The bridge password is taken from the environment variable KELT_SIM_BRIDGE_PASSWORD.
// Memory blocks 1 to 3 hold the generated specs of the simulated arm (its factory
// specs, user specs and the mounted probe's memory) unless --fixed-specs is given.
// --probe mounts a probe at the start. --pose holds the arm still at these joint
// angles (radians, axis 1 first; missing axes follow the motion). A line "probe ID" on the standard input
// changes the probe: the arm reports the new ID and block 3 holds that probe's
// memory (none for a probe the generated specs do not know). --buttons holds the
// event board's button byte (bit 1: the scanner's capture button) from the start.
// Lines "pose A1,A2,..." and "buttons BYTE" do what those options do, from then on.

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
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
        "                    [--buttons-every MS] [--buttons BYTE] [--fixed-specs] [--probe ID] [--pose "
        "A1,A2,...]\n");
    return 2;
}

// Waits up to `ms` for a line on the standard input; false at its end. The input
// is read whole into `pending`, so that every line of one write is taken in turn.
bool ReadCommand(uint32_t ms, std::string& pending, std::string& line, bool& gotLine)
{
    gotLine = false;
    if (pending.find('\n') == std::string::npos) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, static_cast<int>(ms)) <= 0 || (input.revents & (POLLIN | POLLHUP)) == 0)
            return true;
        char buffer[256];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) return false;
        pending.append(buffer, static_cast<std::size_t>(count));
    }
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) return true;
    line = pending.substr(0, end);
    pending.erase(0, end + 1);
    gotLine = true;
    return true;
}

// The joint angles of a --pose value ("0.3,0.4,..."); none when it is not a list of numbers.
std::optional<std::vector<double>> ParsePose(const char* text)
{
    std::vector<double> angles;
    for (const char* at = text;; ++at) {
        char* end = nullptr;
        angles.push_back(std::strtod(at, &end));
        if (end == at || (*end != ',' && *end != '\0')) return std::nullopt;
        at = end;
        if (*at == '\0') return angles;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    using simarm::eSimRole;
    std::vector<simarm::sSimListener> listeners;
    simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
    uint32_t rate = 100;
    uint32_t buttonsEveryMs = 0;
    uint8_t heldButtons = 0;
    bool generatedSpecs = true;
    uint64_t mountedProbe = 0;
    std::vector<double> pose;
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
        else if (option == "--buttons")
            heldButtons = static_cast<uint8_t>(std::strtoul(value, nullptr, 0));
        else if (option == "--probe")
            mountedProbe = std::strtoull(value, nullptr, 10);
        else if (option == "--pose") {
            const std::optional<std::vector<double>> angles = ParsePose(value);
            if (!angles) return Usage();
            pose = *angles;
        } else
            return Usage();
    }
    if (listeners.empty()) listeners.push_back({eSimRole::Wired, 0});
    if (const char* password = std::getenv("KELT_SIM_BRIDGE_PASSWORD")) config.bridgePassword = password;
    config.eventRate = rate;
    config.motionInsideJointLimits = true;  // valid positions to stream
    // The specs carry the arm's security identifier, so the server accepts them.
    sim::specs::SimulatedArmIdentity identity;
    identity.securityID = config.mother.securityId;
    const sim::specs::SimulatedArmSpecs specs = sim::specs::MakeSimulatedArmSpecs(identity);
    if (mountedProbe != 0) config.mother.probeId = mountedProbe;
    if (generatedSpecs) {
        const uint64_t memoryOf = mountedProbe != 0 ? mountedProbe : sim::specs::kReferenceProbeID;
        config.blockContents = [&specs, memoryOf](uint8_t id) {
            return id <= 3 ? sim::specs::SpecsMemoryBlock(specs, id, memoryOf) : simarm::FixedTestBlock(id);
        };
    }

    platform::Clock& clock = platform::SystemClock();
    simarm::cSimArm arm(config, clock);
    if (!pose.empty()) arm.HoldPose(pose);
    if (heldButtons != 0) arm.SetButtons(heldButtons);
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
    bool commands = true;
    std::string pending;
    while (!g_stop) {
        std::string line;
        bool gotLine = false;
        if (commands)
            commands = ReadCommand(50, pending, line, gotLine);
        else
            clock.Sleep(50);
        if (gotLine && line.rfind("probe ", 0) == 0) {
            const uint64_t id = std::strtoull(line.c_str() + 6, nullptr, 10);
            arm.MountProbe(id, 0, sim::specs::SpecsMemoryBlock(specs, 3, id));
            std::printf("probe=%llu\n", static_cast<unsigned long long>(id));
            std::fflush(stdout);
        } else if (gotLine && line.rfind("pose ", 0) == 0) {
            const std::optional<std::vector<double>> angles = ParsePose(line.c_str() + 5);
            if (angles) arm.HoldPose(*angles);
            std::printf("pose=%s\n", angles ? line.c_str() + 5 : "?");
            std::fflush(stdout);
        } else if (gotLine && line.rfind("buttons ", 0) == 0) {
            const auto buttons = static_cast<uint8_t>(std::strtoul(line.c_str() + 8, nullptr, 0));
            arm.SetButtons(buttons);
            std::printf("buttons=%u\n", buttons);
            std::fflush(stdout);
        }
        if (buttonsEveryMs != 0 && clock.TickCount() - lastToggle >= buttonsEveryMs) {
            pressed = !pressed;
            arm.SetButtons(pressed ? 1 : 0);
            lastToggle = clock.TickCount();
        }
    }
    server.Stop();
    return 0;
}
