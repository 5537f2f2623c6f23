#pragma once
// The prompts on a desktop: the input box, the multiple input box, the probe
// calibration prompts and the arm reset dialog reach real dialogs on the user-interface thread while it runs,
// and answer as without a desktop (foundation/operator/headless_prompts.h) otherwise. Callable
// from any thread; the input boxes block the caller until answered, the arm
// reset display never blocks.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "foundation/operator/headless_prompts.h"
#include "foundation/operator/ui_services.h"

namespace platform {
class cUiThread;
}

namespace ui {

// The running user-interface thread, or null.
using RunningUiThread = std::function<platform::cUiThread*()>;

class cDesktopInputBox : public IInputBox {
public:
    explicit cDesktopInputBox(RunningUiThread ui) : m_ui(std::move(ui)) {}
    int DoModal(const std::string& caption, const std::string& prompt, std::string& text,
                uint32_t flags) override;

private:
    RunningUiThread m_ui;
    cHeadlessInputBox m_headless;
};

class cDesktopInputBoxes : public IMultipleInputBoxFactory {
public:
    explicit cDesktopInputBoxes(RunningUiThread ui) : m_ui(std::move(ui)) {}
    std::unique_ptr<IMultipleInputBox> Create(const std::string& caption) override;

private:
    RunningUiThread m_ui;
};

class cDesktopCalibrationPrompts : public IProbeCalibrationPrompts {
public:
    explicit cDesktopCalibrationPrompts(RunningUiThread ui) : m_ui(std::move(ui)) {}
    int DoModal(cOrlantCalibrateDlg& prompt) override;
    int DoModal(cProbeCalibrationConfigDlg& prompt) override;

private:
    RunningUiThread m_ui;
    cHeadlessCalibrationPrompts m_headless;
};

// One arm reset's dialog; `pictureFolder` gives the folder of the arm pictures.
std::unique_ptr<IArmResetDisplay> MakeArmResetDisplay(const RunningUiThread& ui,
                                                      std::function<std::string()> pictureFolder);

}  // namespace ui
