#include "sim/qzx/simulated_camera_from_environment.h"

#include <cstdlib>
#include <optional>

#include "vendorlibs/qzx/qz_standin.h"

bool SetSurfaceFromText(cSimulatedQZCamera& camera, const std::string& text, std::string& error)
{
    const std::optional<sSimulatedSurface> surface = ParseSimulatedSurface(text, error);
    if (surface) camera.SetSurface(*surface);
    return surface.has_value();
}

std::shared_ptr<cSimulatedQZCamera> AttachCameraFromEnvironment(std::string& error)
{
    const char* surface = std::getenv(kQZxSurfaceVariable);
    if (surface == nullptr) return nullptr;
    auto camera = std::make_shared<cSimulatedQZCamera>();
    if (!SetSurfaceFromText(*camera, surface, error)) return nullptr;
    qzstandin::AttachCamera(camera.get());
    return camera;
}
