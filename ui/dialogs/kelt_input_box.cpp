/*
 * Asks for one line of text, in an edit field or in an editable list of choices, as the flags
 * decide. The caller's string supplies the initial text and receives the result, but only done
 * with OK writes to it. OnInitDialog fills the controls and done reads them back, both testing the
 * same flag to pick the field in use. For passwords the entered text is overwritten and the edit
 * field cleared before the dialog closes.
 */
#include "ui/dialogs/kelt_input_box.h"

#include "ui/controls/skin_button.h"
#include "ui/controls/skin_combo_box.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/skin_static.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/apply_skin.h"
#include "ui/helpers/control_id.h"

namespace ui {

namespace {

constexpr int kInputBoxTemplate = 22177;
constexpr int kIdPrompt = 22175;
constexpr int kIdEdit = 22174;
constexpr int kIdCombo = 25056;
constexpr uint32_t kInputBoxIconOk = 20106;
constexpr uint32_t kInputBoxIconCancel = 20104;
constexpr int kClientWidth = 420;
constexpr int kClientHeight = 190;

void WipeText(QString& text)
{
    // Overwrites the characters first, since clearing alone does not promise to change them.
    text.fill(QChar(0));
    text.clear();
}

}  // namespace

void WipeText(std::string& text)
{
    // Writing through volatile keeps the compiler from dropping stores to a text that is about to
    // be cleared.
    volatile char* at = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) at[i] = 0;
    text.clear();
}

// The value and the choices are kept as pointers: the choices must live until the dialog has
// started, the value until it has ended. Either may be null.
CKeltInputBox::CKeltInputBox(QWidget* parent, const std::string& prompt, const std::string& caption,
                             std::string* value, uint32_t flags, const std::vector<std::string>* choices)
    : CKeltDialog(kInputBoxTemplate, parent),
      m_strCaption(caption),
      m_strPrompt(prompt),
      m_pValue(value),
      m_nFlags(flags),
      m_pChoices(choices),
      m_pPrompt(new CSkinStatic(this)),
      m_pEdit(new CSkinEdit(this)),
      m_pCombo(new CSkinComboBox(this)),
      m_pOk(new CSkinButton(this)),
      m_pCancel(new CSkinButton(this))
{
    setWindowTitle("Dialog");
    SetControlId(m_pPrompt, kIdPrompt);
    SetControlId(m_pEdit, kIdEdit);
    SetControlId(m_pCombo, kIdCombo);
    SetControlId(m_pOk, kIdOk);
    SetControlId(m_pCancel, kIdCancel);
    m_pPrompt->setGeometry(20, 20, kClientWidth - 40, 40);
    m_pPrompt->setWordWrap(true);
    m_pEdit->setGeometry(20, 70, kClientWidth - 40, 26);
    // Same rectangle as the edit field, because OnInitDialog shows just one of the two.
    m_pCombo->setGeometry(20, 70, kClientWidth - 40, 26);
    m_pCombo->setEditable(true);
    m_pCombo->setInsertPolicy(QComboBox::InsertAlphabetically);
    m_pOk->setGeometry(kClientWidth / 2 - 170, 115, 160, 50);
    m_pCancel->setGeometry(kClientWidth / 2 + 10, 115, 160, 50);
    m_pOk->setText("OK");
    m_pCancel->setText("Cancel");
    m_pOk->setDefault(true);
    connect(m_pOk, &QPushButton::clicked, this, [this] { done(kIdOk); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { done(kIdCancel); });
    setFixedSize(kClientWidth, kClientHeight);
}

bool CKeltInputBox::OnInitDialog()
{
    // Must come before the base's start, which turns m_bTopMost into the window flag.
    if ((m_nFlags & kDialogTopMost) != 0) m_bTopMost = true;
    CKeltDialog::OnInitDialog();
    ApplySkin(this);
    // Set after the base has translated the window, so the caller's caption replaces the
    // translated title.
    setWindowTitle(QString::fromStdString(m_strCaption));
    if ((m_nFlags & kInputBoxPassword) != 0) m_pEdit->setEchoMode(QLineEdit::Password);
    const QString initial = m_pValue != nullptr ? QString::fromStdString(*m_pValue) : QString();
    const bool choices = (m_nFlags & kInputBoxChoices) != 0;
    m_pEdit->setVisible(!choices);
    m_pCombo->setVisible(choices);
    if (choices) {
        if (m_pChoices != nullptr) {
            QStringList items;
            for (const std::string& choice : *m_pChoices) items << QString::fromStdString(choice);
            // Sorted here because the combo box's insert policy applies to entries the user types,
            // not to addItems. The order is case-sensitive: b, A, C becomes A, C, b.
            items.sort();
            m_pCombo->addItems(items);
        }
        // Must follow addItems, since filling an empty combo box selects its first item and puts
        // that text in the field.
        m_pCombo->setEditText(initial);
        m_pCombo->setFocus();
    } else {
        m_pEdit->setText(initial);
        m_pEdit->setFocus();
    }
    m_pPrompt->SetText(QString::fromStdString(m_strPrompt));
    m_pOk->SetImage(ProgramIcon(kInputBoxIconOk));
    m_pCancel->SetImage(ProgramIcon(kInputBoxIconCancel));
    // Init ignores this value.
    return false;
}

void CKeltInputBox::done(int result)
{
    const bool choices = (m_nFlags & kInputBoxChoices) != 0;
    QString entered = choices ? m_pCombo->currentText() : m_pEdit->text();
    // Any other result leaves the caller's string as it was.
    if (result == kIdOk && m_pValue != nullptr) *m_pValue = entered.toStdString();
    // Done on Cancel as well, since a password may have been typed by then. It comes after the
    // copy above, which still needs the text.
    if ((m_nFlags & kInputBoxPassword) != 0) {
        WipeText(entered);
        m_pEdit->clear();
    }
    CKeltDialog::done(result);
}

}  // namespace ui
