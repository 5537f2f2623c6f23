/*
 * Translates between raw or on-screen input and typed values: a client's bytes become a script
 * request for the runner, and the operator's answer becomes a calibration method.
 */
#include "service/script_launcher_port.h"

#include <cstring>

#include "foundation/log/log.h"
#include "references/calibration_method_prompt.h"

ResultCode cScriptLauncherPort::ExecuteScript(std::span<const uint8_t> request, int32_t probeType,
                                              int32_t scannerModel, bool positionGiven, uint32_t armWord1,
                                              uint32_t armWord2, uint32_t probeModeFlags)
{
    ui::sScriptRequest script;
    // Guards the copy below; bytes beyond the record are ignored.
    if (request.size() < sizeof script) {
        LogError("%s(%d) - %s", "ExecuteScript", __LINE__, "pScript is null");
        return ORX_ERROR_BAD_ARGUMENT;
    }
    // Copied rather than cast, as the byte buffer need not be aligned for the record.
    std::memcpy(&script, request.data(), sizeof script);
    return m_runner.ExecuteScript(script, probeType, scannerModel, positionGiven,
                                  static_cast<int32_t>(armWord1), static_cast<int32_t>(armWord2),
                                  probeModeFlags, 0);
}

ui::MethodChooser CalibrationMethodChooser(ui::IProbeCalibrationPrompts& prompts)
{
    // Captures the prompts by reference, so they must outlive the returned chooser.
    return [&prompts](int32_t probeType, int32_t specsValue1, int32_t specsValue2,
                      int32_t armModel) -> std::optional<int32_t> {
        cProbeCalibrationConfigDlg prompt;
        prompt.m_nProbeType = probeType;
        prompt.m_nArmValue1 = specsValue1;
        prompt.m_nArmValue2 = specsValue2;
        prompt.m_nArmValue3 = armModel;
        // Closing the prompt in any other way gives no value, which stays distinct from method 0.
        if (prompts.DoModal(prompt) != cProbeCalibrationConfigDlg::kIdOk) return std::nullopt;
        return prompt.m_nMethod;
    };
}
