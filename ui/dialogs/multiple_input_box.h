#pragma once
// CMultipleInputBoxDlg: asks for up to ten choices at once, each row a label and
// a combo box or a list filled from a choices text (ui/input_choices.h), laid out
// as ui/multiple_input_layout.h says. A malformed choices text or a row without a
// selection at OK is logged and shown in a message box; the dialog stays open.
// After OK each row's value is its chosen item's value as decimal text.

#include <array>
#include <string>

#include "ui/dialogs/kelt_dialog.h"
#include "ui/multiple_input_layout.h"

namespace ui {

class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class CSkinList;

class CMultipleInputBoxDlg : public CKeltDialog {
public:
    static constexpr int kMaxRows = 10;
    static constexpr int kClientWidth = 600;

    CMultipleInputBoxDlg(QWidget* parent, const std::string& caption, platform::IDesktop* desktop = nullptr);

    // The new row's index, or -1 when ten rows exist.
    int AddRow(const std::string& label, const std::string& choices, int initialValue, int kind);
    bool OnInitDialog() override;
    void accept() override;

    bool GetValue(int row, std::string& value) const;
    bool GetChosenText(int row, std::string& text) const;
    bool GetValueAsInt(int row, int64_t& value) const;

    int RowCount() const { return m_nRows; }
    const sMultipleInputLayout& Layout() const { return m_layout; }
    CSkinEdit* Label(int row) const { return m_controls.at(static_cast<std::size_t>(row)).pLabel; }
    CSkinComboBox* Combo(int row) const { return m_controls.at(static_cast<std::size_t>(row)).pCombo; }
    CSkinList* List(int row) const { return m_controls.at(static_cast<std::size_t>(row)).pList; }
    CSkinButton* OkButton() const { return m_pOk; }

private:
    struct sRow {
        std::string label;
        std::string value;  // the choices text before OK, the value after
        std::string chosen;
        int initialValue = 0;
        int kind = 0;
    };
    struct sRowControls {
        CSkinEdit* pLabel = nullptr;
        CSkinComboBox* pCombo = nullptr;
        CSkinList* pList = nullptr;
    };

    void CreateRowControls();
    bool Parse(int row);
    void ShowError(const char* where, const std::string& text);

    std::string m_strCaption;
    std::array<sRow, kMaxRows> m_rows;
    CSkinButton* m_pOk;
    CSkinButton* m_pCancel;
    int m_nRows = 0;
    std::array<sRowControls, kMaxRows> m_controls;
    sMultipleInputLayout m_layout;
};

}  // namespace ui
