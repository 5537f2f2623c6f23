/*
 * Runs three kinds of window for callers on other threads. The reset view only posts work and
 * reads a cancel flag it shares with its dialog. The questions go through Ask, each on its own
 * worker that fulfils a promise while the caller keeps the future. RunSetup blocks in
 * OpenKeltDialog and brings the values back through a callback. Each looks the thread up when it
 * begins, and a null one gives an empty or false result.
 */
#include "ui/desktop/desktop_tavero_dialogs.h"

#include <QFileDialog>
#include <QPointer>

#include "foundation/operator/ui_services.h"
#include "platform/desktop/qt/ui_thread.h"
#include "ui/dialogs/tavero_dialogs.h"

namespace ui {

namespace {

constexpr const char* kQuestionCaption = "KeltService";
constexpr uint32_t kFileQuestionFlags = 0x10020;   // OK, question icon, top-most
constexpr uint32_t kYesNoQuestionFlags = 0x10024;  // Yes/No, question icon, top-most
constexpr int kAnswerNo = 7;

// The file-open dialog (any file, top-most): the chosen file, none after Cancel.
std::optional<std::string> ChooseFile(platform::cUiThread& ui)
{
    auto chosen = std::make_shared<std::string>();
    const int ended = ui.RunModal(
        [chosen](const platform::IDesktop::Answer& answer) -> platform::IDesktop::Work {
            auto* dialog = new QFileDialog();
            dialog->setFileMode(QFileDialog::ExistingFile);
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
            QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen, answer](int result) {
                // The name is stored before answer runs, since answer lets the waiting thread go
                // on and read it. The dialog is still sending this signal, hence deleteLater and
                // not delete.
                const QStringList files = dialog->selectedFiles();
                if (result == QDialog::Accepted && !files.isEmpty()) *chosen = files.front().toStdString();
                answer(result);
                dialog->deleteLater();
            });
            dialog->open();
            // The QPointer is null once the dialog has deleted itself, so this work never deletes
            // it twice.
            return [closing = QPointer<QFileDialog>(dialog)] { delete closing.data(); };
        },
        QDialog::Rejected);
    if (ended != QDialog::Accepted || chosen->empty()) return std::nullopt;
    return *chosen;
}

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
    // Kept apart from sState because the dialog's constructor takes it; atomic, so the mover can
    // poll it without a post.
    std::shared_ptr<std::atomic<bool>> m_pCancelled = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

cDesktopTaveroDialogs::~cDesktopTaveroDialogs()
{
    // The workers use m_ui and m_pBox through this, so they must end before the members go. A
    // question must not call Ask itself, since the lock is held here while it is waited for.
    std::lock_guard lock(m_lock);
    for (std::future<void>& question : m_Questions) question.wait();
}

void cDesktopTaveroDialogs::Ask(std::function<void()> question)
{
    std::lock_guard lock(m_lock);
    // Dropping an unfinished std::async future would block until its question was answered, with
    // the lock held, so only ended ones go.
    std::erase_if(m_Questions, [](const std::future<void>& asked) {
        return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    m_Questions.push_back(std::async(std::launch::async, std::move(question)));
}

ProbeFileAnswer cDesktopTaveroDialogs::AskProbeFile(const std::string& message)
{
    // The promise sits behind a shared_ptr because std::function needs a copyable callable and a
    // promise can only be moved.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    ProbeFileAnswer future = answer->get_future().share();
    Ask([this, answer, message] {
        std::optional<std::string> chosen;
        if (platform::cUiThread* thread = m_ui()) {
            if (m_pBox != nullptr) m_pBox->Show(message, kQuestionCaption, kFileQuestionFlags);
            chosen = ChooseFile(*thread);
        }
        answer->set_value(chosen);
    });
    return future;
}

YesNoAnswer cDesktopTaveroDialogs::AskYesNo(const std::string& message)
{
    auto answer = std::make_shared<std::promise<bool>>();
    YesNoAnswer future = answer->get_future().share();
    Ask([this, answer, message] {
        // Tested left to right: without a thread or a box the answer is no and nothing is shown.
        // Otherwise only 7 means no: 6 gives true, 7 gives false.
        const bool yes = m_ui() != nullptr && m_pBox != nullptr &&
                         m_pBox->Show(message, kQuestionCaption, kYesNoQuestionFlags) != kAnswerNo;
        answer->set_value(yes);
    });
    return future;
}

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
            // The cast holds because the factory above makes this very type. With any other ending
            // the answer stays empty, just as it is without a thread.
            if (ended == kIdOk) answer = static_cast<CTaveroSetupDlg&>(dialog).Values();
        });
    return answer;
}

}  // namespace ui
