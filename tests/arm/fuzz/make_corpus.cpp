// Writes the fuzz corpus: what simulated arms of several kinds send while the frame
// script runs against them. Usage: arm_fuzz_make_corpus <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "sim/arm/sim_arm_config.h"
#include "tests/arm/fuzz/frame_script.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: arm_fuzz_make_corpus <folder>\n");
        return 2;
    }
    using simarm::sSimArmConfig;
    auto classicV0 = simarm::ClassicSimArmConfig();
    classicV0.configurationVersion = 0;
    classicV0.statusVersion = 0;
    auto moving = simarm::DefaultSimArmConfig();
    moving.eventRate = 100;
    auto boardErrors = simarm::DefaultSimArmConfig();
    boardErrors.rejectInitVersion1 = true;
    const struct {
        const char* name;
        sSimArmConfig config;
    } arms[] = {{"seven_axis_v2", simarm::DefaultSimArmConfig()},
                {"classic_v1", simarm::ClassicSimArmConfig()},
                {"classic_v0", classicV0},
                {"moving_arm_events", moving},
                {"init_version0", boardErrors}};
    for (const auto& arm : arms) {
        const auto stream = armfuzz::RecordArmStream(arm.config);
        std::ofstream out(std::string(argv[1]) + "/" + arm.name + ".bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        if (!out) return 1;
    }
    return 0;
}
