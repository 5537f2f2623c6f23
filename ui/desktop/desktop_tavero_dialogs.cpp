#include "ui/desktop/desktop_tavero_dialogs.h"

#include <QPointer>

#include "platform/desktop/qt/ui_thread.h"
#include "ui/dialogs/tavero_dialogs.h"

namespace ui {

namespace {

// The posted work shares the window's state, so it may run after the view went.
class cDesktopResetScreenView : public IResetScreenView {
public:
    cDesktopResetScreenView(platform::cUiThread& ui, uint32_t resetMask) : m_ui(ui)
    {
        platform::cUiThread* thread = &m_ui;
        m_ui.Post([thread, state = m_pState, cancelled = m_pCancelled, resetMask] {
            state->pDialog = new CTaveroResetDlg(resetMask, cancelled);
            thread->AddEndHandler(state.get(), [state] { delete state->pDialog.data(); });
            state->pDialog->show();
            state->pDialog->raise();
        });
    }

    ~cDesktopResetScreenView() override
    {
        platform::cUiThread* thread = &m_ui;
        m_ui.Post([thread, state = m_pState] {
            thread->RemoveEndHandler(state.get());
            delete state->pDialog.data();
        });
    }

    void CheckAxis(int axis) override
    {
        m_ui.Post([state = m_pState, axis] {
            if (state->pDialog) state->pDialog->CheckAxis(axis);
        });
    }

    bool CancelPressed() override { return *m_pCancelled; }

private:
    struct sState {
        QPointer<CTaveroResetDlg> pDialog;  // user-interface thread only
    };

    platform::cUiThread& m_ui;
    std::shared_ptr<sState> m_pState = std::make_shared<sState>();
    std::shared_ptr<std::atomic<bool>> m_pCancelled = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

std::unique_ptr<IResetScreenView> cDesktopTaveroDialogs::OpenResetScreen(uint32_t resetMask)
{
    platform::cUiThread* thread = m_ui();
    if (thread == nullptr) return nullptr;
    return std::make_unique<cDesktopResetScreenView>(*thread, resetMask);
}

std::optional<sTaveroSetupValues> cDesktopTaveroDialogs::RunSetup(const sTaveroSetupValues& values)
{
    platform::cUiThread* thread = m_ui();
    if (thread == nullptr) return std::nullopt;
    std::optional<sTaveroSetupValues> answer;
    OpenKeltDialog(
        *thread, [&] { return new CTaveroSetupDlg(values); },
        [&answer](CKeltDialog& dialog, int ended) {
            if (ended == kIdOk) answer = static_cast<CTaveroSetupDlg&>(dialog).Values();
        });
    return answer;
}

}  // namespace ui
