#pragma once
// The older arm's windows on a desktop. The reset window is opened, ticked and
// closed by posts to the user-interface thread and never waited for, since the
// mover that polls it holds the arm; Cancel is read from a flag. The set-up
// window blocks its caller until OK or Cancel. The questions (a message box, for
// the probe file then a file-open dialog) are asked on workers of this object,
// so that the caller never waits. Without a running desktop there are no windows
// (the mover takes the default answer). Callable from any thread.

#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "foundation/operator/tavero_dialogs.h"
#include "ui/desktop/desktop_prompts.h"

namespace ui {

class IMessageBox;

class cDesktopTaveroDialogs : public ITaveroDialogs {
public:
    // Without a message box the questions show their dialogs only.
    explicit cDesktopTaveroDialogs(RunningUiThread ui, IMessageBox* box = nullptr)
        : m_ui(std::move(ui)), m_pBox(box)
    {
    }
    // Waits for the questions still asked (the user-interface thread answers them
    // when it quits).
    ~cDesktopTaveroDialogs() override;

    std::unique_ptr<IResetScreenView> OpenResetScreen(uint32_t resetMask) override;
    std::optional<sTaveroSetupValues> RunSetup(const sTaveroSetupValues& values) override;
    ProbeFileAnswer AskProbeFile(const std::string& message) override;
    YesNoAnswer AskYesNo(const std::string& message) override;

private:
    // Runs `question` on a worker kept until it ended.
    void Ask(std::function<void()> question);

    RunningUiThread m_ui;
    IMessageBox* m_pBox;
    std::mutex m_lock;
    std::vector<std::future<void>> m_Questions;
};

}  // namespace ui
