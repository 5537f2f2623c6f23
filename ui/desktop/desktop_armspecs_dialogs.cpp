/*
 * Shows a save's progress box and asks for a folder without making the caller wait. A save view
 * posts its changes to the user-interface thread, and the two meet only in a shared state: the
 * view sets the done flag, the box reads it. A folder question runs on its own worker, which
 * fulfils a promise; the caller holds the future, and the object keeps the worker's handle until
 * it has ended.
 */
#include "ui/desktop/desktop_armspecs_dialogs.h"

#include <QPointer>
#include <QProgressBar>
#include <atomic>

#include "foundation/operator/ui_services.h"
#include "platform/desktop/qt/ui_thread.h"
#include "ui/dialogs/directory_browse.h"
#include "ui/dialogs/waiting_dialog.h"

namespace ui {

namespace {

constexpr uint32_t kArmspecsQuestionFlags = 0x10020;  // OK, question icon, top-most
constexpr uint32_t kArmspecsWaitingFlags = 0x10000;   // top-most

// Posts every change to the box and never waits for it: the save's starter holds
// the arm lock. The posted work shares the box's state, so it may run after this
// view went.
class cDesktopArmspecsSaveView : public IArmspecsSaveView {
public:
    cDesktopArmspecsSaveView(platform::cUiThread& ui, const std::string& text1, const std::string& text2)
        : m_ui(ui)
    {
        platform::cUiThread* thread = &m_ui;
        m_ui.Post([thread, state = m_pState, text1, text2] {
            auto* dialog = new cWaitingDlg(*thread, nullptr, kArmspecsWaitingFlags);
            dialog->m_pbDone = &state->done;
            dialog->m_strText1 = text1;
            dialog->m_strText2 = text2;
            dialog->m_bCancelAllowed = false;
            dialog->m_bTimeOutEnabled = false;
            dialog->m_bShowProgress = true;
            // The box reads the done flag until it ends: the state lives as long.
            QObject::connect(dialog, &QDialog::finished, dialog,
                             [dialog, state](int) { dialog->deleteLater(); });
            state->pDialog = dialog;
            dialog->open();
        });
    }
    // Only sets the flag, with no post: a box whose opening is still queued then starts with done
    // already 1.
    ~cDesktopArmspecsSaveView() override { m_pState->done = 1; }

    void SetProgressRange(int upper) override
    {
        m_ui.Post([state = m_pState, upper] {
            // Null before the box was made and after it deleted itself; the change is then
            // dropped.
            if (state->pDialog) state->pDialog->ProgressBar()->setRange(0, upper);
        });
    }
    void SetProgress(int position) override
    {
        m_ui.Post([state = m_pState, position] {
            if (state->pDialog) state->pDialog->ProgressBar()->setValue(position);
        });
    }

private:
    struct sState {
        std::atomic<uint8_t> done{0};
        QPointer<cWaitingDlg> pDialog;  // user-interface thread only
    };

    platform::cUiThread& m_ui;
    std::shared_ptr<sState> m_pState = std::make_shared<sState>();
};

}  // namespace

cDesktopArmspecsDialogs::~cDesktopArmspecsDialogs()
{
    // The workers reach m_ui and m_box through this, so they must end first. They never take
    // m_lock, so waiting under it cannot block them.
    std::lock_guard lock(m_lock);
    for (std::future<void>& question : m_Questions) question.wait();
}

std::unique_ptr<IArmspecsSaveView> cDesktopArmspecsDialogs::OpenSaveProgress(const std::string& text1,
                                                                             const std::string& text2)
{
    platform::cUiThread* thread = m_ui();
    if (thread == nullptr) return nullptr;
    return std::make_unique<cDesktopArmspecsSaveView>(*thread, text1, text2);
}

ArmspecsFolderAnswer cDesktopArmspecsDialogs::AskFolder(const std::string& message,
                                                        const std::string& subPath)
{
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    ArmspecsFolderAnswer future = answer->get_future().share();
    std::lock_guard lock(m_lock);
    // A future from std::async blocks in its destructor until its task ends, so only those already
    // finished are dropped here. The zero wait just asks for the state.
    std::erase_if(m_Questions, [](const std::future<void>& question) {
        return question.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // launch::async forces a thread; a deferred task would run only when someone waited on its own
    // future, and would leave the caller's answer open.
    m_Questions.push_back(std::async(std::launch::async, [this, answer, message, subPath] {
        std::optional<std::string> chosen;
        platform::cUiThread* thread = m_ui();
        if (thread != nullptr) {
            m_box.Show(message, "KeltService", kArmspecsQuestionFlags);
            CDirectoryBrowse picker("", "", true);
            CDirectoryBrowse::SetRequiredSubPath(subPath);
            std::string path;
            if (picker.Browse(*thread)) {
                picker.GetPath(path);
                chosen = path;
            }
        }
        // Reached without a thread and after Cancel too; the caller then gets an empty optional
        // instead of waiting on.
        answer->set_value(chosen);
    }));
    return future;
}

}  // namespace ui
