// Speed of the current arm mover's data cycle. The simulated 7-axis arm listens on
// loopback with the generated specs; each iteration it takes one position set, and
//  - Mover_GetDataCycle: the mover reads it with GetData (the events request,
//    decoding, the readings, the solve into the position record, the checks and
//    the copies to the caller and the snapshot);
//  - Link_ReadEvents: a bare motherboard reads the same bytes (the events request
//    and the dequeue).
// The mover should add at most half again to the link's cost (ratio >= 0.67) and
// sustain at least 1,000 cycles a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>

#include "arm/mover/orx.h"
#include "bench/support/ratio_main.h"
#include "foundation/translation/trans_engine.h"
#include "platform/folders.h"
#include "sim/arm/sim_arm.h"
#include "sim/arm/sim_arm_server.h"
#include "sim/specs/simulated_arm_specs.h"
#include "sim/specs/specs_memory_blocks.h"

namespace {

namespace fs = std::filesystem;

// A temporary root for the settings' folders and the named objects.
const fs::path& BenchRoot()
{
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "kelt-armmover-bench-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        if (made == nullptr) std::abort();
        setenv("KELT_ROOT", (fs::path(made) / "root").c_str(), 1);
        setenv("KELT_RUNTIME_DIR", (fs::path(made) / "run").c_str(), 1);
        fs::create_directories(fs::path(made) / "root");
        return fs::path(made);
    }();
    return root;
}

// The simulated arm of the demo: ZT encoders and the generated specs, held still
// in a pose inside its joint limits, answering on a free loopback port.
struct sBenchArm {
    sBenchArm() : arm(Config(), platform::SystemClock()), server(arm)
    {
        if (!server.Start({{simarm::eSimRole::Wired, 0}})) std::abort();
        ports.wPort23 = server.Port(simarm::eSimRole::Wired);
        constexpr double kDegree = std::numbers::pi / 180;
        arm.HoldPose({10 * kDegree, 20 * kDegree, 30 * kDegree, 40 * kDegree, 50 * kDegree, 60 * kDegree,
                      70 * kDegree});
    }
    static simarm::sSimArmConfig Config()
    {
        simarm::sSimArmConfig config = simarm::DefaultSimArmConfig();
        sim::specs::SimulatedArmIdentity identity;
        identity.securityID = config.mother.securityId;
        config.blockContents = [specs = sim::specs::MakeSimulatedArmSpecs(identity)](uint8_t id) {
            return id <= 3 ? sim::specs::SpecsMemoryBlock(specs, id) : simarm::FixedTestBlock(id);
        };
        return config;
    }
    simarm::cSimArm arm;
    simarm::cSimArmServer server;
    sOrxTcpPorts ports;
};

void Mover_GetDataCycle(benchmark::State& state)
{
    BenchRoot();
    GlobalTransEngine().AddFile(std::string(KELT_TRANSLATIONS) + "/service.trans", false);
    GlobalTransEngine().SetLanguageID("en-US");
    sBenchArm sim;
    CKeltSettings settings;
    const fs::path sounds = platform::KeltRoot() / "Sounds";
    fs::create_directories(sounds);
    std::ofstream(sounds / "Melodies.dat")
        << "[General]\r\nNbMelodies=12\r\n"
        << [] {
               std::string text;
               for (int i = 0; i < 12; ++i)
                   text += "[Melody" + std::to_string(i) +
                           "]\r\nDescription=S\r\nParameters=1\r\nSounds=440,10,100\r\n";
               return text;
           }();
    settings.m_Directories.sSoundFiles = sounds.string();
    settings.m_Arm.eType = MOVER_ORX_TCP;
    settings.m_Arm.sIPAddress = "127.0.0.1";
    sMoverContext context{.clock = platform::SystemClock(), .settings = settings};
    sOrxOptions options;
    options.motherboard.tcpPorts = sim.ports;
    COrx mover(context, std::move(options));
    if (mover.PreparePCMM(settings) != 0) {
        state.SkipWithError("the mover did not connect");
        return;
    }
    auto record = std::make_unique<sMachineState>();
    for (auto _ : state) {
        sim.arm.QueuePositionSets(1);
        if (!mover.GetData(record.get())) {
            state.SkipWithError("GetData failed");
            break;
        }
    }
    mover.CloseDownArm();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Mover_GetDataCycle)->UseRealTime();

void Link_ReadEvents(benchmark::State& state)
{
    BenchRoot();
    sBenchArm sim;
    sOrxMotherboardOptions options;
    options.tcpPorts = sim.ports;
    COrxMotherboard board(std::move(options));
    if (!board.OpenWiredTCP("127.0.0.1") || !board.Initialize() ||
        !board.ForceProbeManagement(0, 32, 1, 0, 0, false, true)) {
        state.SkipWithError("the link did not open");
        return;
    }
    for (auto _ : state) {
        sim.arm.QueuePositionSets(1);
        bool position = false;
        bool powerOff = false;
        if (!board.GetEvents() || !board.DequeueEvents(position, powerOff) || !position) {
            state.SkipWithError("no position read");
            break;
        }
    }
    board.Close();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Link_ReadEvents)->UseRealTime();

void PrintRatios(const benchsupport::RunTimes& nanoseconds)
{
    const auto mover = nanoseconds.find("Mover_GetDataCycle/real_time");
    const auto link = nanoseconds.find("Link_ReadEvents/real_time");
    if (mover == nanoseconds.end() || link == nanoseconds.end()) return;
    std::printf("\nmover: %.0f GetData cycles/s (goal 1,000)\n", 1e9 / mover->second);
    std::printf("link: %.0f event reads/s\n", 1e9 / link->second);
    std::printf("ratio (link time / mover time): %.2f (goal 0.67)\n", link->second / mover->second);
}

}  // namespace

int main(int argc, char** argv)
{
    const int result = benchsupport::RunAndPrintRatios(argc, argv, PrintRatios);
    std::error_code ignored;
    fs::remove_all(BenchRoot(), ignored);
    return result;
}
