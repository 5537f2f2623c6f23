// kelt-make-specs <folder>: writes the simulated arm's factory and user specs
// ("Factory.sb", "User.sb") and its probe templates ("Probes/*.txt") into a folder.

#include <cstdio>
#include <string>

#include "sim/specs/simulated_arm_specs.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (sim::specs::WriteSpecsFiles(sim::specs::MakeSimulatedArmSpecs(), argv[1], error) != kinematics::kOk) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("Specs of the simulated arm written to %s\n", argv[1]);
    return 0;
}
