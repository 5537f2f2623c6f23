#pragma once
// The older arm's windows on a desktop. The reset window is opened, ticked and
// closed by posts to the user-interface thread and never waited for, since the
// mover that polls it holds the arm; Cancel is read from a flag. The set-up
// window blocks its caller until OK or Cancel. Without a running desktop there
// are no windows (the mover takes the default answer). Callable from any thread.

#include "ui/desktop/desktop_prompts.h"
#include "ui/tavero_dialogs.h"

namespace ui {

class cDesktopTaveroDialogs : public ITaveroDialogs {
public:
    explicit cDesktopTaveroDialogs(RunningUiThread ui) : m_ui(std::move(ui)) {}

    std::unique_ptr<IResetScreenView> OpenResetScreen(uint32_t resetMask) override;
    std::optional<sTaveroSetupValues> RunSetup(const sTaveroSetupValues& values) override;

private:
    RunningUiThread m_ui;
};

}  // namespace ui
