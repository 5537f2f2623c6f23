/*
 * Carries prompts from the calling thread to dialogs on the user-interface thread. The input and
 * calibration boxes look the thread up at each DoModal, take the headless answer when it is null,
 * and otherwise block in OpenKeltDialog. The arm reset display is chosen once and then only posts;
 * its shared state holds the dialog pointer for the posted work and a closed flag that the driving
 * thread can poll.
 */
#include "ui/desktop/desktop_prompts.h"

#include <QPointer>
#include <vector>

#include "platform/desktop/qt/ui_thread.h"
#include "ui/dialogs/calibration_prompts.h"
#include "ui/dialogs/kelt_input_box.h"
#include "ui/dialogs/multiple_input_box.h"
#include "ui/dialogs/reset_dialog.h"
#include "ui/input_choices.h"

namespace ui {

namespace {

// A multiple input box whose rows are collected here and shown when DoModal runs.
class cDesktopMultipleInputBox : public IMultipleInputBox {
public:
    cDesktopMultipleInputBox(RunningUiThread ui, std::string caption)
        : m_ui(std::move(ui)), m_strCaption(std::move(caption))
    {
    }

    void AddRow(const std::string& label, const std::string& choices) override
    {
        // The order of the calls fixes the row numbers that GetValue and GetValueAsInt take,
        // counted from 0.
        m_rows.push_back({label, choices});
    }

    bool DoModal() override
    {
        platform::cUiThread* thread = m_ui();
        if (thread == nullptr) return cHeadlessInputBoxes().Create(m_strCaption)->DoModal();
        // Emptied before the dialog opens, so a cancelled run leaves no values of an earlier one;
        // m_rows stays, so DoModal can run again.
        m_values.clear();
        m_chosen.clear();
        // The lambdas use locals and members by reference, which holds because this call returns
        // only after the dialog has ended.
        const int result = OpenKeltDialog(
            *thread,
            [&] {
                auto* dialog = new CMultipleInputBoxDlg(nullptr, m_strCaption, thread);
                for (const auto& [label, choices] : m_rows) dialog->AddRow(label, choices, 0, CHOICE_COMBO);
                return dialog;
            },
            [this](CKeltDialog& dialog, int ended) {
                // The values are copied out while the dialog still exists. Both vectors grow by
                // one per row, so one row number fits both.
                if (ended != kIdOk) return;
                auto& box = static_cast<CMultipleInputBoxDlg&>(dialog);
                for (int row = 0; row < box.RowCount(); ++row) {
                    std::string value;
                    std::string chosen;
                    box.GetValue(row, value);
                    box.GetChosenText(row, chosen);
                    m_values.push_back(value);
                    m_chosen.push_back(chosen);
                }
            });
        return result == kIdOk;
    }

    int64_t GetValueAsInt(int row) const override
    {
        // 0 also stands for text that is no number, so it does not tell a bad row from a real 0.
        // After two rows, 0 and 1 are valid and row 2 gives 0.
        if (row < 0 || static_cast<std::size_t>(row) >= m_values.size()) return 0;
        return ValueTextAsInt(m_values[static_cast<std::size_t>(row)]).value_or(0);
    }

    // The chosen item's text: what the callers name the choice by.
    std::string GetValue(int row) const override
    {
        if (row < 0 || static_cast<std::size_t>(row) >= m_chosen.size()) return {};
        return m_chosen[static_cast<std::size_t>(row)];
    }

private:
    RunningUiThread m_ui;
    std::string m_strCaption;
    std::vector<std::pair<std::string, std::string>> m_rows;
    std::vector<std::string> m_values;
    std::vector<std::string> m_chosen;
};

// Posts every change to the dialog and never waits for it: the thread that
// drives it holds the arm's lock. The posted work shares the dialog's state, so
// it may run after this object went.
class cDesktopArmResetDisplay : public IArmResetDisplay {
public:
    cDesktopArmResetDisplay(platform::cUiThread& ui, std::function<std::string()> pictureFolder)
        : m_ui(ui), m_pictureFolder(std::move(pictureFolder))
    {
    }
    // Close resolves to this class's own version here. After an earlier explicit Close the
    // QPointer is null and the second delete does nothing.
    ~cDesktopArmResetDisplay() override { Close(); }

    void Open(int32_t armType, const std::vector<char>& axisLetters) override
    {
        // Read on the caller's thread, before the post, so the posted work needs nothing of this
        // object.
        const std::string folder = m_pictureFolder ? m_pictureFolder() : std::string();
        platform::cUiThread* ui = &m_ui;
        m_ui.Post([ui, state = m_pState, armType, axisLetters, folder] {
            state->pDialog = new CResetDlg(armType, axisLetters, folder, [state] { state->bClosed = true; });
            // The state's address is the key by which Close removes the handler. The handler holds
            // a share of the state, so that address cannot be reused while it is registered.
            ui->AddEndHandler(state.get(), [state] { delete state->pDialog.data(); });
            state->pDialog->show();
        });
    }

    void ShowAxisReset(std::size_t axis) override
    {
        m_ui.Post([state = m_pState, axis] {
            if (state->pDialog) state->pDialog->MarkAxis(axis);
        });
    }

    void ShowStatus(const std::string& text) override
    {
        m_ui.Post([state = m_pState, text] {
            if (state->pDialog) state->pDialog->SetStatus(QString::fromStdString(text));
        });
    }

    // Read straight from the atomic, without a post; nothing sets it back to false.
    bool ClosedByOperator() const override { return m_pState->bClosed; }

    void Close() override
    {
        platform::cUiThread* ui = &m_ui;
        m_ui.Post([ui, state = m_pState] {
            ui->RemoveEndHandler(state.get());
            delete state->pDialog.data();
        });
    }

private:
    struct sState {
        std::atomic<bool> bClosed{false};
        QPointer<CResetDlg> pDialog;  // user-interface thread only
    };

    platform::cUiThread& m_ui;
    std::function<std::string()> m_pictureFolder;
    std::shared_ptr<sState> m_pState = std::make_shared<sState>();
};

}  // namespace

int cDesktopInputBox::DoModal(const std::string& caption, const std::string& prompt, std::string& text,
                              uint32_t flags)
{
    platform::cUiThread* thread = m_ui();
    if (thread == nullptr) return m_headless.DoModal(caption, prompt, text, flags);
    return OpenKeltDialog(*thread, [&] { return new CKeltInputBox(nullptr, prompt, caption, &text, flags); });
}

int cDesktopCalibrationPrompts::DoModal(cOrlantCalibrateDlg& prompt)
{
    platform::cUiThread* thread = m_ui();
    if (thread == nullptr) return m_headless.DoModal(prompt);
    return OpenKeltDialog(*thread, [&] { return new cCalibrationReminderDlg(prompt); });
}

int cDesktopCalibrationPrompts::DoModal(cProbeCalibrationConfigDlg& prompt)
{
    platform::cUiThread* thread = m_ui();
    if (thread == nullptr) return m_headless.DoModal(prompt);
    return OpenKeltDialog(*thread, [&] { return new cCalibrationMethodDlg(prompt); });
}

std::unique_ptr<IMultipleInputBox> cDesktopInputBoxes::Create(const std::string& caption)
{
    return std::make_unique<cDesktopMultipleInputBox>(m_ui, caption);
}

std::unique_ptr<IArmResetDisplay> MakeArmResetDisplay(const RunningUiThread& ui,
                                                      std::function<std::string()> pictureFolder)
{
    platform::cUiThread* thread = ui();
    // Decided once: a display made while the thread runs keeps posting to that thread object,
    // which must outlive it.
    if (thread == nullptr) return std::make_unique<cHeadlessArmResetDisplay>();
    return std::make_unique<cDesktopArmResetDisplay>(*thread, std::move(pictureFolder));
}

}  // namespace ui
