/*
 * Decides by an exact, case-sensitive comparison whether a simulated camera replaces the system's:
 * an unset variable, an empty one or "Simulated" all give null.
 */
#include "service/app/program_camera.h"

#include <cstdlib>
#include <string_view>

#include "sim/video/simulated_camera.h"

std::unique_ptr<platform::IVideoInputs> MakeProgramCamera(platform::Clock& clock)
{
    const char* choice = std::getenv(kVideoVariable);
    if (choice == nullptr || std::string_view(choice) != "simulated") return nullptr;
    return std::make_unique<sim::cSimulatedCamera>(
        clock, std::vector<sim::sSimulatedCameraSpec>{
                   {{kSimulatedCameraPath, "Simulated camera"}, {{640, 480}, {320, 240}}, 30}});
}
