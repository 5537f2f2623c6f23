/*
 * Collects up to a fixed number of choice rows, shows them as combo boxes or lists, and turns the
 * selections into values. Rows must be added before OnInitDialog runs, since that is when their
 * controls are made and filled. A row's value string has two lives: it holds the choices text for
 * Parse, and accept overwrites it with the chosen number. The getters read that same string, so
 * they give a result only after OK.
 */
#include "ui/dialogs/multiple_input_box.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_combo_box.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/skin_list.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/apply_skin.h"
#include "ui/helpers/control_id.h"
#include "ui/input_choices.h"

namespace ui {

namespace {

constexpr int kMultipleInputTemplate = 20005;
constexpr int kIdFirstLabel = 22000;
constexpr int kIdFirstCombo = 22020;
constexpr int kIdFirstList = 22030;
constexpr uint32_t kMultipleInputIconOk = 20106;
constexpr uint32_t kMultipleInputIconCancel = 20104;
constexpr uint32_t kTextListHeading = 10013;
constexpr uint32_t kTextNoSelection = 10111;
// By the flag values in kelt_message_box.h this is 0x10000, top-most, plus 0x30, the exclamation
// icon, with the button-set bits zero.
constexpr uint32_t kErrorBoxFlags = 0x10030;
// Also the role in which a combo box keeps its item data by default, so both kinds of control
// store the number in the same place.
constexpr int kDataRole = Qt::UserRole;

// Every other kind gets a combo box.
bool IsList(int kind)
{
    return kind == CHOICE_LIST || kind == CHOICE_LIST_WITH_VALUE;
}

void Place(QWidget* control, const sRect& where)
{
    control->setGeometry(where.x, where.y, where.width, where.height);
}

}  // namespace

CMultipleInputBoxDlg::CMultipleInputBoxDlg(QWidget* parent, const std::string& caption,
                                           platform::IDesktop* desktop)
    : CKeltDialog(kMultipleInputTemplate, parent, desktop),
      m_strCaption(caption),
      m_pOk(new CSkinButton(this)),
      m_pCancel(new CSkinButton(this))
{
    SetControlId(m_pOk, kIdOk);
    SetControlId(m_pCancel, kIdCancel);
    m_pOk->setText("OK");
    m_pCancel->setText("Cancel");
    // This calls the override, so the box closes with OK only after each row has passed its check.
    // Cancel goes straight to done and leaves the rows unchanged.
    connect(m_pOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { done(kIdCancel); });
}

int CMultipleInputBoxDlg::AddRow(const std::string& label, const std::string& choices, int initialValue,
                                 int kind)
{
    // The index returned is the row number that the getters take: the first call gives 0, the
    // tenth 9, and an eleventh gives -1 and stores nothing.
    if (m_nRows >= kMaxRows) return -1;
    m_rows[static_cast<std::size_t>(m_nRows)] = {
        .label = label, .value = choices, .chosen = {}, .initialValue = initialValue, .kind = kind};
    return m_nRows++;
}

bool CMultipleInputBoxDlg::OnInitDialog()
{
    CKeltDialog::OnInitDialog();
    setWindowTitle(QString::fromStdString(m_strCaption));
    // The label pointers are null until this has run, and the loop below uses them without a test.
    CreateRowControls();
    ApplySkin(this);
    ApplyFonts(nullptr);
    m_pOk->SetImage(ProgramIcon(kMultipleInputIconOk));
    m_pCancel->SetImage(ProgramIcon(kMultipleInputIconCancel));
    for (int row = 0; row < m_nRows; ++row) {
        const auto index = static_cast<std::size_t>(row);
        m_controls[index].pLabel->setText(QString::fromStdString(m_rows[index].label));
        // The first malformed row ends the set-up, so the rows after it stay without label text
        // and items.
        if (!Parse(row)) return false;
    }
    if (m_nRows > 0) {
        const sRowControls& first = m_controls[0];
        if (first.pList != nullptr)
            first.pList->setFocus();
        else
            first.pCombo->setFocus();
    }
    return true;
}

void CMultipleInputBoxDlg::CreateRowControls()
{
    std::vector<int> kinds;
    for (int row = 0; row < m_nRows; ++row) kinds.push_back(m_rows[static_cast<std::size_t>(row)].kind);
    // The kinds are passed in row order, so that entry n of the layout belongs to row n.
    m_layout = LayOutMultipleInput(kClientWidth, kinds);
    const QString heading = QString::fromStdString(GlobalTransEngine().GetString(kTextListHeading));
    for (int row = 0; row < m_nRows; ++row) {
        const auto index = static_cast<std::size_t>(row);
        // Each row in use gets either a list or a combo box, and the other pointer stays null.
        // Parse, accept and the focus code tell the two apart by that null.
        sRowControls& controls = m_controls[index];
        controls.pLabel = new CSkinEdit(this);
        controls.pLabel->setReadOnly(true);
        SetControlId(controls.pLabel, kIdFirstLabel + row);
        Place(controls.pLabel, m_layout.rows[index].label);
        if (IsList(m_rows[index].kind)) {
            controls.pList = new CSkinList(this);
            SetControlId(controls.pList, kIdFirstList + row);
            controls.pList->setHeaderLabels({heading});
            controls.pList->header()->resizeSection(0, 250);
            controls.pList->setAllColumnsShowFocus(true);
            Place(controls.pList, m_layout.rows[index].control);
            // Only the first row's list takes a double click as OK; accept still checks the other
            // rows.
            if (row == 0)
                connect(controls.pList, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
        } else {
            controls.pCombo = new CSkinComboBox(this);
            SetControlId(controls.pCombo, kIdFirstCombo + row);
            Place(controls.pCombo, m_layout.rows[index].control);
        }
    }
    Place(m_pOk, m_layout.ok);
    Place(m_pCancel, m_layout.cancel);
    setFixedSize(kClientWidth, m_layout.clientHeight);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centring needs the final size, because rect() is read here, so this must follow
    // setFixedSize.
    move(screen.center() - rect().center());
}

// Fills one row's control from its choices text and selects the initial value. It must run before
// accept, which replaces that text.
bool CMultipleInputBoxDlg::Parse(int row)
{
    const auto index = static_cast<std::size_t>(row);
    const sRow& rowData = m_rows[index];
    const sParsedChoices parsed = ParseChoices(rowData.value, rowData.kind);
    if (!parsed.error.empty()) {
        ShowError("CMultipleInputBoxDlg::Parse", parsed.error);
        return false;
    }
    sRowControls& controls = m_controls[index];
    for (const sChoiceItem& item : parsed.items) {
        const QString display = QString::fromStdString(item.display);
        // With items of value 1, 3 and 5 and an initial value of 3, the second is selected. In a
        // combo box, a later item with the same value takes the selection over.
        const bool selected = item.value == rowData.initialValue;
        if (controls.pList != nullptr) {
            // Inserting at the current count appends, which keeps the order of the choices text.
            const int at = controls.pList->InsertItem(controls.pList->topLevelItemCount(), display);
            controls.pList->topLevelItem(at)->setData(0, kDataRole,
                                                      QVariant::fromValue<qlonglong>(item.value));
            if (selected) controls.pList->SelectItem(at, true);
        } else {
            controls.pCombo->addItem(display, QVariant::fromValue<qlonglong>(item.value));
            if (selected) controls.pCombo->setCurrentIndex(controls.pCombo->count() - 1);
        }
    }
    // A combo box selects its first item by itself when it is filled. With items 1 and 3 and an
    // initial value of 9 it would show 1 as if chosen; clearing the index makes accept ask for a
    // real choice.
    if (controls.pCombo != nullptr && controls.pCombo->currentIndex() >= 0 &&
        controls.pCombo->currentData().toLongLong() != rowData.initialValue)
        controls.pCombo->setCurrentIndex(-1);
    return true;
}

void CMultipleInputBoxDlg::accept()
{
    for (int row = 0; row < m_nRows; ++row) {
        const auto index = static_cast<std::size_t>(row);
        sRowControls& controls = m_controls[index];
        // Stays invalid unless something is selected, which is how a missing choice is told from
        // an item whose value is 0.
        QVariant itemData;
        QString text;
        if (controls.pList != nullptr) {
            const int selected = controls.pList->GetFirstSelectedItem();
            if (selected >= 0) {
                itemData = controls.pList->topLevelItem(selected)->data(0, kDataRole);
                text = controls.pList->topLevelItem(selected)->text(0);
            }
        } else if (controls.pCombo != nullptr && controls.pCombo->currentIndex() >= 0) {
            itemData = controls.pCombo->currentData();
            text = controls.pCombo->currentText();
        }
        if (!itemData.isValid()) {
            // The focus goes to the row that lacks a choice, and returning without done keeps the
            // dialog open. Rows before it already hold their new values; the next OK writes them
            // again from the controls.
            if (controls.pList != nullptr) controls.pList->setFocus();
            if (controls.pCombo != nullptr) controls.pCombo->setFocus();
            ShowError("CMultipleInputBoxDlg::OnBnClickedOk", GlobalTransEngine().GetString(kTextNoSelection));
            return;
        }
        // From here on the choices text is gone and the string holds a decimal number such as "3".
        m_rows[index].value = std::to_string(itemData.toLongLong());
        m_rows[index].chosen = text.toStdString();
    }
    done(kIdOk);
}

void CMultipleInputBoxDlg::ShowError(const char* where, const std::string& text)
{
    LogError("%s(%d) - %s", where, __LINE__, text);
    MessageBox(text, "Kelt", kErrorBoxFlags);
}

bool CMultipleInputBoxDlg::GetValue(int row, std::string& value) const
{
    // An unknown row gives false and leaves the caller's string untouched, as in the other
    // getters.
    if (row < 0 || row >= m_nRows) return false;
    value = m_rows[static_cast<std::size_t>(row)].value;
    return true;
}

bool CMultipleInputBoxDlg::GetChosenText(int row, std::string& text) const
{
    if (row < 0 || row >= m_nRows) return false;
    text = m_rows[static_cast<std::size_t>(row)].chosen;
    return true;
}

bool CMultipleInputBoxDlg::GetValueAsInt(int row, int64_t& value) const
{
    if (row < 0 || row >= m_nRows) return false;
    const std::optional<int64_t> number = ValueTextAsInt(m_rows[static_cast<std::size_t>(row)].value);
    // Unlike an unknown row, text that does not convert is logged; in both cases the caller's
    // number stays as it was.
    if (!number) {
        LogError("%s - the value of row %d is not a number", "CMultipleInputBoxDlg::GetValueAsInt", row);
        return false;
    }
    value = *number;
    return true;
}

}  // namespace ui
