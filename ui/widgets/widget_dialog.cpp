/*
 * Gives a widget's bars their common start-up, timers and size handling. Timers are registered
 * with the desktop under the bar's address and an id, and each tick comes back as OnTimer. The
 * event operations here do nothing, so a widget overrides just those it needs.
 */
#include "ui/widgets/widget_dialog.h"

#include "platform/desktop/qt/ui_thread.h"
#include "ui/widgets/widget_frame.h"

namespace ui {

namespace {

constexpr COLORREF kGradientTo = 0xDDD0D0;  // RGB(208, 208, 221)

}  // namespace

cWidgetDialog::cWidgetDialog(cWidgetFrame& frame) : CKeltDialogBar(&frame), m_frame(frame), m_ui(frame.Ui())
{
}

cWidgetDialog::~cWidgetDialog()
{
    // The timer callbacks hold `this`, so none may outlive the bar.
    m_ui.KillTimers(this);
}

bool cWidgetDialog::OnInitDialog()
{
    CKeltDialogBar::OnInitDialog();
    m_nBackgroundMode = kBackgroundGradient;
    m_bHorizontalGradient = true;
    m_crGradientFrom = 0xFFFFFF;
    m_crGradientTo = kGradientTo;
    // Virtual: a widget's own override runs here, so its controls must exist by then.
    ApplyFonts();
    update();
    return true;
}

void cWidgetDialog::OnTimer(uint64_t) {}

void cWidgetDialog::OnSize(int, int) {}

void cWidgetDialog::OnClose() {}

int64_t cWidgetDialog::OnUpdate(uint64_t, int64_t)
{
    return 0;
}

void cWidgetDialog::ApplyFonts()
{
    ApplyFonts(nullptr);
}

void cWidgetDialog::SetTimer(uint64_t id, uint32_t periodMs)
{
    m_ui.SetTimer(this, id, periodMs, [this, id] { OnTimer(id); });
}

void cWidgetDialog::KillTimer(uint64_t id)
{
    m_ui.KillTimer(this, id);
}

void cWidgetDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize(width(), height());
}

}  // namespace ui
