#pragma once
// CKeltInputBox: asks the operator for one text, in an edit field, a password
// field (flag 0x1: "*" for each character) or an editable, sorted list of choices
// (flag 0x2); flag 0x10000 makes it top-most. It starts with the caller's string
// and writes the text entered into it only when OK closes the box: Cancel leaves
// the caller's value as it was. A password is held only in the controls and the
// caller's string: the box's own copies are wiped and nothing of it is logged.

#include <string>
#include <vector>

#include "ui/dialogs/kelt_dialog.h"

namespace ui {

class CSkinButton;
class CSkinComboBox;
class CSkinEdit;
class CSkinStatic;

inline constexpr uint32_t kInputBoxPassword = 0x1;
inline constexpr uint32_t kInputBoxChoices = 0x2;

class CKeltInputBox : public CKeltDialog {
public:
    CKeltInputBox(QWidget* parent, const std::string& prompt, const std::string& caption, std::string* value,
                  uint32_t flags, const std::vector<std::string>* choices = nullptr);

    bool OnInitDialog() override;
    void done(int result) override;

    CSkinEdit* Edit() const { return m_pEdit; }
    CSkinComboBox* Combo() const { return m_pCombo; }
    CSkinStatic* Prompt() const { return m_pPrompt; }
    CSkinButton* OkButton() const { return m_pOk; }
    CSkinButton* CancelButton() const { return m_pCancel; }

private:
    std::string m_strCaption;
    std::string m_strPrompt;
    std::string* m_pValue;
    uint32_t m_nFlags;
    const std::vector<std::string>* m_pChoices;
    CSkinStatic* m_pPrompt;
    CSkinEdit* m_pEdit;
    CSkinComboBox* m_pCombo;
    CSkinButton* m_pOk;
    CSkinButton* m_pCancel;
};

// Overwrites a text's characters before it goes, so that a secret does not stay
// behind in freed memory.
void WipeText(std::string& text);

}  // namespace ui
