/*
 * Builds the simulated camera from environment texts and attaches it only once they have all been
 * accepted. A missing surface variable and a bad text both give null, but only the bad text writes
 * `error`, so callers should pass it in empty to tell them apart.
 */
#include "sim/qzx/simulated_camera_from_environment.h"

#include <cstdlib>
#include <optional>

#include "vendorlibs/qzx/qz_standin.h"

namespace {

constexpr unsigned long kLinePointsLimit = 8192;
constexpr double kLineHalfWidthMm = 40;

}  // namespace

bool SetSurfaceFromText(cSimulatedQZCamera& camera, const std::string& text, std::string& error)
{
    const std::optional<sSimulatedSurface> surface = ParseSimulatedSurface(text, error);
    // A text that does not parse leaves the camera's previous surface in place.
    if (surface) camera.SetSurface(*surface);
    return surface.has_value();
}

std::shared_ptr<cSimulatedQZCamera> AttachCameraFromEnvironment(std::string& error)
{
    const char* surface = std::getenv(kQZxSurfaceVariable);
    if (surface == nullptr) return nullptr;
    auto camera = std::make_shared<cSimulatedQZCamera>();
    if (!SetSurfaceFromText(*camera, surface, error)) return nullptr;
    if (const char* points = std::getenv(kQZxLinePointsVariable); points != nullptr) {
        char* end = nullptr;
        const unsigned long count = std::strtoul(points, &end, 10);
        // Rejects a text without digits, trailing characters such as "12x", and numbers outside 1
        // to 8192; an overflowing number becomes the largest unsigned long and fails the limit.
        if (end == points || *end != '\0' || count < 1 || count > kLinePointsLimit) {
            error = std::string("Bad ") + kQZxLinePointsVariable + ": \"" + points + "\"";
            return nullptr;
        }
        camera->SetLine(static_cast<uint32_t>(count), -kLineHalfWidthMm, kLineHalfWidthMm);
    }
    qzstandin::AttachCamera(camera.get());
    return camera;
}

bool FreeRunningTriggerFromEnvironment()
{
    const char* trigger = std::getenv(kQZxTriggerVariable);
    // The match is exact: "Free" or an empty text keeps the arm's trigger line.
    return trigger != nullptr && std::string(trigger) == "free";
}
