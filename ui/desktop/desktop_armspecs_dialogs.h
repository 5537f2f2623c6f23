#pragma once
// The older arm's armspecs windows on a desktop: the waiting box of a save (a
// cWaitingDlg on the user-interface thread that ends on its done flag, which the
// view sets when the save is over) and the folder question (the message box,
// then the folder picker, asked on a worker of this object so that the caller
// never waits). Without a running user-interface thread there are none.

#include <future>
#include <mutex>
#include <vector>

#include "foundation/operator/armspecs_dialogs.h"
#include "ui/desktop/desktop_prompts.h"

namespace ui {

class IMessageBox;

class cDesktopArmspecsDialogs : public IArmspecsDialogs {
public:
    cDesktopArmspecsDialogs(RunningUiThread ui, IMessageBox& box) : m_ui(std::move(ui)), m_box(box) {}
    // Waits for the questions still asked (the user-interface thread answers them
    // when it quits).
    ~cDesktopArmspecsDialogs() override;

    std::unique_ptr<IArmspecsSaveView> OpenSaveProgress(const std::string& text1,
                                                        const std::string& text2) override;
    ArmspecsFolderAnswer AskFolder(const std::string& message, const std::string& subPath) override;

private:
    RunningUiThread m_ui;
    IMessageBox& m_box;
    std::mutex m_lock;
    std::vector<std::future<void>> m_Questions;
};

}  // namespace ui
