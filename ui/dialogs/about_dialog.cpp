/*
 * Builds a small fixed-size window with one text and an OK button. The constructor only places the
 * controls; the text is filled in by OnInitDialog, which runs the base's start first, joins the
 * program's version and date from the settings with the service version handed over at
 * construction, and then applies the skin. OK ends the dialog through done, so the base's closing
 * steps run.
 */
#include "ui/dialogs/about_dialog.h"

#include "foundation/settings/kelt_settings.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_static.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/apply_skin.h"
#include "ui/helpers/control_id.h"

namespace ui {

namespace {

constexpr int kAboutTemplate = 20027;
constexpr int kIdText = 22173;
constexpr uint32_t kAboutIconOk = 20127;

}  // namespace

CKeltAboutDlg::CKeltAboutDlg(QWidget* parent, std::string serviceVersion)
    : CKeltDialog(kAboutTemplate, parent),
      m_strServiceVersion(std::move(serviceVersion)),
      m_pText(new CSkinStatic(this)),
      m_pOk(new CSkinButton(this))
{
    setWindowTitle("About...");
    SetControlId(m_pText, kIdText);
    SetControlId(m_pOk, kIdOk);
    m_pText->setGeometry(20, 20, 360, 100);
    m_pOk->setGeometry(120, 130, 160, 50);
    m_pOk->setText("OK");
    connect(m_pOk, &QPushButton::clicked, this, [this] { done(kIdOk); });
    setFixedSize(400, 200);
}

bool CKeltAboutDlg::OnInitDialog()
{
    CKeltDialog::OnInitDialog();
    // Version and date are both read from this one local copy.
    const sGeneralSettings general = KeltSettings.Copy(&CKeltSettings::m_General);
    const std::string text = "Kelt v" + general.sKeltVersion + "\n" + general.sKeltDate + "\n\n" +
                             "KeltService v" + m_strServiceVersion;
    m_pText->SetText(QString::fromStdString(text));
    m_pOk->SetImage(ProgramIcon(kAboutIconOk));
    ApplySkin(this);
    return true;
}

}  // namespace ui
