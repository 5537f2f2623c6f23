#include "service/scanner_drivers.h"

#include "foundation/log/log.h"
#include "foundation/settings/kelt_settings.h"
#include "scanners/brx/brx.h"
#include "scanners/qzx/qzx.h"
#include "sim/qzx/arm_triggered_qzx.h"
#include "sim/qzx/simulated_camera_from_environment.h"

namespace {

constexpr int32_t kProbeKindQzx = 12;
constexpr int32_t kProbeKindBrx = 13;

}  // namespace

std::unique_ptr<cScannerFactory> MakeProgramScannerFactory(const CKeltSettings& settings,
                                                           ui::IMessageBox& messageBox)
{
    auto factory = std::make_unique<cScannerFactory>();
    // A simulated camera named by the environment stands behind the camera library,
    // fired by the arm's triggers.
    std::string error;
    std::shared_ptr<cSimulatedQZCamera> camera = AttachCameraFromEnvironment(error);
    if (!error.empty()) LogError("%s", error);
    factory->Register(kProbeKindQzx, [&settings, &messageBox, camera](int32_t model,
                                                                      const sScannerServices& services) {
        sQZxOptions options{.tempFolder = settings.Copy(&CKeltSettings::m_Directories).sTemp,
                            // The camera's frequencies follow the Wi-Fi rule on an arm linked over Wi-Fi
                            // with the feature pack that carries the scanner over it.
                            .isWireless =
                                [&settings] {
                                    const auto arm = settings.Copy(&CKeltSettings::m_Arm);
                                    return arm.eType == MOVER_ORX_WIFI && arm.eFP == FEATURE_PACK_FP2_PLUS;
                                },
                            .messageBox = &messageBox};
        if (camera != nullptr)
            return std::unique_ptr<CQZx>(
                std::make_unique<cArmTriggeredQZx>(services, model, std::move(options), *camera));
        return std::make_unique<CQZx>(services, model, std::move(options));
    });
    factory->Register(kProbeKindBrx, [&messageBox](int32_t, const sScannerServices& services) {
        return std::make_unique<CBRX>(services, sBRXServices{.pSensor = nullptr, .pMessageBox = &messageBox});
    });
    return factory;
}
