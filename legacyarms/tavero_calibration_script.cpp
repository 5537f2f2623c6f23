/*
 * Starts the operator script for a probe calibration once the kinematics model has supplied valid
 * common probe data. Each failed step raises an error inside the guarded call, which works with
 * the policy of the error box, so the checks read as one straight sequence. Model and probe record
 * are each locked only while they are read, and neither lock is held when the script is started.
 */
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/tavero.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace {

constexpr uint32_t kTextScriptNotStarted = 30008;
// What the model lookup gives while no specs are built.
constexpr ResultCode kNoTaveroModel = 0x25145E00;
constexpr uint32_t kCalibrationProbeModeFlags = 1;

}  // namespace

bool CTavero::RunProbeCalibrationScript()
{
    constexpr const char* kMethod = "CTavero::CalibrateProbe";
    LogInfo("%s...", kMethod);
    bool result = false;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED(kMethod, result, errorBox.Policy(), [&] {
        kinematics::sProbeCommonData common;
        {
            std::lock_guard modelLock(m_csKinetra);
            kinematics::cKinetra* model = KinetraModel();
            // A missing model is turned into a result code, so that it and a failed query are
            // reported by the same error below.
            const ResultCode code = model == nullptr ? kNoTaveroModel : model->GetProbeCommonData(common);
            if (code != 0)
                RaiseError("m_pKinetra->GetProbeCommonData (0x%lx, %s)", static_cast<unsigned long>(code),
                           GetErrorText(code));
        }
        if (common.bValid == 0) RaiseError("ProbeCommonData.bValid -> FALSE");
        int32_t probeType = 0, probeSubType = 0;
        {
            // Both values are read under one lock, so they belong to the same probe.
            std::lock_guard recordLock(m_csRecord);
            probeType = m_CurrentProbe.nProbeType;
            probeSubType = m_CurrentProbe.nScannerModel;
        }
        ui::sScriptRequest request{};
        request.nKind = ui::kScriptKindProbeCalibration;
        // Without a script runner the outcome is an error code too, and ends in the same operator
        // message as a script that did not start.
        const ResultCode started =
            m_context.pScriptRunner == nullptr
                ? ORX_ERROR_NOT_INITIALIZED
                : m_context.pScriptRunner->ExecuteScript(request, probeType, probeSubType, false, 0, 0,
                                                         kCalibrationProbeModeFlags, 0);
        if (started != 0) RaiseError("%s", GlobalTransEngine().GetString(kTextScriptNotStarted));
        // True says that ExecuteScript gave 0; the outcome of the calibration itself is not looked
        // at here.
        return true;
    });
}
