#include "service/scanner_drivers.h"

#include "foundation/settings/kelt_settings.h"
#include "platform/folders.h"
#include "scanners/brx/brx.h"
#include "scanners/settings/scanner_kinds.h"

sQZxOptions ProgramQZxOptions(const CKeltSettings& settings, ui::IMessageBox& messageBox)
{
    // The settings hold the folder as the system writes paths, with backslashes.
    return {.tempFolder = platform::ToNativePath(settings.Copy(&CKeltSettings::m_Directories).sTemp),
            // The camera's frequencies follow the Wi-Fi rule on an arm linked over Wi-Fi
            // with the feature pack that carries the scanner over it.
            .isWireless =
                [&settings] {
                    const auto arm = settings.Copy(&CKeltSettings::m_Arm);
                    return arm.eType == MOVER_ORX_WIFI && arm.eFP == FEATURE_PACK_FP2_PLUS;
                },
            .messageBox = &messageBox};
}

std::unique_ptr<cScannerFactory> MakeProgramScannerFactory(const CKeltSettings& settings,
                                                           ui::IMessageBox& messageBox)
{
    auto factory = std::make_unique<cScannerFactory>();
    factory->Register(
        SCANNER_KIND_QZ_ON_ARM, [&settings, &messageBox](int32_t model, const sScannerServices& services) {
            return std::make_unique<CQZx>(services, model, ProgramQZxOptions(settings, messageBox));
        });
    // The BRX sensor, on the arm or on a tracker, through the process's kit.
    const auto brx = [&messageBox](int32_t, const sScannerServices& services) -> std::unique_ptr<CScanner> {
        return std::make_unique<CBRX>(services, sBRXServices{.pSensor = nullptr, .pMessageBox = &messageBox});
    };
    factory->Register(SCANNER_KIND_BRX_ON_ARM, brx);
    factory->Register(SCANNER_KIND_WVN_ON_TRACKER, brx);
    return factory;
}
