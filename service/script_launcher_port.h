#pragma once
// The data collector's script start as the main thread's request 2004 and the
// movers reach it. cScriptLauncherPort reads the client's 280 bytes into a script
// request and hands it to the runner: a request's fields only choose among the
// runner's fixed scripts. CalibrationMethodChooser asks the operator for the
// calibration method with the probe-calibration prompt.

#include <span>

#include "service/desktop_services.h"
#include "ui/launcher/companion_launcher.h"

class cScriptLauncherPort : public IScriptLauncher {
public:
    explicit cScriptLauncherPort(ui::IScriptRunner& runner) : m_runner(runner) {}
    // `request` holds at least the 280 bytes of a script request; the window
    // position counts only when `positionGiven`. 0x25145E01 for a short request.
    ResultCode ExecuteScript(std::span<const uint8_t> request, int32_t probeType, int32_t scannerModel,
                             bool positionGiven, uint32_t armWord1, uint32_t armWord2,
                             uint32_t probeModeFlags) override;

private:
    ui::IScriptRunner& m_runner;
};

ui::MethodChooser CalibrationMethodChooser(ui::IProbeCalibrationPrompts& prompts);
