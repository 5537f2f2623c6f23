/*
 * Registers simulated scanners in the scanner factory when the environment asks for them. Each of
 * the two registrars prepares one simulated device and registers a callback that shares it with
 * every scanner made later; without a device it returns and leaves the factory as it was. The
 * callbacks keep references to the settings and the message box, so both must outlive the
 * callbacks' use.
 */
#include "service/app/program_scanners.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "foundation/log/log.h"
#include "scanners/settings/scanner_kinds.h"
#include "sim/brx/mover_triggered_brx.h"
#include "sim/qzx/arm_triggered_qzx.h"
#include "sim/qzx/free_running_qzx.h"
#include "sim/qzx/simulated_camera_from_environment.h"

namespace {

void RegisterSimulatedQZx(cScannerFactory& factory, const CKeltSettings& settings,
                          ui::IMessageBox& messageBox)
{
    std::string error;
    std::shared_ptr<cSimulatedQZCamera> camera = AttachCameraFromEnvironment(error);
    // The error and the null camera are tested separately: an error is logged, but only a null
    // camera stops the registration.
    if (!error.empty()) LogError("%s", error);
    if (camera == nullptr) return;
    const bool freeRunning = FreeRunningTriggerFromEnvironment();
    factory.Register(SCANNER_KIND_QZ_ON_ARM,
                     [&settings, &messageBox, camera, freeRunning](
                         int32_t model, const sScannerServices& services) -> std::unique_ptr<CScanner> {
                         // Built anew for each scanner from the settings of that moment, while the
                         // trigger choice was fixed at registration.
                         const sQZxOptions options = ProgramQZxOptions(settings, messageBox);
                         if (freeRunning)
                             return std::make_unique<cFreeRunningQZx>(services, model, options, *camera);
                         return std::make_unique<cArmTriggeredQZx>(services, model, options, *camera);
                     });
}

void RegisterSimulatedBRX(cScannerFactory& factory, ui::IMessageBox& messageBox)
{
    const char* text = std::getenv(kBrXSurfaceVariable);
    if (text == nullptr) return;
    std::string error;
    const std::optional<sSimulatedSurface> surface = ParseSimulatedSurface(text, error);
    if (!surface) {
        LogError("%s", error);
        return;
    }
    // The process's kit keeps the sensor it was made with: one sensor for the whole run.
    auto sensor = std::make_shared<cSimulatedBrXSensor>();
    sensor->surface = *surface;
    // Both kinds below get a copy of this callback, and the copies share one sensor through the
    // pointer. The model number is ignored.
    const auto brx = [&messageBox, sensor](int32_t,
                                           const sScannerServices& services) -> std::unique_ptr<CScanner> {
        return std::make_unique<cMoverTriggeredBRX>(services, *sensor, &messageBox);
    };
    factory.Register(SCANNER_KIND_BRX_ON_ARM, brx);
    factory.Register(SCANNER_KIND_WVN_ON_TRACKER, brx);
}

}  // namespace

void RegisterSimulatedScanners(cScannerFactory& factory, const CKeltSettings& settings,
                               ui::IMessageBox& messageBox)
{
    RegisterSimulatedQZx(factory, settings, messageBox);
    RegisterSimulatedBRX(factory, messageBox);
}
