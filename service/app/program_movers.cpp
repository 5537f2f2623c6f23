#include "service/app/program_movers.h"

#include <cstdlib>
#include <string_view>

#include "service/current_arm_operations.h"
#include "sim/mover/simulated_mover.h"

std::unique_ptr<IMoverFactory> MakeProgramMoverFactory()
{
    const char* choice = std::getenv(kMoverVariable);
    if (choice != nullptr && std::string_view(choice) == "simulated")
        return std::make_unique<cSimulatedMoverFactory>();
    return std::make_unique<cCurrentArmMoverFactory>();
}
