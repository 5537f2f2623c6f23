#include "ui/widgets/widget_dialog.h"

#include <QLinearGradient>
#include <QPainter>

#include "platform/desktop/qt/ui_thread.h"
#include "ui/widgets/widget_frame.h"

namespace ui {

cWidgetDialog::cWidgetDialog(cWidgetFrame& frame) : QWidget(&frame), m_frame(frame), m_ui(frame.Ui()) {}

cWidgetDialog::~cWidgetDialog()
{
    m_ui.KillTimers(this);
}

bool cWidgetDialog::OnInitDialog()
{
    m_bGradient = true;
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

void cWidgetDialog::ApplyFonts() {}

void cWidgetDialog::SetTimer(uint64_t id, uint32_t periodMs)
{
    m_ui.SetTimer(this, id, periodMs, [this, id] { OnTimer(id); });
}

void cWidgetDialog::KillTimer(uint64_t id)
{
    m_ui.KillTimer(this, id);
}

void cWidgetDialog::paintEvent(QPaintEvent*)
{
    if (!m_bGradient) return;
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor(255, 255, 255));
    gradient.setColorAt(1, QColor(208, 208, 221));
    painter.fillRect(rect(), gradient);
}

void cWidgetDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize(width(), height());
}

}  // namespace ui
