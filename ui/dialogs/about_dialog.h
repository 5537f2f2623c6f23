#pragma once
// CKeltAboutDlg: the program's and the service's versions: "Kelt v<version>",
// the program date, and "KeltService v<the service's file version>".

#include <string>

#include "ui/dialogs/kelt_dialog.h"

namespace ui {

class CSkinButton;
class CSkinStatic;

class CKeltAboutDlg : public CKeltDialog {
public:
    // `serviceVersion`: the file version of the service program, read at start.
    CKeltAboutDlg(QWidget* parent, std::string serviceVersion);

    bool OnInitDialog() override;

    CSkinStatic* Text() const { return m_pText; }

private:
    std::string m_strServiceVersion;
    CSkinStatic* m_pText;
    CSkinButton* m_pOk;
};

}  // namespace ui
