#include "sim/qzx/simulated_camera_from_environment.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "vendorlibs/qzx/qz_standin.h"

namespace {

// Four comma-separated finite numbers and nothing else.
bool ReadFour(const std::string& text, std::array<double, 4>& values)
{
    std::istringstream in(text);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && in.get() != ',') return false;
        if (!(in >> values[i]) || !std::isfinite(values[i])) return false;
    }
    return in.peek() == std::char_traits<char>::eof();
}

}  // namespace

bool SetSurfaceFromText(cSimulatedQZCamera& camera, const std::string& text, std::string& error)
{
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    std::array<double, 4> v{};
    if (colon == std::string::npos || (kind != "sphere" && kind != "plane") ||
        !ReadFour(text.substr(colon + 1), v)) {
        error = "Simulated camera surface '" + text + "' is neither sphere:X,Y,Z,R nor plane:NX,NY,NZ,OFFSET";
        return false;
    }
    if (kind == "sphere") {
        if (v[3] <= 0) {
            error = "Simulated camera sphere radius must be positive";
            return false;
        }
        camera.SetSphere({v[0], v[1], v[2]}, v[3]);
        return true;
    }
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0) {
        error = "Simulated camera plane normal must not be zero";
        return false;
    }
    camera.SetPlane({v[0] / length, v[1] / length, v[2] / length}, v[3] / length);
    return true;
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
