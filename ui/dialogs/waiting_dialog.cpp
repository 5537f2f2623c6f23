/*
 * Runs a modal wait as a chain of single timer ticks. OnInitDialog dresses the controls and arms
 * the first tick; OnTimer then either ends the dialog through done() or shows it, refreshes both
 * texts and arms the next tick. setVisible holds back the first show until a tick has found that
 * there is still something to wait for. The sources of the answer are public fields that may be
 * null or empty, and those are skipped.
 */
#include "ui/dialogs/waiting_dialog.h"

#include <QProgressBar>

#include "foundation/log/log.h"
#include "platform/desktop/qt/ui_thread.h"
#include "platform/event.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/skin_message.h"
#include "ui/controls/skin_static.h"
#include "ui/dialogs/program_icons.h"
#include "ui/helpers/apply_skin.h"
#include "ui/helpers/control_id.h"
#include "ui/helpers/program_fonts.h"

namespace ui {

namespace {

constexpr int kWaitingTemplate = 20024;
constexpr int kIdText1 = 20010;
constexpr int kIdText2 = 20006;
constexpr int kIdProgress = 25028;
constexpr uint32_t kWaitingIconCancel = 20104;
constexpr const char* kMethod = "cWaitingDlg::OnTimer";

}  // namespace

cWaitingDlg::cWaitingDlg(platform::cUiThread& ui, QWidget* parent, uint32_t flags)
    : CKeltDialog(kWaitingTemplate, parent),
      m_ui(ui),
      m_nFlags(flags),
      m_pText1(new CSkinStatic(this)),
      m_pText2(new CSkinStatic(this)),
      m_pCancel(new CSkinButton(this)),
      m_pProgress(new QProgressBar(this))
{
    setWindowTitle("Please wait...");
    SetControlId(m_pText1, kIdText1);
    SetControlId(m_pText2, kIdText2);
    SetControlId(m_pCancel, kIdCancel);
    SetControlId(m_pProgress, kIdProgress);
    m_pText1->setGeometry(20, 15, 360, 30);
    m_pText2->setGeometry(20, 50, 360, 40);
    m_pProgress->setGeometry(20, 100, 360, 20);
    m_pCancel->setGeometry(120, 130, 160, 50);
    m_pCancel->setText("Cancel");
    connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
    setFixedSize(400, 195);
}

cWaitingDlg::~cWaitingDlg()
{
    // The timer callbacks capture this, so they must not outlive the dialog.
    m_ui.KillTimers(this);
}

bool cWaitingDlg::OnInitDialog()
{
    // The flag can only switch topmost on; without it m_bTopMost keeps its value.
    if ((m_nFlags & kDialogTopMost) != 0) m_bTopMost = true;
    CKeltDialog::OnInitDialog();
    ApplyFonts(nullptr);
    if (!m_strCaption.empty()) setWindowTitle(QString::fromStdString(m_strCaption));
    m_pCancel->setVisible(m_bCancelAllowed);
    m_pCancel->SetImage(ProgramIcon(kWaitingIconCancel));
    m_pProgress->setVisible(m_bShowProgress);
    ApplySkin(this);
    // Without a Caption program font the second text gets a bold version of the font it already
    // has.
    if (const QFont* caption = ProgramFont("Caption"); caption != nullptr) {
        m_pText2->setFont(*caption);
    } else {
        QFont bold = m_pText2->font();
        bold.setBold(true);
        m_pText2->setFont(bold);
    }
    QPalette colours = m_pProgress->palette();
    colours.setColor(QPalette::Highlight, SkinColour(2));
    colours.setColor(QPalette::Base, SkinColour(1));
    m_pProgress->setPalette(colours);
    m_ui.SetTimer(this, kTimer, kTickMs, [this] { OnTimer(); });
    return true;
}

void cWaitingDlg::setVisible(bool visible)
{
    // A request to show becomes a call of Init() while m_bMayShow is false, so the window stays
    // hidden. Hiding passes straight through.
    if (visible && !m_bMayShow) {
        Init();
        return;
    }
    CKeltDialog::setVisible(visible);
}

void cWaitingDlg::OnTimer()
{
    // Each tick is one-shot: the timer stops before the checks, so a slow m_Message cannot be
    // overtaken by another tick, and each return below leaves it stopped.
    m_ui.KillTimer(this, kTimer);
    if (m_pbDone != nullptr && m_pbDone->load() != 0) return done(kIdOk);
    if (m_pnStatus != nullptr && m_pnStatus->load() >= 0) return done(kIdOk);
    if (m_Message) {
        const int64_t answer = m_Message();
        if (answer == 1) return done(kIdOk);
        if (answer != 0) {
            LogError("%s - SendMessage -> %ld", kMethod, static_cast<long>(answer));
            return done(kIdCancel);
        }
    }
    if (m_pEvent != nullptr) {
        // A zero wait only polls, which keeps the user-interface thread free.
        const uint32_t waited = m_pEvent->Wait(0);
        if (waited == 0) return done(kIdOk);
        if (waited != platform::kWaitTimeout) {
            LogError("%s - WaitForSingleObject -> %lu", kMethod, static_cast<unsigned long>(waited));
            return done(kIdCancel);
        }
    }
    // Ticks count only while the time-out is enabled and nothing above has ended the wait. From 0,
    // the 50th tick gives up, about 5 seconds at 100 ms each.
    if (m_bTimeOutEnabled && ++m_nTicks >= kTimeOutTicks) {
        LogError("%s - Time out !", kMethod);
        return done(kIdCancel);
    }
    // Must be set before show(), or setVisible would divert the call to Init() again.
    m_bMayShow = true;
    show();
    m_pText1->SetText(QString::fromStdString(m_strText1));
    m_pText2->SetText(QString::fromStdString(m_strText2));
    m_ui.SetTimer(this, kTimer, kTickMs, [this] { OnTimer(); });
}

void cWaitingDlg::reject()
{
    // When cancelling is not allowed the request is dropped and the wait goes on.
    if (m_bCancelAllowed) done(kIdCancel);
}

}  // namespace ui
