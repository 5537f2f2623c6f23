// kelt-make-specs <folder>: writes the simulated arm's factory and user specs
// ("Factory.sb", "User.sb"), its probe templates ("Probes/*.txt") and calibration
// data sets of two of its probes ("CalibData/<probe>/probecal.calib") and the
// simulated laser tracker's specs ("LT.sb") into a folder.

#include <cstdio>
#include <filesystem>
#include <string>

#include "sim/specs/calibration_data_sets.h"
#include "sim/specs/simulated_arm_specs.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::string error;
    const std::filesystem::path folder = argv[1];
    if (sim::specs::WriteSpecsFiles(sim::specs::MakeSimulatedArmSpecs(), folder, error) != kinematics::kOk ||
        sim::specs::WriteCalibrationDataSets(folder / "CalibData", error) != kinematics::kOk ||
        sim::specs::WriteTrackerSpecsFile(folder, error) != kinematics::kOk) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("Specs and calibration data sets of the simulated arm and tracker written to %s\n", argv[1]);
    return 0;
}
