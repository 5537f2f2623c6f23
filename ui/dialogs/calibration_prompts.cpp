/*
 * Puts two model objects on screen without keeping any decision here. Clicks go to the model's
 * handlers, and the ShowModel methods copy the model's state back into the controls, so the model
 * stays the one source of what is checked, enabled or visible. A handler's code other than 0 is
 * passed to done, which closes the dialog. Each OnInitDialog starts the base, then the model, and
 * reads the model only after that.
 */
#include "ui/dialogs/calibration_prompts.h"
#include "ui/message_box_layout.h"

#include <QListWidget>
#include <QRadioButton>

#include "references/calibration_method_prompt.h"
#include "references/calibration_reminder_prompt.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_static.h"
#include "ui/helpers/apply_skin.h"
#include "ui/helpers/control_id.h"

namespace ui {

namespace {

}  // namespace

// The model is held by reference and must outlive the dialog.
cCalibrationReminderDlg::cCalibrationReminderDlg(cOrlantCalibrateDlg& prompt, QWidget* parent)
    : CKeltDialog(0, parent),
      m_prompt(prompt),
      m_pQuestion(new CSkinStatic(this)),
      m_pWarn(new QRadioButton("Warn me every time", this)),
      m_pQuiet(new QRadioButton("Keep quiet", this)),
      m_pEntries(new QListWidget(this)),
      m_pCalibrate(new CSkinButton(this)),
      m_pContinue(new CSkinButton(this))
{
    m_pQuestion->setGeometry(20, 20, 400, 60);
    m_pQuestion->setWordWrap(true);
    m_pWarn->setGeometry(20, 90, 400, 24);
    m_pQuiet->setGeometry(20, 120, 400, 24);
    m_pEntries->setGeometry(40, 150, 380, 110);
    m_pCalibrate->setGeometry(40, 275, kDialogButtonWidth, kDialogButtonHeight);
    m_pContinue->setGeometry(240, 275, kDialogButtonWidth, kDialogButtonHeight);
    m_pCalibrate->setText("Calibrate");
    m_pContinue->setText("Continue");
    SetControlId(m_pCalibrate, cOrlantCalibrateDlg::kIdCalibrate);
    SetControlId(m_pContinue, cOrlantCalibrateDlg::kIdContinue);
    setFixedSize(440, 340);
    // The clicked signal comes from the operator's clicks and not from setChecked, so ShowModel
    // can set the radio buttons without calling these handlers again.
    connect(m_pWarn, &QRadioButton::clicked, this, [this] {
        m_prompt.OnBnClickedWarnEveryTime();
        ShowModel();
    });
    connect(m_pQuiet, &QRadioButton::clicked, this, [this] {
        m_prompt.OnBnClickedKeepQuiet();
        ShowModel();
    });
    // Unlike clicked, this signal also fires when code changes the row, so setCurrentRow in
    // ShowModel reaches SelectEntry too. The row is -1 when no entry is current.
    connect(m_pEntries, &QListWidget::currentRowChanged, this,
            [this](int row) { m_prompt.SelectEntry(row); });
    connect(m_pCalibrate, &QPushButton::clicked, this, [this] { EndWith(m_prompt.OnBnClickedCalibrate()); });
    connect(m_pContinue, &QPushButton::clicked, this, [this] { EndWith(m_prompt.OnBnClickedContinue()); });
}

bool cCalibrationReminderDlg::OnInitDialog()
{
    CKeltDialog::OnInitDialog();
    m_prompt.OnInitDialog();
    m_pQuestion->SetText(QString::fromStdString(m_prompt.QuestionText()));
    // The entries must be in the list before ShowModel runs, because a row can be selected only
    // once it exists.
    for (const std::string& entry : m_prompt.Entries()) m_pEntries->addItem(QString::fromStdString(entry));
    ApplySkin(this);
    ShowModel();
    return true;
}

void cCalibrationReminderDlg::ShowModel()
{
    m_pWarn->setChecked(m_prompt.IsWarnEveryTimeChecked());
    m_pQuiet->setChecked(m_prompt.IsKeepQuietChecked());
    m_pEntries->setEnabled(m_prompt.IsEntryListEnabled());
    // A row that already matches is left alone, so refreshing the other controls does not send the
    // selection back to the model.
    if (m_pEntries->currentRow() != m_prompt.SelectedEntry())
        m_pEntries->setCurrentRow(m_prompt.SelectedEntry());
    if (m_prompt.EntryListHasFocus()) m_pEntries->setFocus();
}

// Refreshes the controls before testing the code: with 0 the dialog stays open and already shows
// what the handler changed.
void cCalibrationReminderDlg::EndWith(int code)
{
    ShowModel();
    if (code != 0) done(code);
}

cCalibrationMethodDlg::cCalibrationMethodDlg(cProbeCalibrationConfigDlg& prompt, QWidget* parent)
    : CKeltDialog(0, parent), m_prompt(prompt), m_pCancel(new CSkinButton(this))
{
    for (std::size_t i = 0; i < m_methods.size(); ++i) {
        CSkinButton* button = new CSkinButton(this);
        // Button i sits i steps below the first, a step being the button height plus 10. Six
        // buttons fill steps 0 to 5, and Cancel takes step 6.
        button->setGeometry(20, 20 + static_cast<int>(i) * (kDialogButtonHeight + 10), 360,
                            kDialogButtonHeight);
        m_methods[i] = button;
    }
    m_pCancel->setText("Cancel");
    m_pCancel->setGeometry(120, 20 + 6 * (kDialogButtonHeight + 10), kDialogButtonWidth, kDialogButtonHeight);
    SetControlId(m_pCancel, cProbeCalibrationConfigDlg::kIdCancel);
    connect(m_pCancel, &QPushButton::clicked, this, [this] { done(m_prompt.OnBnClickedCancel()); });
    setFixedSize(400, 100 + 6 * (kDialogButtonHeight + 10));
}

bool cCalibrationMethodDlg::OnInitDialog()
{
    CKeltDialog::OnInitDialog();
    m_prompt.OnInitDialog();
    for (std::size_t i = 0; i < m_methods.size(); ++i) {
        // Position i in the model's list belongs to button i here and in ShowModel, so the model
        // must supply at least six entries in a stable order.
        const cProbeCalibrationConfigDlg::sMethodButton& method = m_prompt.Buttons()[i];
        CSkinButton* button = m_methods[i];
        SetControlId(button, method.nId);
        // The id is captured by value, so the click does not depend on the local reference. The
        // connection is made at the dialog's start, which Init runs once; running this method
        // again would make each click call the handler twice.
        connect(button, &QPushButton::clicked, this, [this, id = method.nId] {
            if (const int code = m_prompt.OnBnClickedMethod(id); code != 0) done(code);
        });
    }
    ApplySkin(this);
    ShowModel();
    return true;
}

void cCalibrationMethodDlg::showEvent(QShowEvent* event)
{
    CKeltDialog::showEvent(event);
    // The base's setVisible has run OnInitDialog before this event, so the buttons have their ids
    // by now. OnShown may change the model, hence the second refresh.
    m_prompt.OnShown();
    ShowModel();
}

void cCalibrationMethodDlg::ShowModel()
{
    for (std::size_t i = 0; i < m_methods.size(); ++i) {
        const cProbeCalibrationConfigDlg::sMethodButton& method = m_prompt.Buttons()[i];
        m_methods[i]->setText(QString::fromStdString(method.strCaption));
        m_methods[i]->setEnabled(method.bEnabled);
        m_methods[i]->setVisible(method.bVisible);
        m_methods[i]->setDefault(method.nId == m_prompt.DefaultButton());
    }
}

// Searches by the ids that OnInitDialog assigns, so look buttons up only after the dialog has
// started.
CSkinButton* cCalibrationMethodDlg::MethodButton(int id) const
{
    for (CSkinButton* button : m_methods)
        if (ControlId(button) == id) return button;
    return nullptr;
}

}  // namespace ui
