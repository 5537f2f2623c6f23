/*
 * Owns the current mover-level options and the current scanner profile, and prepares the default
 * set. ReadMoverScanner must run before ReadScanner, which takes the probe kind from the mover
 * object to choose the profile class. The profile is given a raw pointer to that object, so it is
 * dropped whenever the object is replaced. CreateDefault drives the same two methods over a fixed
 * table of pairs, so a full run leaves the last pair's objects in place.
 */
#include "scanners/settings/scanning_settings.h"

#include <span>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/settings/sections/settings_arm.h"
#include "scanners/settings/profile_brx.h"
#include "scanners/settings/profile_names.h"
#include "scanners/settings/profile_qzx.h"
#include "scanners/settings/scanner_kinds.h"

namespace {

// A pair of mover type and probe kind and the scanner models prepared for it.
struct sDefaultPair {
    int32_t lMoverType;
    int32_t lProbeKind;
    std::vector<int32_t> models;
};

// The built-in profiles created for a model.
std::vector<int32_t> BuiltInProfilesOf(int32_t probeKind, int32_t model)
{
    // The model matters only for the WVN kind, where BRX_SENSOR_61 gets one profile fewer than
    // BRX_SENSOR_51.
    switch (probeKind) {
        case SCANNER_KIND_QZ_ON_ARM:
            return {0, 1, 2};
        case SCANNER_KIND_BRX_ON_ARM:
            return {1, 2, 3, 4, 5};
        case SCANNER_KIND_WVN_ON_TRACKER:
            if (model == BRX_SENSOR_51) return {1, 2, 3, 4, 5};
            if (model == BRX_SENSOR_61) return {1, 2, 3, 4};
            RaiseError("WVN scanner type not supported");
        default:
            RaiseError("Probe type not supported");
    }
}

}  // namespace

cScanningSettings& GlobalScanningSettings()
{
    static cScanningSettings settings;
    return settings;
}

cScanner& cScanningSettings::GetScanner() const
{
    RaiseIfFailed(m_pScanner == nullptr, "m_pScanner != NULL");
    return *m_pScanner;
}

ResultCode cScanningSettings::ReadMoverScanner(int32_t moverType, int32_t probeKind)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScanningSettings::ReadMoverScanner", result, [&]() -> ResultCode {
        // The profile goes first because it points to the mover object replaced on the next line.
        m_pScanner.reset();
        m_pMoverScanner = std::make_unique<cMoverScanner>(moverType, probeKind);
        return m_pMoverScanner->Read();
    });
}

ResultCode cScanningSettings::ReadScanner(int32_t model, bool bReadProfileFile)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cScanningSettings::ReadScanner", result, [&]() -> ResultCode {
        RaiseIfFailed(m_pMoverScanner == nullptr, "m_pMoverScanner != NULL");
        // If the kind turns out to be unsupported, no profile is left and GetScanner raises as
        // well.
        m_pScanner.reset();
        const int32_t kind = m_pMoverScanner->GetProbeKind();
        if (kind == SCANNER_KIND_QZ_ON_ARM)
            m_pScanner = std::make_unique<cScannerQzx>(m_pMoverScanner.get(), model);
        else if (kind == SCANNER_KIND_BRX_ON_ARM || kind == SCANNER_KIND_WVN_ON_TRACKER)
            m_pScanner = std::make_unique<cScannerBrx>(m_pMoverScanner.get(), model);
        else
            RaiseError("Unsupported case %ld", kind);
        return m_pScanner->Read(bReadProfileFile);
    });
}

ResultCode cScanningSettings::CreateDefault()
{
    static constexpr const char* kMethod = "cScanningSettings::CreateDefault";
    LogTrace("%s...", kMethod);
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        // Nine models in all: five with 3 profiles, two with 5, then one with 5 and one with 4,
        // which makes 34 profiles to read or create.
        const std::vector<sDefaultPair> pairs = {
            {MOVER_ORX_USB, SCANNER_KIND_QZ_ON_ARM, {0, 1, 2, 3, 4}},
            {MOVER_ORX_USB, SCANNER_KIND_BRX_ON_ARM, {BRX_SENSOR_12, BRX_SENSOR_41}},
            {MOVER_TRACKER_QBK, SCANNER_KIND_WVN_ON_TRACKER, {BRX_SENSOR_51, BRX_SENSOR_61}},
        };
        // RaiseErrorCode is given `result`, so CreateDefault returns the code of the step that
        // failed.
        const auto check = [&](ResultCode code, const char* call) {
            if (code != 0) RaiseErrorCode(result, code, "%s -> 0x%lx (%s)", call, code, GetErrorText(code));
        };
        ResultCode last = 0;
        for (const sDefaultPair& pair : pairs) {
            check(ReadMoverScanner(pair.lMoverType, pair.lProbeKind), "ScanningSettings.ReadMoverScanner");
            for (const int32_t model : pair.models) {
                // With false the profile file is left alone; this call just makes sure the
                // registry names exist.
                check(ReadScanner(model, false), "ScanningSettings.ReadScanner");
                cScanner& profile = *m_pScanner;
                const std::string selected = profile.sSelectedProfileName;
                const std::string defaultName = profile.sDefaultProfileName;
                for (const int32_t index : BuiltInProfilesOf(pair.lProbeKind, model)) {
                    profile.sSelectedProfileName = GetBuiltInProfileName(index);
                    // Name and index are set together, since ReadProfile finds the file by the
                    // name and picks the defaults for a missing one by the index.
                    profile.iProfileIndex = index;
                    check(profile.ReadProfile(), "ScanningSettings.ReadProfile");
                }
                // Creating a missing file empties the default name in memory.
                profile.sDefaultProfileName = defaultName;
                profile.sSelectedProfileName = selected;
                // A calibration profile isn't kept as the selection: the default takes its place,
                // in the registry too. The default name must be restored by then, or WriteRegistry
                // could store it empty.
                if (!IsNotCalibrationProfile(selected)) {
                    profile.sSelectedProfileName = defaultName;
                    check(profile.WriteRegistry(), "ScanningSettings.WriteRegistry");
                }
                // The loop left the last built-in profile in the object; this loads the selected
                // one again.
                last = profile.ReadProfile();
                check(last, "ScanningSettings.ReadProfile");
            }
        }
        LogTrace("%s OK", kMethod);
        return last;
    });
}

void cScanningSettings::LogSettings() const
{
    LogTrace("Scanning settings:");
    // Without a mover object the level is logged as 0.
    LogTrace("LoggingLevel = %lu",
             m_pMoverScanner ? static_cast<uint32_t>(m_pMoverScanner->lLoggingLevel) : 0u);
    if (m_pScanner) m_pScanner->Dump();
}
