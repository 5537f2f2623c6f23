#include "service/scanner_drivers.h"

#include "foundation/settings/kelt_settings.h"
#include "scanners/brx/brx.h"
#include "scanners/qzx/qzx.h"

namespace {

constexpr int32_t kProbeKindQzx = 12;
constexpr int32_t kProbeKindBrx = 13;

}  // namespace

std::unique_ptr<cScannerFactory> MakeProgramScannerFactory(const CKeltSettings& settings,
                                                           ui::IMessageBox& messageBox)
{
    auto factory = std::make_unique<cScannerFactory>();
    factory->Register(kProbeKindQzx, [&settings, &messageBox](int32_t model,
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
        return std::make_unique<CQZx>(services, model, std::move(options));
    });
    factory->Register(kProbeKindBrx, [&messageBox](int32_t, const sScannerServices& services) {
        return std::make_unique<CBRX>(services, sBRXServices{.pSensor = nullptr, .pMessageBox = &messageBox});
    });
    return factory;
}
